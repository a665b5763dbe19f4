// Candidate-window themes: list, preview, read, delete and install from text. Only the user's
// themes folder is ever written.
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/data_roots.h"
#include "kavelune/config/toml_json.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/resources/themes.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/theme/theme_files.h"
#include "kavelune/theme/theme_load.h"
#include "kavelune/theme/theme_normalize.h"
#include "kavelune/webdata/conventions.h"
#include "kavelune/webdata/data_methods.h"
#include "kavelune/webdata/data_params.h"

namespace kavelune::webdata {
namespace {

namespace fs = std::filesystem;
namespace res = coordinator::resources;
using nlohmann::json;

constexpr std::string_view kTargetThemeMethods = "kavelune::webdata";

Error bad_theme_name() { return Error{"非法主题 slug"}; }

Result<std::string> read_theme_name(const json& params, std::string_view member) {
  KV_TRY(name, read_required_string(params, member));
  if (!theme::is_theme_name(*name) || name->find("..") != std::string::npos) return std::unexpected(bad_theme_name());
  return name;
}

// The themes root as resolved at start-up: never a link, unless one was swapped in since, which
// no writer follows (the listing does not either).
Result<fs::path> user_themes_dir(coordinator::Coordinator& c) {
  const auto& dir = c.resources().dirs.user_data_dir;
  if (!dir) return fail("无用户主题目录");
  fs::path root = config::data_root(*dir / "themes");
  if (platform::entry_kind(root) == platform::EntryKind::Link)
    return fail("不写入链接指向之处: {}", path_to_utf8(root));
  return root;
}

struct ThemeRollback {
  fs::path folder;
  bool folder_made = false;             // the import created the folder
  std::optional<std::string> previous;  // the theme.toml it replaced
};

void roll_back_theme(const ThemeRollback& rb) {
  if (rb.previous) {
    (void)replace_file(rb.folder / "theme.toml", *rb.previous);
  } else if (rb.folder_made) {
    (void)platform::remove_tree(rb.folder);
  } else {
    (void)platform::delete_file(rb.folder / "theme.toml");
  }
}

}  // namespace

Result<json> theme_list(coordinator::Coordinator& c, const json&) {
  const std::vector<fs::path> roots = res::theme_roots(c);
  json out = json::array();
  for (const res::ThemeEntry& t : res::scan_themes(c)) {
    const std::optional<theme::Meta> meta = theme::read_theme_meta(roots, t.name);
    const std::string display = meta && !meta->name.empty() ? meta->name : t.name;
    out.push_back(json{{"author", meta ? meta->author : ""},
                       {"builtin", t.builtin},
                       {"display_name", display},
                       {"name", t.name},
                       {"version", meta ? meta->version : ""}});
  }
  return out;
}

Result<json> theme_preview(coordinator::Coordinator& c, const json& params) {
  KV_TRY(name, read_theme_name(params, "name"));
  const std::vector<fs::path> roots = res::theme_roots(c);
  auto table = theme::load_theme_table(roots, *name, 0);
  if (!table) return std::unexpected(table.error().to_error());
  theme::normalize_theme_table(*table);
  return config::toml_to_json(*table);
}

Result<json> theme_get_text(coordinator::Coordinator& c, const json& params) {
  KV_TRY(slug, read_theme_name(params, "slug"));
  for (const fs::path& root : res::theme_roots(c)) {
    const fs::path file = root / path_from_utf8(*slug) / "theme.toml";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) continue;
    auto text = read_file(file);
    if (!text) return fail("读取主题失败：{}", text.error().message);
    if (!is_valid_utf8(*text)) return fail("读取主题失败：{}", "not valid UTF-8");
    return json{{"slug", *slug}, {"toml", std::move(*text)}};
  }
  return fail("主题不存在");
}

// A theme folder that is a link goes as a link, and so do links inside it: what they point to
// is not the user's copy.
Result<json> theme_delete(coordinator::Coordinator& c, const json& params) {
  KV_TRY(name, read_theme_name(params, "name"));
  const auto root = user_themes_dir(c);
  if (!root) return std::unexpected(root.error());
  const fs::path folder = *root / path_from_utf8(*name);
  if (!platform::path_exists(folder / "theme.toml")) return fail("内置主题不可删除或主题不存在: {}", *name);
  if (const uint32_t code = platform::remove_tree(folder); code != 0) return fail("{}", platform::os_error_text(code));
  return ok_object();
}

Result<json> theme_import_from_text(coordinator::Coordinator& c, const json& params) {
  KV_TRY(text, read_required_string(params, "yaml"));
  const bool force = read_bool_param(params, "force", false);
  if (auto checked = theme::parse_theme_text(*text); !checked) return std::unexpected(checked.error().to_error());
  auto document = theme::parse_theme_document(*text);
  if (!document) return fail("TOML 解析失败: {}", document.error());
  const std::optional<std::string> meta_name = (*document)["meta"]["name"].value<std::string>();
  if (!meta_name) return fail("主题缺少 meta.name");
  if (trim(*meta_name).empty()) return fail("主题 meta.name 为空");
  const auto root = user_themes_dir(c);
  if (!root) return std::unexpected(root.error());
  auto usable = [](std::string_view n) { return theme::is_theme_name(n) && n.find("..") == std::string_view::npos; };
  std::string folder_name = *meta_name;
  if (auto slug = read_opt_string(params, "slug")) {
    const std::string trimmed(trim(*slug));
    if (usable(trimmed)) folder_name = trimmed;
  }
  if (!usable(folder_name)) return std::unexpected(bad_theme_name());

  ThemeRollback rb{*root / path_from_utf8(folder_name)};
  const fs::path target = rb.folder / "theme.toml";
  std::error_code ec;
  const bool exists = fs::exists(target, ec);
  if (exists && !force) return fail("主题已存在（force=false）: {}", *meta_name);
  // A theme folder or file that links elsewhere is not written through, nor its text read back.
  if (const auto link = platform::first_link_below(*root, target)) {
    return fail("不写入链接指向之处: {}", path_to_utf8(*link));
  }
  if (exists) {
    // Without the old text there would be nothing to put back when the new one fails.
    auto old = read_file(target);
    if (!old) return fail("读取主题失败：{}", old.error().message);
    rb.previous = std::move(*old);
  }
  rb.folder_made = !fs::exists(rb.folder, ec);
  fs::create_directories(rb.folder, ec);
  if (ec) return fail("{}", ec.message());
  if (auto written = replace_file(target, *text); !written) {
    roll_back_theme(rb);
    return std::unexpected(written.error());
  }
  const std::vector<fs::path> roots = res::theme_roots(c);
  if (auto loaded = theme::load_theme(roots, folder_name); !loaded) {
    roll_back_theme(rb);
    return fail("主题依赖校验失败：{}（请检查 base 引用的基础主题是否存在）", loaded.error().message);
  }
  bool reloaded = false;
  if (folder_name == res::selected_theme_name(c)) {
    log::info(kTargetThemeMethods, "导入的是当前主题 {}，重新加载以即时生效", folder_name);
    res::apply_theme(c, folder_name, res::effective_dark_mode(c));
    reloaded = true;
  }
  return json{{"display_name", *meta_name}, {"ok", true}, {"reloaded", reloaded}, {"slug", folder_name}};
}

Result<json> theme_import_from_url(coordinator::Coordinator&, const json&) {
  return fail("URL 导入未启用（features.theme.import_url=false）");
}

}  // namespace kavelune::webdata
