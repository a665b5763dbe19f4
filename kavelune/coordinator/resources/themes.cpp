#include "kavelune/coordinator/resources/themes.h"

#include <algorithm>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/data_roots.h"
#include "kavelune/config/toml_value.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/resources/hot_reload.h"
#include "kavelune/coordinator/resources/resources_log_target.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/theme/theme_load.h"

namespace kavelune::coordinator::resources {

namespace fs = std::filesystem;

uint8_t parse_appearance(std::string_view style) {
  const std::string s = to_lower(trim(style));
  if (s == "dark") return 2;
  if (s == "light") return 1;
  return 0;
}

bool dark_from_apps_use_light_theme(const std::optional<platform::RegistryValue>& value) {
  if (!value || value->bytes.size() != 4) return false;
  const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(value->bytes[i])); };
  uint32_t n = 0;
  if (value->type == platform::kRegDword) {
    n = b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
  } else if (value->type == platform::kRegDwordBigEndian) {
    n = (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
  } else {
    return false;
  }
  return n == 0;
}

bool system_prefers_dark() {
  const bool dark = dark_from_apps_use_light_theme(platform::read_user_registry_value(
      "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "AppsUseLightTheme"));
  log::debug(kLogTarget, "系统明暗探测: AppsUseLightTheme → dark={}", dark);
  return dark;
}

bool effective_dark_mode(Coordinator& c) {
  CoreResources& res = CoreAccess::resources(c);
  uint8_t appearance = 0;
  {
    std::lock_guard lock(res.appearance_mutex);
    appearance = res.appearance;
  }
  if (appearance == 1) return false;
  if (appearance == 2) return true;
  return system_prefers_dark();
}

std::vector<fs::path> theme_roots(Coordinator& c) {
  std::vector<fs::path> roots;
  CoreResources& res = CoreAccess::resources(c);
  if (res.dirs.user_data_dir) roots.push_back(config::data_root(*res.dirs.user_data_dir / "themes"));
  if (res.system_themes_dir) roots.push_back(*res.system_themes_dir);
  return roots;
}

void apply_theme(Coordinator& c, const std::string& name, bool dark) {
  const std::vector<fs::path> roots = theme_roots(c);
  if (roots.empty()) return;
  auto loaded = theme::load_resolved_theme(roots, name, dark);
  std::string applied = name;
  if (!loaded) {
    log::warn(kLogTarget, "Failed to load theme {}: {}", name, loaded.error().message);
    if (name == "default") {
      log::warn(kLogTarget, "主题目录不可用（安装数据缺失？），保留当前外观未下发");
      return;
    }
    loaded = theme::load_resolved_theme(roots, "default", dark);
    if (!loaded) {
      log::warn(kLogTarget, "降级主题 {} 同样加载失败: {}", "default", loaded.error().message);
      log::warn(kLogTarget, "主题目录不可用（安装数据缺失？），保留当前外观未下发");
      return;
    }
    log::warn(kLogTarget, "主题 {} 不可用，本次降级为 {}（配置未改，下次仍会尝试 {}）", name, "default", name);
    applied = "default";
  }
  log::info(kLogTarget, "Loaded theme: {} (dark={})", applied, dark);
  CoreResources& res = CoreAccess::resources(c);
  {
    std::lock_guard lock(res.theme_labels_mutex);
    res.theme_labels = loaded->views.labels;
  }
  CoreAccess::ui(c).set_theme(std::make_shared<const theme::ResolvedTheme>(std::move(*loaded)));
}

namespace {

struct Row {
  ThemeEntry entry;
  int32_t order = 0;
};

std::vector<Row> theme_folders(const fs::path& folder, const std::vector<fs::path>& roots,
                               const std::vector<ThemeEntry>& skip) {
  std::vector<Row> rows;
  auto entries = platform::list_directory(folder);
  if (!entries) return rows;
  for (const platform::DirEntry& entry : *entries) {
    // A link to a theme folder is still listed (and read): only deletion and import must not
    // pass through it, and they judge it themselves.
    std::error_code type_ec;
    if (entry.kind == platform::EntryKind::File || !fs::is_directory(entry.path, type_ec) || type_ec) continue;
    const std::string name = path_to_utf8(entry.path.filename());
    if (name.empty() || name.starts_with("_") || !is_valid_utf8(name)) continue;
    if (!fs::exists(entry.path / "theme.toml", type_ec)) continue;
    if (std::any_of(skip.begin(), skip.end(), [&](const ThemeEntry& e) { return e.name == name; })) continue;
    Row row;
    row.entry.name = name;
    row.entry.display_name = name;
    if (auto meta = theme::read_theme_meta(roots, name)) {
      if (!meta->name.empty()) row.entry.display_name = meta->name;
      row.order = meta->order;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::vector<ThemeEntry> scan_themes(Coordinator& c) {
  const std::vector<fs::path> roots = theme_roots(c);
  CoreResources& res = CoreAccess::resources(c);
  std::vector<ThemeEntry> out;
  if (res.system_themes_dir) {
    std::vector<Row> rows = theme_folders(*res.system_themes_dir, roots, {});
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      return a.order != b.order ? a.order < b.order : a.entry.name < b.entry.name;
    });
    for (Row& r : rows) {
      r.entry.builtin = true;
      out.push_back(std::move(r.entry));
    }
  }
  if (res.dirs.user_data_dir) {
    std::vector<Row> rows = theme_folders(config::data_root(*res.dirs.user_data_dir / "themes"), roots, out);
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.entry.name < b.entry.name; });
    for (Row& r : rows) out.push_back(std::move(r.entry));
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> list_theme_names(Coordinator& c) {
  std::vector<std::pair<std::string, std::string>> out;
  for (ThemeEntry& e : scan_themes(c)) out.emplace_back(std::move(e.name), std::move(e.display_name));
  return out;
}

std::string selected_theme_name(Coordinator& c) {
  CoreResources& res = CoreAccess::resources(c);
  std::lock_guard lock(res.theme_name_mutex);
  return res.theme_name;
}

Result<void> select_theme(Coordinator& c, const std::string& name) {
  CoreResources& res = CoreAccess::resources(c);
  {
    std::lock_guard lock(res.theme_name_mutex);
    res.theme_name = name;
  }
  apply_theme(c, name, effective_dark_mode(c));
  return save_user_setting(c, {"ui", "theme", "name"},
                           config::TomlValue::of_text(name));
}

}  // namespace kavelune::coordinator::resources
