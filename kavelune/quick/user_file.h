// kavelune/quick/user_file.h: the quick-input user settings text, which carries the user's moves
// and switched-off formats (and hand-written custom entries) out of the service and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/quick/format_table.h"
#include "kavelune/store/quick_format.h"

namespace kavelune::store {
class Store;
}

namespace kavelune::quick {

struct QuickUserAdjust {
  QuickKind kind = QuickKind::date;
  std::vector<std::pair<std::string, uint64_t>> moves;  // in text order
  std::vector<std::string> disabled;

  friend bool operator==(const QuickUserAdjust&, const QuickUserAdjust&) = default;
};

struct QuickUserFile {
  std::vector<QuickUserAdjust> adjust;  // at most one per kind, in order of first appearance
  std::vector<QuickFormat> custom;      // valid `formats` entries; never stored
  std::vector<std::string> warnings;
};

// The TOML reader's error for text that is not TOML or whose values have the wrong types; bad
// entries are only warnings.
Result<QuickUserFile> parse_quick_user_file(std::string_view text);

// The store's records (kind name, record) in the store's order; the header alone when none holds
// a change. Records of unknown kinds are left out with a warning.
std::string render_quick_user_file(const std::vector<std::pair<std::string, store::QuickFormatRecord>>& records);

struct QuickApplyCounts {
  uint64_t moves = 0;
  uint64_t disabled = 0;

  friend bool operator==(const QuickApplyCounts&, const QuickApplyCounts&) = default;
};

// With `replace` every kind's record is cleared first. Each change is its own transaction; the
// first store error ends the call and what was written stays.
Result<QuickApplyCounts> apply_quick_user_file(store::Store& store, const QuickUserFile& file, bool replace);

// A literal string when the value has no apostrophe and no control character but tab, else a
// basic string with escapes.
std::string toml_quote(std::string_view value);

}  // namespace kavelune::quick
