#include "kavelune/coordinator/resources/mounts.h"

#include <algorithm>
#include <set>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/resources/resources_log_target.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/lexicon/dict_cache.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"

namespace kavelune::coordinator::resources {

namespace {

bool same_path(const std::optional<fs::path>& a, const std::optional<fs::path>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || a->lexically_normal() == b->lexically_normal();
}

std::string comment_count_line(const lexicon::CommentSource& dict) {
  if (const auto* mapped = std::get_if<std::shared_ptr<const lexicon::CommentDict>>(&dict)) {
    return std::to_string((*mapped)->entry_count()) + " 条";
  }
  return std::to_string(std::get<std::shared_ptr<const lexicon::CommentIndex>>(dict)->records.size()) + " 条（内存降级）";
}

std::optional<lexicon::CommentSource> in_memory(std::vector<lexicon::CommentEntry> entries) {
  return lexicon::CommentSource(
      std::make_shared<const lexicon::CommentIndex>(lexicon::build_comment_index(std::move(entries))));
}

std::optional<lexicon::CommentSource> load_comment_dict(const fs::path& source, const std::optional<fs::path>& cache_dir) {
  if (!cache_dir) {
    auto entries = lexicon::load_comment_source(source);
    if (!entries) {
      log::warn(kLogTarget, "注释库加载失败，已跳过：{}", path_to_utf8(source));
      return std::nullopt;
    }
    return in_memory(std::move(*entries));
  }
  const fs::path cache = lexicon::comment_cache_path(*cache_dir, source);
  const std::vector<fs::path> sources{source};
  const auto lock_holder = lexicon::cache_path_lock(cache);
  std::lock_guard lock(*lock_holder);
  if (lexicon::cache_fingerprint_matches(cache, sources, lexicon::kCommentNamespace)) {
    // A damaged cache whose fingerprint still matches is rebuilt without a word.
    if (auto opened = lexicon::CommentDict::open(cache)) return lexicon::CommentSource(*opened);
  }
  auto entries = lexicon::load_comment_source(source);
  if (!entries) {
    log::warn(kLogTarget, "注释库加载失败，已跳过：{}", path_to_utf8(source));
    return std::nullopt;
  }
  if (auto written = lexicon::write_comment_dict(*entries, cache); !written) {
    log::warn(kLogTarget, "注释库缓存构建失败 {}: {}", path_to_utf8(cache), written.error().message);
    return in_memory(std::move(*entries));
  }
  lexicon::write_cache_fingerprint(cache, sources, lexicon::kCommentNamespace);
  auto opened = lexicon::CommentDict::open(cache);
  if (!opened) {
    log::warn(kLogTarget, "注释库缓存写成但打不开 {}: {}", path_to_utf8(cache), opened.error().message);
    return in_memory(std::move(*entries));
  }
  return lexicon::CommentSource(*opened);
}

// Removes the .qcmt files (with their .fp sidecars and left-over .tmp files) that belong to no
// live source; other caches are never touched. Deleted through the walk's own handles (a folder
// swapped for a link after it was listed is never followed; std::filesystem cannot tell a
// Windows link under mingw); a link named like a stale cache goes as a link, or stays with a
// warning where the system would delete what it points at.
class StaleCommentCaches final : public platform::TreeVisitor {
 public:
  explicit StaleCommentCaches(const std::set<fs::path>& live) : live_(live) {}

  bool visit(platform::WalkedEntry& entry) override {
    if (entry.kind() == platform::EntryKind::Directory) return true;
    if (entry.kind() == platform::EntryKind::Missing) return false;
    std::string name = path_to_utf8(entry.path().filename());
    if (name.ends_with(".fp")) {
      name.resize(name.size() - 3);
    } else if (name.ends_with(".tmp")) {
      name.resize(name.size() - 4);
    }
    if (!name.ends_with(".qcmt")) return false;
    const fs::path owner = (entry.path().parent_path() / path_from_utf8(name)).lexically_normal();
    if (live_.contains(owner)) return false;
    if (const uint32_t code = entry.remove(); code == 0) {
      log::info(kLogTarget, "清理已移除注释库的缓存：{}", path_to_utf8(entry.path().filename()));
    } else {
      log::warn(kLogTarget, "清理注释库缓存 {} 失败: {}", path_to_utf8(entry.path()), platform::os_error_text(code));
    }
    return false;
  }

 private:
  const std::set<fs::path>& live_;
};

}  // namespace

void clean_stale_comment_caches(const fs::path& cache_dir, const std::set<fs::path>& live) {
  StaleCommentCaches clean(live);
  (void)platform::walk_tree(cache_dir, clean, platform::WalkFor::Change);
}

void mount_chaizi_dict(Coordinator& c) {
  CoreResources& res = CoreAccess::resources(c);
  const std::optional<scheme::ChaiziSpec> spec = c.engines().chaizi_spec();
  std::optional<fs::path> table;
  if (spec && !spec->db_path.empty()) {
    table = res.dirs.resolve("schemas", spec->db_path);
    if (!table) log::warn(kLogTarget, "拆字库不存在（用户/系统 schemas 目录均未找到）: {}", spec->db_path);
  }
  std::optional<std::pair<std::string, std::string>> font;
  if (spec && !spec->font_path.empty()) {
    if (auto found = res.dirs.resolve("schemas", spec->font_path)) font.emplace(path_to_utf8(*found), spec->font_family);
  }

  std::lock_guard lock(res.chaizi_mutex);
  if (!same_path(table, res.chaizi_mount.table)) {
    {
      std::unique_lock write(res.reverse_mutex);
      res.reverse.chaizi.clear();
      if (table) lexicon::load_chaizi_db(res.reverse.chaizi, *table);
    }
    res.chaizi_mount.table = table;
  }
  if (font && font != res.chaizi_mount.font) {
    CoreAccess::ui(c).set_radical_font(font->first, font->second);
    res.chaizi_mount.font = font;
  } else if (!font) {
    res.chaizi_mount.font.reset();
  }
}

void mount_comment_dicts(Coordinator& c) {
  CoreResources& res = CoreAccess::resources(c);
  std::vector<config::CommentDictSpec> specs = c.config_snapshot()->config.ui.comment_dicts;
  const std::string active = c.engines().current_schema_id();

  std::vector<fs::path> collected;
  for (const config::CommentDictSpec& spec : specs) {
    if (!spec.enabled || spec.path.empty()) continue;
    if (!spec.schemas.empty() && std::find(spec.schemas.begin(), spec.schemas.end(), active) == spec.schemas.end()) {
      continue;
    }
    auto resolved = res.dirs.resolve("schemas", spec.path);
    if (!resolved) {
      log::warn(kLogTarget, "注释词库不存在（用户/安装目录均未找到）: {} (id={})", spec.path, spec.id);
      continue;
    }
    const fs::path normal = resolved->lexically_normal();
    if (std::find_if(collected.begin(), collected.end(), [&](const fs::path& p) { return p.lexically_normal() == normal; }) !=
        collected.end()) {
      log::info(kLogTarget, "注释词库重复挂载，已跳过: {} (id={})", path_to_utf8(*resolved), spec.id);
      continue;
    }
    collected.push_back(std::move(*resolved));
  }

  std::lock_guard paths_lock(res.comment_paths_mutex);
  if (collected == res.mounted_comment_paths) return;

  const std::optional<fs::path> cache_dir = res.dirs.cache_dir();
  {
    std::unique_lock write(res.reverse_mutex);
    std::vector<MountedCommentDict> old = std::move(res.reverse.comment_dicts);
    res.reverse.comment_dicts.clear();
    for (const fs::path& path : collected) {
      auto kept = std::find_if(old.begin(), old.end(), [&](const MountedCommentDict& m) { return m.path == path; });
      if (kept != old.end()) {
        res.reverse.comment_dicts.push_back(std::move(*kept));
        old.erase(kept);
        continue;
      }
      if (auto dict = load_comment_dict(path, cache_dir)) {
        log::info(kLogTarget, "已加载注释库 {}：{}", path_to_utf8(path), comment_count_line(*dict));
        res.reverse.comment_dicts.push_back({path, std::move(*dict)});
      }
    }
    res.reverse.comment_sources.clear();
    for (const MountedCommentDict& m : res.reverse.comment_dicts) res.reverse.comment_sources.push_back(m.dict);
    // The maps of what left go before their files are cleaned (a mapped file cannot be removed
    // on every system).
    old.clear();
    if (cache_dir) {
      std::set<fs::path> live;
      for (const fs::path& path : collected) live.insert(lexicon::comment_cache_path(*cache_dir, path).lexically_normal());
      clean_stale_comment_caches(*cache_dir, live);
    }
  }
  res.mounted_comment_paths = std::move(collected);
}

}  // namespace kavelune::coordinator::resources
