/*
 * Turns the raw bytes of an install manifest into an AppManifest, or into an error text that
 * points at the offending place. parse_manifest at the end drives three stages in a fixed order: a
 * UTF-8 check, the TOML parse, then the mapping of the tree onto records. The mapping is driven by
 * the Record tables, which tie each TOML key to a struct member and, for a few keys, to one of the
 * checkers at the top. No state is shared between calls, and the first error ends the work.
 */
#include "apps/uninstall/manifest.h"

#include "apps/uninstall/toml_map.h"
#include "kavelune/base/debug_quote.h"
#include "kavelune/base/found_text.h"
#include "kavelune/base/toml_parse.h"

namespace kavelune::uninstall {
namespace {

// Names the uninstaller turns into keys and paths: a separator would reach another key or folder.
MapResult checked_name(const toml::node& node, std::string& out) {
  // A MapResult that holds a value is an error and nullopt means success, so the true branch is
  // the failing one. The type is checked first, which leaves the test below with a real string to
  // look at.
  if (MapResult error = map_value(node, out)) return error;
  if (out.empty() || out.find_first_of("\\/") != std::string::npos) {
    // The rejected text is quoted through debug_quoted before it goes into the message. For
    // example, "a/b" fails on its slash and an empty string fails on the first test.
    return map_error_at(node, fmt::format("invalid value: string {}, expected a name without path separators",
                                          debug_quoted(out)));
  }
  return std::nullopt;
}

// Compares against explicit ASCII ranges, so the answer does not depend on the locale. Bytes of
// non-ASCII characters match no range and are refused, as are spaces: "my app.exe" fails while
// "my-app.exe" passes.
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
  // The colon is refused along with the separators because on Windows it introduces a drive or a
  // named stream. "." and ".." have no separator but name folders, so they need their own tests.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string_view::npos;
}

// Shared by both list checkers: `ok` judges one entry and `expected` completes the error text, so
// the two must describe the same rule. An empty list passes.
MapResult checked_list(const toml::node& node, std::vector<std::string>& out, bool (*ok)(std::string_view),
                       std::string_view expected) {
  if (MapResult error = map_value(node, out)) return error;
  // Dereferenced without a null test: this relies on the mapping above having succeeded only for
  // an array, with `out` holding one string per element in the same order.
  const toml::array& array = *node.as_array();
  for (size_t i = 0; i < out.size(); ++i) {
    if (!ok(out[i])) {
      // Reports at the element itself rather than at the list, so the position leads to the bad
      // entry. Index i must mean the same entry in `array` and `out`.
      return map_error_at(*array.get(i), fmt::format("invalid value: string {}, expected {}", debug_quoted(out[i]),
                                                     expected));
    }
  }
  return std::nullopt;
}

MapResult checked_process_names(const toml::node& node, std::vector<std::string>& out) {
  return checked_list(node, out, is_process_name, "a process name of letters, digits, '.', '_' and '-'");
}

MapResult checked_file_names(const toml::node& node, std::vector<std::string>& out) {
  return checked_list(node, out, is_bare_file_name, "a file name without a folder");
}

}  // namespace

// Accepts a plain string, "desktop", or a table with one key and an empty payload, { desktop = {}
// }. It stands outside the unnamed namespace because argument-dependent lookup from a template
// finds functions in the enum's own namespace but not in an unnamed one inside it.
MapResult map_value(const toml::node& node, ShortcutLocation& out) {
  // `at` is the node blamed for an unknown name: the string itself in the short form, the key's
  // value in the table form.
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
  // Exactly one key must be present, since begin() is dereferenced below and a second key would
  // make the choice ambiguous.
  if (table->empty()) return map_error_at(node, "wanted exactly 1 element, found 0 elements");
  if (table->size() > 1) return map_error_at(node, "wanted exactly 1 element, more than 1 element");
  // toml++'s iterator owns the pair it hands out: it must outlive the names bound to it.
  const auto first = table->begin();
  const auto& [key, value] = *first;
  // The name is judged before the payload, so { other = 5 } reports the unknown variant, not the
  // integer. `out` is already set when a payload error follows, so callers should use it only on
  // success.
  if (MapResult error = by_name(key.str(), value)) return error;
  if (const auto* inner = value.as_table()) {
    if (!inner->empty()) return map_error_at(value, "expected empty table");
  } else if (const auto* array = value.as_array()) {
    if (!array->empty()) {
      // An empty array passes as a payload just like an empty table. The wording depends on the
      // elements: [{}] gives "expected empty array", [1] gives "expected empty table".
      return map_error_at(value, array->is_array_of_tables() ? "expected empty array" : "expected empty table");
    }
  } else {
    // Tables and arrays were handled above, so what is left after the four tests is a date, a time
    // or a date-time, all reported as "datetime".
    std::string kind = value.is_string()           ? "string"
                       : value.is_integer()        ? "integer"
                       : value.is_floating_point() ? "float"
                       : value.is_boolean()        ? "boolean"
                                                   : "datetime";
    return map_error_at(value, "expected table, found " + kind);
  }
  return std::nullopt;
}

template <>
struct Record<AppInfo> {
  using R = AppInfo;
  static constexpr std::string_view name = "AppInfo";
  // Four keys carry a rule on their content through checked_field; the others are mapped by type
  // alone. A new key that must be a bare name needs a checker here, as its struct member is just a
  // string.
  static constexpr auto fields = std::tuple{checked_field("id", &R::id, checked_name, true),
                                            checked_field("display_name", &R::display_name, checked_name, true),
                                            required_field("version", &R::version),
                                            required_field("publisher", &R::publisher),
                                            field("description", &R::description),
                                            required_field("main_exe", &R::main_exe),
                                            field("setting_exe", &R::setting_exe),
                                            field("start_menu_folder", &R::start_menu_folder),
                                            field("window_title", &R::window_title),
                                            field("url_protocol", &R::url_protocol),
                                            field("agreement_url", &R::agreement_url),
                                            field("portable_marker", &R::portable_marker),
                                            checked_field("process_names", &R::process_names, checked_process_names),
                                            checked_field("acl_dlls", &R::acl_dlls, checked_file_names),
                                            field("legacy_files", &R::legacy_files),
                                            field("legacy_dirs", &R::legacy_dirs)};
};

template <>
struct Record<WinSize> {
  static constexpr std::string_view name = "WinSize";
  // Both sides are required, so a size table giving only w is an error and does not borrow h from
  // the defaults in UiInfo.
  static constexpr auto fields = std::tuple{required_field("w", &WinSize::w), required_field("h", &WinSize::h)};
};

template <>
struct Record<UiInfo> {
  static constexpr std::string_view name = "UiInfo";
  static constexpr auto fields =
      std::tuple{field("install_win", &UiInfo::install_win), field("uninstall_win", &UiInfo::uninstall_win)};
};

template <>
struct Record<ThemeInfo> {
  using R = ThemeInfo;
  static constexpr std::string_view name = "ThemeInfo";
  static constexpr auto fields = std::tuple{field("accent", &R::accent),
                                            field("accent_hover", &R::accent_hover),
                                            field("accent_pressed", &R::accent_pressed),
                                            field("bg_primary", &R::bg_primary),
                                            field("bg_secondary", &R::bg_secondary),
                                            field("text_primary", &R::text_primary),
                                            field("text_secondary", &R::text_secondary),
                                            field("text_muted", &R::text_muted),
                                            field("success", &R::success),
                                            field("error", &R::error),
                                            field("warning", &R::warning),
                                            field("border", &R::border),
                                            field("divider", &R::divider),
                                            field("track", &R::track)};
};

template <>
struct Record<PathsInfo> {
  using R = PathsInfo;
  static constexpr std::string_view name = "PathsInfo";
  static constexpr auto fields =
      std::tuple{field("install", &R::install), field("portable", &R::portable), field("data", &R::data)};
};

template <>
struct Record<StringsInfo> {
  using R = StringsInfo;
  static constexpr std::string_view name = "StringsInfo";
  static constexpr auto fields =
      std::tuple{field("data_dir_hint", &R::data_dir_hint),   field("mode_hint", &R::mode_hint),
                 field("agreement_text", &R::agreement_text), field("user_data_label", &R::user_data_label),
                 field("cache_label", &R::cache_label),       field("delete_data_confirm", &R::delete_data_confirm)};
};

template <>
struct Record<ImeInfo> {
  using R = ImeInfo;
  static constexpr std::string_view name = "ImeInfo";
  // The section as a whole is optional in AppManifest, but once it is present these four required
  // keys must be there.
  static constexpr auto fields = std::tuple{required_field("clsid", &R::clsid),
                                            required_field("profile_guid", &R::profile_guid),
                                            required_field("lang_id", &R::lang_id),
                                            required_field("dll_x64", &R::dll_x64),
                                            field("dll_x86", &R::dll_x86),
                                            field("sweep_residue", &R::sweep_residue),
                                            field("system_subdir", &R::system_subdir)};
};

template <>
struct Record<FontInfo> {
  using R = FontInfo;
  static constexpr std::string_view name = "FontInfo";
  static constexpr auto fields =
      std::tuple{required_field("file", &R::file), required_field("display_name", &R::display_name),
                 required_field("source_rel", &R::source_rel)};
};

template <>
struct Record<AutoStartInfo> {
  using R = AutoStartInfo;
  static constexpr std::string_view name = "AutoStartInfo";
  // `enabled` starts as true in the struct, so a section that leaves it out still means enabled,
  // whereas a missing section leaves the optional in AppManifest empty.
  static constexpr auto fields =
      std::tuple{field("enabled", &R::enabled), field("exe", &R::exe), field("args", &R::args)};
};

template <>
struct Record<ShortcutInfo> {
  using R = ShortcutInfo;
  static constexpr std::string_view name = "ShortcutInfo";
  static constexpr auto fields = std::tuple{required_field("target", &R::target), field("name", &R::name),
                                            field("location", &R::location), field("description", &R::description)};
};

template <>
struct Record<StartupInfo> {
  static constexpr std::string_view name = "StartupInfo";
  static constexpr auto fields = std::tuple{field("prestart", &StartupInfo::prestart), field("exe", &StartupInfo::exe)};
};

template <>
struct Record<DataDirInfo> {
  static constexpr std::string_view name = "DataDirInfo";
  static constexpr auto fields =
      std::tuple{field("conf_file", &DataDirInfo::conf_file), field("markers", &DataDirInfo::markers)};
};

template <>
struct Record<LocalDataInfo> {
  using R = LocalDataInfo;
  static constexpr std::string_view name = "LocalDataInfo";
  static constexpr auto fields = std::tuple{field("cache_dirs", &R::cache_dirs), field("state_files", &R::state_files),
                                            field("remove_dir_when_empty", &R::remove_dir_when_empty)};
};

// Comes after the records it contains: a specialization must be declared before anything would
// instantiate the template for that type. Only `app` is required. `font` and `shortcut` are
// vectors and so take repeated tables.
template <>
struct Record<AppManifest> {
  using R = AppManifest;
  static constexpr std::string_view name = "AppManifest";
  static constexpr auto fields = std::tuple{required_field("app", &R::app),  field("ui", &R::ui),
                                            field("theme", &R::theme),       field("paths", &R::paths),
                                            field("strings", &R::strings),   field("ime", &R::ime),
                                            field("font", &R::font),         field("autostart", &R::autostart),
                                            field("shortcut", &R::shortcut), field("startup", &R::startup),
                                            field("datadir", &R::datadir),   field("localdata", &R::localdata)};
};

namespace {

// Rust's wording for the first ill-formed sequence of `bytes`.
std::optional<std::string> utf8_error(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    size_t width = 0;
    // Bounds for the second byte only. They are narrowed below for four lead bytes: E0 and F0 to
    // shut out overlong forms, ED to shut out surrogates, F4 to stop at U+10FFFF.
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
      // Reached by stray continuation bytes 80 to BF, by C0 and C1, which could only start
      // overlong forms, and by F5 to FF, which lie beyond Unicode.
      return fmt::format("invalid utf-8 sequence of 1 bytes from index {}", i);
    }
    // Counts the bytes accepted so far, lead byte included, and becomes the length in the message.
    // With E2 82 41 at index 5, 41 fails as the third byte, giving "invalid utf-8 sequence of 2
    // bytes from index 5".
    size_t good = 1;
    for (; good < width; ++good) {
      // The end is tested before the byte is read. Input that stops after E2 82 is therefore
      // "incomplete", while a wrong byte met earlier is "invalid".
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
  // Runs before the parser so that bad encoding gets its own message, and so the source lines
  // quoted in later errors come from valid text.
  if (auto bad = utf8_error(bytes)) return fail("Manifest is not valid UTF-8: {}", *bad);
  toml::table root;
  try {
    root = parse_toml_document(bytes);
  } catch (const toml::parse_error& error) {
    // A reference into the exception, valid only inside this handler, so the message is built
    // here. Exceptions of other types pass through to the caller.
    const auto& at = error.source().begin;
    return fail("Failed to parse manifest: {}",
                toml_error_layout(at.line, at.column, text_line(bytes, at.line), 1, error.description()));
  }
  // Starts from the member initialisers, so whatever the mapping does not write keeps its default,
  // such as 520 by 490 for install_win.
  AppManifest manifest;
  // A failed mapping may leave the record half filled; it is dropped and only the error is
  // returned. The original bytes go along so the message can show the source line.
  if (MapResult error = map_record(root, manifest)) {
    return fail("Failed to parse manifest: {}", format_map_error(bytes, *error));
  }
  return manifest;
}

}  // namespace kavelune::uninstall
