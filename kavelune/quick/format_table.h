// kavelune/quick/format_table.h: the quick-input output formats, built in or from
// system.quick.toml, and a kind's list as the user has arranged it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/quick/quick_value.h"
#include "kavelune/store/quick_format.h"

namespace kavelune::quick {

struct QuickFormat {
  std::string id;
  std::string template_text;
  int32_t order = 0;
  QuickKind kind = QuickKind::date;

  friend bool operator==(const QuickFormat&, const QuickFormat&) = default;
};

using QuickFormatTable = std::vector<QuickFormat>;  // sorted by kind, then order

// One entry of system.quick.toml as written.
struct RawQuickEntry {
  std::string id;
  std::string kind;
  std::string text;
  std::optional<int32_t> position;
};

// The 25 built-in formats, sorted.
QuickFormatTable builtin_quick_formats();

// Stable: formats of equal kind and order keep their order.
void sort_quick_formats(QuickFormatTable& formats);

// The entries of system.quick.toml in file order, or the reader's error.
Result<std::vector<RawQuickEntry>> parse_quick_format_table(std::string_view text);

// The table from the entries of one file: bad entries are skipped with a warning; none when no
// entry was taken. `path` only names the file in the warnings.
std::optional<QuickFormatTable> quick_formats_from_entries(const std::vector<RawQuickEntry>& entries,
                                                           std::string_view path);

// The user's system.quick.toml, else the installation's, else the built-in table; every problem
// is logged and answered with the built-in table.
QuickFormatTable load_quick_format_table(const std::optional<std::filesystem::path>& install_data_dir);
// The same from a file already located (none: neither copy exists).
QuickFormatTable load_quick_format_file(const std::optional<std::filesystem::path>& path);

// A kind's formats as the user sees them: switched-off ones dropped, moves replayed oldest first.
std::vector<const QuickFormat*> formats_of_kind(const QuickFormatTable& table, QuickKind kind,
                                                const store::QuickFormatRecord& record);

}  // namespace kavelune::quick
