#include "apps/uninstall/manifest.h"

#include "apps/uninstall/toml_map.h"
#include "kavelune/base/debug_quote.h"
#include "kavelune/base/found_text.h"
#include "kavelune/base/toml_parse.h"

namespace kavelune::uninstall {
namespace {

template <typename R>
Field<R> text(std::string_view name, std::string R::*member, bool required = false) {
  return {name, required, [member](const toml::node& n, R& r) { return map_string(n, r.*member); }};
}
template <typename R>
Field<R> flag(std::string_view name, bool R::*member) {
  return {name, false, [member](const toml::node& n, R& r) { return map_bool(n, r.*member); }};
}
template <typename R>
Field<R> texts(std::string_view name, std::vector<std::string> R::*member) {
  return {name, false, [member](const toml::node& n, R& r) { return map_string_list(n, r.*member); }};
}

// Names the uninstaller turns into keys and paths: a separator would reach another key or folder.
MapResult checked_name(const toml::node& node, std::string& out) {
  if (MapResult error = map_string(node, out)) return error;
  if (out.empty() || out.find_first_of("\\/") != std::string::npos) {
    return map_error_at(node, fmt::format("invalid value: string {}, expected a name without path separators",
                                          debug_quoted(out)));
  }
  return std::nullopt;
}

bool is_process_name(std::string_view name) {
  if (name.empty()) return false;
  for (char ch : name) {
    const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' ||
                    ch == '_' || ch == '-';
    if (!ok) return false;
  }
  return true;
}

bool is_bare_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string_view::npos;
}

MapResult checked_list(const toml::node& node, std::vector<std::string>& out, bool (*ok)(std::string_view),
                       std::string_view expected) {
  if (MapResult error = map_string_list(node, out)) return error;
  const toml::array& array = *node.as_array();
  for (size_t i = 0; i < out.size(); ++i) {
    if (!ok(out[i])) {
      return map_error_at(*array.get(i), fmt::format("invalid value: string {}, expected {}", debug_quoted(out[i]),
                                                     expected));
    }
  }
  return std::nullopt;
}

const RecordSpec<AppInfo>& app_spec() {
  static const RecordSpec<AppInfo> spec{
      "AppInfo",
      {{"id", true, [](const toml::node& n, AppInfo& r) { return checked_name(n, r.id); }},
       {"display_name", true, [](const toml::node& n, AppInfo& r) { return checked_name(n, r.display_name); }},
       text("version", &AppInfo::version, true),
       text("publisher", &AppInfo::publisher, true),
       text("description", &AppInfo::description),
       text("main_exe", &AppInfo::main_exe, true),
       text("setting_exe", &AppInfo::setting_exe),
       text("start_menu_folder", &AppInfo::start_menu_folder),
       text("window_title", &AppInfo::window_title),
       text("url_protocol", &AppInfo::url_protocol),
       text("agreement_url", &AppInfo::agreement_url),
       text("portable_marker", &AppInfo::portable_marker),
       {"process_names", false,
        [](const toml::node& n, AppInfo& r) {
          return checked_list(n, r.process_names, is_process_name,
                              "a process name of letters, digits, '.', '_' and '-'");
        }},
       {"acl_dlls", false,
        [](const toml::node& n, AppInfo& r) {
          return checked_list(n, r.acl_dlls, is_bare_file_name, "a file name without a folder");
        }},
       texts("legacy_files", &AppInfo::legacy_files),
       texts("legacy_dirs", &AppInfo::legacy_dirs)}};
  return spec;
}

const RecordSpec<WinSize>& win_size_spec() {
  static const RecordSpec<WinSize> spec{
      "WinSize",
      {{"w", true, [](const toml::node& n, WinSize& r) { return map_i32(n, r.w); }},
       {"h", true, [](const toml::node& n, WinSize& r) { return map_i32(n, r.h); }}}};
  return spec;
}

const RecordSpec<UiInfo>& ui_spec() {
  static const RecordSpec<UiInfo> spec{
      "UiInfo",
      {{"install_win", false, [](const toml::node& n, UiInfo& r) { return map_record(n, win_size_spec(), r.install_win); }},
       {"uninstall_win", false,
        [](const toml::node& n, UiInfo& r) { return map_record(n, win_size_spec(), r.uninstall_win); }}}};
  return spec;
}

const RecordSpec<ThemeInfo>& theme_spec() {
  using T = ThemeInfo;
  static const RecordSpec<T> spec{
      "ThemeInfo",
      {text("accent", &T::accent), text("accent_hover", &T::accent_hover), text("accent_pressed", &T::accent_pressed),
       text("bg_primary", &T::bg_primary), text("bg_secondary", &T::bg_secondary),
       text("text_primary", &T::text_primary), text("text_secondary", &T::text_secondary),
       text("text_muted", &T::text_muted), text("success", &T::success), text("error", &T::error),
       text("warning", &T::warning), text("border", &T::border), text("divider", &T::divider),
       text("track", &T::track)}};
  return spec;
}

const RecordSpec<PathsInfo>& paths_spec() {
  static const RecordSpec<PathsInfo> spec{
      "PathsInfo",
      {text("install", &PathsInfo::install), text("portable", &PathsInfo::portable), text("data", &PathsInfo::data)}};
  return spec;
}

const RecordSpec<StringsInfo>& strings_spec() {
  using S = StringsInfo;
  static const RecordSpec<S> spec{
      "StringsInfo",
      {text("data_dir_hint", &S::data_dir_hint), text("mode_hint", &S::mode_hint),
       text("agreement_text", &S::agreement_text), text("user_data_label", &S::user_data_label),
       text("cache_label", &S::cache_label), text("delete_data_confirm", &S::delete_data_confirm)}};
  return spec;
}

const RecordSpec<ImeInfo>& ime_spec() {
  using I = ImeInfo;
  static const RecordSpec<I> spec{
      "ImeInfo",
      {text("clsid", &I::clsid, true), text("profile_guid", &I::profile_guid, true), text("lang_id", &I::lang_id, true),
       text("dll_x64", &I::dll_x64, true), text("dll_x86", &I::dll_x86), flag("sweep_residue", &I::sweep_residue),
       text("system_subdir", &I::system_subdir)}};
  return spec;
}

const RecordSpec<FontInfo>& font_spec() {
  using F = FontInfo;
  static const RecordSpec<F> spec{
      "FontInfo",
      {text("file", &F::file, true), text("display_name", &F::display_name, true),
       text("source_rel", &F::source_rel, true)}};
  return spec;
}

const RecordSpec<AutoStartInfo>& autostart_spec() {
  using A = AutoStartInfo;
  static const RecordSpec<A> spec{"AutoStartInfo", {flag("enabled", &A::enabled), text("exe", &A::exe), text("args", &A::args)}};
  return spec;
}

MapResult map_location(const toml::node& node, ShortcutLocation& out) {
  auto by_name = [&](std::string_view name, const toml::node& at) -> MapResult {
    if (name == "start_menu") {
      out = ShortcutLocation::StartMenu;
    } else if (name == "desktop") {
      out = ShortcutLocation::Desktop;
    } else {
      return map_error_at(at, fmt::format("unknown variant `{}`, expected `start_menu` or `desktop`", name));
    }
    return std::nullopt;
  };
  if (const auto* s = node.as_string()) return by_name(s->get(), node);
  const toml::table* table = node.as_table();
  if (!table) return map_error_at(node, "wanted string or table");
  if (table->empty()) return map_error_at(node, "wanted exactly 1 element, found 0 elements");
  if (table->size() > 1) return map_error_at(node, "wanted exactly 1 element, more than 1 element");
  // toml++'s iterator owns the pair it hands out: it must outlive the names bound to it.
  const auto first = table->begin();
  const auto& [key, value] = *first;
  if (MapResult error = by_name(key.str(), value)) return error;
  if (const auto* inner = value.as_table()) {
    if (!inner->empty()) return map_error_at(value, "expected empty table");
  } else if (const auto* array = value.as_array()) {
    if (!array->empty()) {
      return map_error_at(value, array->is_array_of_tables() ? "expected empty array" : "expected empty table");
    }
  } else {
    std::string kind = value.is_string()           ? "string"
                       : value.is_integer()        ? "integer"
                       : value.is_floating_point() ? "float"
                       : value.is_boolean()        ? "boolean"
                                                   : "datetime";
    return map_error_at(value, "expected table, found " + kind);
  }
  return std::nullopt;
}

const RecordSpec<ShortcutInfo>& shortcut_spec() {
  using S = ShortcutInfo;
  static const RecordSpec<S> spec{
      "ShortcutInfo",
      {text("target", &S::target, true), text("name", &S::name),
       {"location", false, [](const toml::node& n, S& r) { return map_location(n, r.location); }},
       text("description", &S::description)}};
  return spec;
}

const RecordSpec<StartupInfo>& startup_spec() {
  static const RecordSpec<StartupInfo> spec{
      "StartupInfo", {flag("prestart", &StartupInfo::prestart), text("exe", &StartupInfo::exe)}};
  return spec;
}

const RecordSpec<DataDirInfo>& datadir_spec() {
  static const RecordSpec<DataDirInfo> spec{
      "DataDirInfo", {text("conf_file", &DataDirInfo::conf_file), texts("markers", &DataDirInfo::markers)}};
  return spec;
}

const RecordSpec<LocalDataInfo>& localdata_spec() {
  using L = LocalDataInfo;
  static const RecordSpec<L> spec{
      "LocalDataInfo",
      {texts("cache_dirs", &L::cache_dirs), texts("state_files", &L::state_files),
       flag("remove_dir_when_empty", &L::remove_dir_when_empty)}};
  return spec;
}

template <typename R>
Field<AppManifest> section(std::string_view name, R AppManifest::*member, const RecordSpec<R>& (*spec)(),
                           bool required = false) {
  return {name, required, [member, spec](const toml::node& n, AppManifest& m) { return map_record(n, spec(), m.*member); }};
}

template <typename R>
Field<AppManifest> optional_section(std::string_view name, std::optional<R> AppManifest::*member,
                                    const RecordSpec<R>& (*spec)()) {
  return {name, false, [member, spec](const toml::node& n, AppManifest& m) {
            R record{};
            if (MapResult error = map_record(n, spec(), record)) return error;
            m.*member = std::move(record);
            return MapResult{};
          }};
}

template <typename R>
Field<AppManifest> list_section(std::string_view name, std::vector<R> AppManifest::*member,
                                const RecordSpec<R>& (*spec)()) {
  return {name, false,
          [member, spec](const toml::node& n, AppManifest& m) { return map_record_list(n, spec(), m.*member); }};
}

const RecordSpec<AppManifest>& manifest_spec() {
  static const RecordSpec<AppManifest> spec{
      "AppManifest",
      {section("app", &AppManifest::app, app_spec, true), section("ui", &AppManifest::ui, ui_spec),
       section("theme", &AppManifest::theme, theme_spec), section("paths", &AppManifest::paths, paths_spec),
       section("strings", &AppManifest::strings, strings_spec), optional_section("ime", &AppManifest::ime, ime_spec),
       list_section("font", &AppManifest::font, font_spec),
       optional_section("autostart", &AppManifest::autostart, autostart_spec),
       list_section("shortcut", &AppManifest::shortcut, shortcut_spec),
       optional_section("startup", &AppManifest::startup, startup_spec),
       optional_section("datadir", &AppManifest::datadir, datadir_spec),
       optional_section("localdata", &AppManifest::localdata, localdata_spec)}};
  return spec;
}

// Rust's wording for the first ill-formed sequence of `bytes`.
std::optional<std::string> utf8_error(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    size_t width = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      width = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      width = 3;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      width = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return fmt::format("invalid utf-8 sequence of 1 bytes from index {}", i);
    }
    size_t good = 1;
    for (; good < width; ++good) {
      if (i + good >= bytes.size()) return fmt::format("incomplete utf-8 byte sequence from index {}", i);
      const auto c = static_cast<uint8_t>(bytes[i + good]);
      const uint8_t lo = good == 1 ? low : 0x80;
      const uint8_t hi = good == 1 ? high : 0xBF;
      if (c < lo || c > hi) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", good, i);
    }
    i += width;
  }
  return std::nullopt;
}

}  // namespace

Result<AppManifest> parse_manifest(std::string_view bytes) {
  if (auto bad = utf8_error(bytes)) return fail("Manifest is not valid UTF-8: {}", *bad);
  toml::table root;
  try {
    root = parse_toml_document(bytes);
  } catch (const toml::parse_error& error) {
    const auto& at = error.source().begin;
    return fail("Failed to parse manifest: {}",
                toml_error_layout(at.line, at.column, text_line(bytes, at.line), 1, error.description()));
  }
  AppManifest manifest;
  if (MapResult error = map_record(root, manifest_spec(), manifest)) {
    return fail("Failed to parse manifest: {}", format_map_error(bytes, *error));
  }
  return manifest;
}

}  // namespace kavelune::uninstall
