#include "apps/uninstall/receipt.h"

#include "apps/uninstall/meta.h"
#include "apps/uninstall/registry_ops.h"
#include "apps/uninstall/safety.h"
#include "apps/uninstall/system.h"
#include "apps/uninstall/toml_map.h"
#include "kavelune/base/debug_quote.h"
#include "kavelune/base/found_text.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/windows_path.h"

namespace kavelune::uninstall {

// The receipt's kinds: every field must be there, in the table form and in the array form
// (after the action).
template <>
struct Record<ComRegistered> {
  static constexpr std::string_view name = "ComRegistered";
  static constexpr auto fields =
      std::tuple{required_field("dll", &ComRegistered::dll), required_field("wow64", &ComRegistered::wow64)};
};
template <>
struct Record<InputMethodRegistered> {
  static constexpr std::string_view name = "InputMethodRegistered";
  static constexpr auto fields = std::tuple{required_field("profile", &InputMethodRegistered::profile)};
};
template <>
struct Record<FontInstalled> {
  static constexpr std::string_view name = "FontInstalled";
  static constexpr auto fields = std::tuple{required_field("file", &FontInstalled::file),
                                            required_field("display_name", &FontInstalled::display_name)};
};
template <>
struct Record<AutoStartSet> {
  static constexpr std::string_view name = "AutoStartSet";
  static constexpr auto fields = std::tuple{required_field("value_name", &AutoStartSet::value_name)};
};
template <>
struct Record<UrlProtocolRegistered> {
  static constexpr std::string_view name = "UrlProtocolRegistered";
  static constexpr auto fields = std::tuple{required_field("protocol", &UrlProtocolRegistered::protocol)};
};
template <>
struct Record<ShortcutCreated> {
  static constexpr std::string_view name = "ShortcutCreated";
  static constexpr auto fields = std::tuple{required_field("path", &ShortcutCreated::path)};
};
template <>
struct Record<StartMenuFolderCreated> {
  static constexpr std::string_view name = "StartMenuFolderCreated";
  static constexpr auto fields = std::tuple{required_field("path", &StartMenuFolderCreated::path)};
};
template <>
struct Record<UninstallInfoWritten> {
  static constexpr std::string_view name = "UninstallInfoWritten";
  static constexpr auto fields = std::tuple{required_field("key", &UninstallInfoWritten::key)};
};
template <>
struct Record<DataDirConfWritten> {
  static constexpr std::string_view name = "DataDirConfWritten";
  static constexpr auto fields = std::tuple{required_field("path", &DataDirConfWritten::path)};
};

namespace {

using platform::RegistryRoot;

// Maps the fields of one kind from a table or from the array form (action first).
template <typename K>
MapResult map_kind(const toml::node& node, ReceiptEntry& out) {
  K record{};
  if (const toml::array* array = node.as_array()) {
    constexpr size_t count = field_count(Record<K>::fields);
    MapResult error;
    for_each_field(Record<K>::fields, [&](size_t i, const auto& field) {
      if (error) return;
      if (i + 1 >= array->size()) {
        error = map_error_at(node, fmt::format("invalid length {}, expected struct variant ReceiptEntry::{} with {} {}",
                                               i, Record<K>::name, count, count == 1 ? "element" : "elements"));
        return;
      }
      error = map_field(*array->get(i + 1), field, record);
    });
    if (error) return error;
  } else if (MapResult error = map_record(node, record)) {
    return error;
  }
  out = std::move(record);
  return std::nullopt;
}

constexpr std::string_view kActions =
    "`com_registered`, `input_method_registered`, `font_installed`, `auto_start_set`, `url_protocol_registered`, "
    "`shortcut_created`, `start_menu_folder_created`, `uninstall_info_written`, `data_dir_conf_written`";

MapResult map_entry(const toml::node& node, ReceiptEntry& out) {
  const toml::node* action = nullptr;
  if (const toml::table* table = node.as_table()) {
    action = table->get("action");
    if (!action) return map_error_at(node, "missing field `action`");
  } else if (const toml::array* array = node.as_array()) {
    if (array->empty()) return map_error_at(node, "missing field `action`");
    action = array->get(0);
  } else {
    return invalid_type(node, "internally tagged enum ReceiptEntry");
  }
  const auto* name = action->as_string();
  if (!name) return invalid_type(*action, "variant identifier");
  const std::string& a = name->get();
  if (a == "com_registered") return map_kind<ComRegistered>(node, out);
  if (a == "input_method_registered") return map_kind<InputMethodRegistered>(node, out);
  if (a == "font_installed") return map_kind<FontInstalled>(node, out);
  if (a == "auto_start_set") return map_kind<AutoStartSet>(node, out);
  if (a == "url_protocol_registered") return map_kind<UrlProtocolRegistered>(node, out);
  if (a == "shortcut_created") return map_kind<ShortcutCreated>(node, out);
  if (a == "start_menu_folder_created") return map_kind<StartMenuFolderCreated>(node, out);
  if (a == "uninstall_info_written") return map_kind<UninstallInfoWritten>(node, out);
  if (a == "data_dir_conf_written") return map_kind<DataDirConfWritten>(node, out);
  return map_error_at(*action, fmt::format("unknown variant `{}`, expected one of {}", a, kActions));
}

constexpr std::string_view kActionNames[] = {"com_registered",
                                             "input_method_registered",
                                             "font_installed",
                                             "auto_start_set",
                                             "url_protocol_registered",
                                             "shortcut_created",
                                             "start_menu_folder_created",
                                             "uninstall_info_written",
                                             "data_dir_conf_written"};

// A path with a full form (load_receipt brings every path to it before the steps act); the
// comparisons below are made on that form.
bool plain_absolute(std::string_view path) {
  auto full = platform::full_path_form(path);
  return full && path_from_utf8(*full).is_absolute();
}

struct Unplaced {
  size_t index = 0;
  std::string value;  // as written
};

std::string placement_problem_text(const Receipt& receipt, const Unplaced& at) {
  // The value plainly, as a user reads a path, not as an escaped literal.
  return fmt::format("解析回执失败: 第 {} 个条目（{}）指向本产品之外: {}", at.index + 1,
                     kActionNames[receipt.entries[at.index].index()], at.value);
}

// The receipt's paths, each in its full form, or the first that has none.
std::optional<Unplaced> bring_paths_to_full_form(Receipt& receipt) {
  for (size_t i = 0; i < receipt.entries.size(); ++i) {
    std::string* path = std::visit(
        [](auto& e) -> std::string* {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, ComRegistered>) return &e.dll;
          if constexpr (std::is_same_v<T, ShortcutCreated> || std::is_same_v<T, StartMenuFolderCreated> ||
                        std::is_same_v<T, DataDirConfWritten>) {
            return &e.path;
          }
          return nullptr;
        },
        receipt.entries[i]);
    if (!path) continue;
    auto full = outside_path(*path);
    if (!full) return Unplaced{i, *path};
    *path = path_to_utf8(*full);
  }
  return std::nullopt;
}

// A file name as Windows keeps it: nothing it would strip or resolve ("." and ".." included),
// no separator, no stream or wildcard.
bool is_bare_name(std::string_view name) {
  return !name.empty() && name.back() != '.' && name.back() != ' ' &&
         name.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
}

std::string joined(std::string_view base, std::string_view tail) {
  return path_to_utf8(path_from_utf8(base) / path_from_utf8(tail));
}

std::vector<std::string> start_menu_roots() {
  std::vector<std::string> out;
  if (auto roaming = env_text("APPDATA")) out.push_back(joined(*roaming, "Microsoft\\Windows\\Start Menu"));
  auto common = env_text("ProgramData");
  if (!common) common = env_text("ALLUSERSPROFILE");
  if (common) out.push_back(joined(*common, "Microsoft\\Windows\\Start Menu"));
  return out;
}

std::vector<std::string> desktops() {
  std::vector<std::string> out;
  if (auto profile = env_text("USERPROFILE")) out.push_back(joined(*profile, "Desktop"));
  if (auto pub = env_text("PUBLIC")) out.push_back(joined(*pub, "Desktop"));
  return out;
}

bool inside_any(std::string_view path, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (platform::is_strictly_inside(path, folder)) return true;
  }
  return false;
}

// Below `folder` by identity: an install folder recorded with a short name (C:\PROG~1\Kv) holds
// the DLLs the installer recorded under its long name.
bool inside_by_identity(std::string_view path, const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::path at = path_from_utf8(path).parent_path(); at.has_relative_path(); at = at.parent_path()) {
    if (std::filesystem::equivalent(at, folder, ec) && !ec) return true;
  }
  return false;
}

std::string parent_of(std::string_view path) {
  const size_t at = path.find_last_of("\\/");
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at));
}

bool ends_with_lnk(std::string_view path) {
  return path.size() > 4 && equals_ignoring_ascii_case(path.substr(path.size() - 4), ".lnk");
}

// The value an entry stands on, for the message, when it is out of place.
std::optional<std::string> misplaced(const ReceiptEntry& entry, const std::filesystem::path& install_dir) {
  const std::string install = path_to_utf8(install_dir);
  return std::visit(
      [&](const auto& e) -> std::optional<std::string> {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, ComRegistered>) {
          const std::string folder = parent_of(e.dll);
          const bool in_install =
              platform::is_strictly_inside(e.dll, install) || inside_by_identity(e.dll, install_dir);
          const bool in_system = platform::windows_compare_form(folder) ==
                                     platform::windows_compare_form(joined(windows_folder(), "System32")) ||
                                 platform::windows_compare_form(folder) ==
                                     platform::windows_compare_form(joined(windows_folder(), "SysWOW64"));
          if (!plain_absolute(e.dll) || !(in_install || in_system)) return e.dll;
        } else if constexpr (std::is_same_v<T, FontInstalled>) {
          if (!is_bare_name(e.file)) return e.file;
        } else if constexpr (std::is_same_v<T, AutoStartSet>) {
          if (e.value_name.empty() || e.value_name.find('\\') != std::string::npos) return e.value_name;
        } else if constexpr (std::is_same_v<T, UrlProtocolRegistered>) {
          if (e.protocol.empty() || e.protocol.find('\\') != std::string::npos) return e.protocol;
        } else if constexpr (std::is_same_v<T, ShortcutCreated>) {
          std::vector<std::string> roots = start_menu_roots();
          for (std::string& desktop : desktops()) roots.push_back(std::move(desktop));
          if (!plain_absolute(e.path) || !ends_with_lnk(e.path) || !inside_any(e.path, roots)) return e.path;
        } else if constexpr (std::is_same_v<T, StartMenuFolderCreated>) {
          std::vector<std::string> programs;
          for (const std::string& root : start_menu_roots()) programs.push_back(joined(root, "Programs"));
          if (!plain_absolute(e.path) || !inside_any(e.path, programs)) return e.path;
        } else if constexpr (std::is_same_v<T, UninstallInfoWritten>) {
          const bool under = e.key.size() > kUninstallRoot.size() &&
                             equals_ignoring_ascii_case(e.key.substr(0, kUninstallRoot.size()), kUninstallRoot);
          if (!under || e.key.find('\\', kUninstallRoot.size()) != std::string::npos) return e.key;
        } else if constexpr (std::is_same_v<T, DataDirConfWritten>) {
          const std::string conf_file = meta::manifest().datadir ? meta::manifest().datadir->conf_file : "datadir.conf";
          const std::filesystem::path expected =
              meta::local_app_data_root() / path_from_utf8(meta::app_id()) / path_from_utf8(conf_file);
          if (!plain_absolute(e.path) ||
              platform::windows_compare_form(e.path) != platform::windows_compare_form(path_to_utf8(expected))) {
            return e.path;
          }
        }
        return std::nullopt;
      },
      entry);
}

}  // namespace

ReceiptLoad parse_receipt(std::string_view text) {
  toml::table root;
  try {
    root = parse_toml_document(text);
  } catch (const toml::parse_error& error) {
    const auto& at = error.source().begin;
    return ReceiptCorrupt{"解析回执失败: " +
                          toml_error_layout(at.line, at.column, text_line(text, at.line), 1, error.description())};
  }
  Receipt receipt;
  if (const toml::node* entries = root.get("entries")) {
    const toml::array* array = entries->as_array();
    MapResult error;
    if (!array) {
      error = invalid_type(*entries, "a sequence");
    } else {
      for (const toml::node& element : *array) {
        ReceiptEntry entry;
        if ((error = map_entry(element, entry))) break;
        receipt.entries.push_back(std::move(entry));
      }
    }
    if (error) {
      error->key_path.insert(error->key_path.begin(), "entries");
      return ReceiptCorrupt{"解析回执失败: " + format_map_error(text, *error)};
    }
  }
  return receipt;
}

std::optional<std::string> receipt_placement_problem(const Receipt& receipt, const std::filesystem::path& install_dir) {
  for (size_t i = 0; i < receipt.entries.size(); ++i) {
    if (auto value = misplaced(receipt.entries[i], install_dir)) return placement_problem_text(receipt, {i, *value});
  }
  return std::nullopt;
}

ReceiptLoad load_receipt(const std::filesystem::path& install_dir) {
  const std::string key = meta::app_key_path();
  if (sys().registry->open_key(RegistryRoot::LocalMachine, key, false) != 0) return ReceiptAbsent{};
  auto text = reg_read_string(RegistryRoot::LocalMachine, key, "Receipt");
  if (!text) return ReceiptAbsent{};
  ReceiptLoad load = parse_receipt(*text);
  if (auto* receipt = std::get_if<Receipt>(&load)) {
    // Judged and undone in the form the system acts on: "...\Programs\." is Programs itself.
    if (auto bad = bring_paths_to_full_form(*receipt)) return ReceiptCorrupt{placement_problem_text(*receipt, *bad)};
    if (auto problem = receipt_placement_problem(*receipt, install_dir)) return ReceiptCorrupt{*problem};
    for (const ReceiptEntry& entry : receipt->entries) {
      if (const auto* info = std::get_if<UninstallInfoWritten>(&entry)) allow_key(RegistryRoot::LocalMachine, info->key);
      if (const auto* protocol = std::get_if<UrlProtocolRegistered>(&entry)) {
        allow_key(RegistryRoot::CurrentUser, "Software\\Classes\\" + protocol->protocol);
      }
    }
  }
  return load;
}

std::string label(const ReceiptEntry& entry) {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, ComRegistered>) return "反注册 COM " + e.dll;
        if constexpr (std::is_same_v<T, InputMethodRegistered>) return "反注册系统输入法";
        if constexpr (std::is_same_v<T, FontInstalled>) return "卸载字体 " + e.file;
        if constexpr (std::is_same_v<T, AutoStartSet>) return "移除开机自启动";
        if constexpr (std::is_same_v<T, UrlProtocolRegistered>) return "移除协议 " + e.protocol + "://";
        if constexpr (std::is_same_v<T, ShortcutCreated>) return "删除快捷方式 " + e.path;
        if constexpr (std::is_same_v<T, StartMenuFolderCreated>) return "删除开始菜单文件夹";
        if constexpr (std::is_same_v<T, UninstallInfoWritten>) return "移除卸载信息";
        if constexpr (std::is_same_v<T, DataDirConfWritten>) return "删除数据目录配置";
      },
      entry);
}

}  // namespace kavelune::uninstall
