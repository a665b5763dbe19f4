// apps/uninstall/receipt.h: the install receipt, the installer's record of the system changes it
// made, read from the registry value "Receipt" under HKLM\Software\<id>.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kavelune::uninstall {

struct ComRegistered { std::string dll; bool wow64 = false; };
struct InputMethodRegistered { std::string profile; };
struct FontInstalled { std::string file; std::string display_name; };
struct AutoStartSet { std::string value_name; };
struct UrlProtocolRegistered { std::string protocol; };
struct ShortcutCreated { std::string path; };
struct StartMenuFolderCreated { std::string path; };
struct UninstallInfoWritten { std::string key; };
struct DataDirConfWritten { std::string path; };

using ReceiptEntry = std::variant<ComRegistered, InputMethodRegistered, FontInstalled, AutoStartSet,
                                  UrlProtocolRegistered, ShortcutCreated, StartMenuFolderCreated,
                                  UninstallInfoWritten, DataDirConfWritten>;

struct Receipt {
  std::vector<ReceiptEntry> entries;
};

struct ReceiptAbsent {};
struct ReceiptCorrupt { std::string reason; };  // begins "解析回执失败: "
using ReceiptLoad = std::variant<ReceiptAbsent, ReceiptCorrupt, Receipt>;

// The receipt's TOML text to entries, in stored order; the first violation makes it Corrupt.
ReceiptLoad parse_receipt(std::string_view text);

// Every entry must name something this product may undo: the uninstall key directly under
// "...\Uninstall\", a protocol or Run value name without "\", a font as a bare file name, a
// ".lnk" under a Start menu or a Desktop, a folder strictly inside a Start-menu Programs folder,
// a COM DLL in the install folder or directly in System32/SysWOW64, the data-directory file
// <LOCALAPPDATA>\<id>\<conf_file>. The reason of the first entry out of place, or none.
std::optional<std::string> receipt_placement_problem(const Receipt& receipt, const std::filesystem::path& install_dir);

// Reads, parses and checks the receipt; a Loaded receipt's keys become deletable
// (delete_owned_tree).
ReceiptLoad load_receipt(const std::filesystem::path& install_dir);

// "反注册 COM {}", "反注册系统输入法", ...
std::string label(const ReceiptEntry& entry);

}  // namespace kavelune::uninstall
