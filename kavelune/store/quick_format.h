// kavelune/store/quick_format.h: the user's moves and hides of quick-input formats, one record
// per kind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::store {

class Store;

struct QuickFormatMove {
  std::string id;
  uint64_t position = 0;

  friend bool operator==(const QuickFormatMove&, const QuickFormatMove&) = default;
};

struct QuickFormatRecord {
  std::vector<QuickFormatMove> moved;  // newest first, one per id
  std::vector<std::string> disabled;   // in the order hidden

  friend bool operator==(const QuickFormatRecord&, const QuickFormatRecord&) = default;
};

// Compact, both keys always written; fails only on text that is not UTF-8.
Result<std::string> encode_quick_format_record(const QuickFormatRecord& record);
Result<QuickFormatRecord> parse_quick_format_record(std::string_view text);

// Applies a record to a kind's format ids in table order: hidden ones dropped, then the moves
// from the oldest to the newest, each clamped to the end of the list.
std::vector<std::string> order_quick_formats(std::vector<std::string> ids, const QuickFormatRecord& record);

// "date" 0, "month_day" 1, "year_month" 2, "number" 3, "calc" 4; anything else 255.
inline constexpr uint8_t kNoQuickKind = 255;
uint8_t quick_kind_from_name(std::string_view name);
std::string_view quick_kind_name(uint8_t kind);  // empty for kNoQuickKind

// The candidate-window and menu operations on the highlighted format.
enum class QuickFormatOp : uint8_t { MoveTop, MoveUp, MoveDown, Disable, ResetKind };
// `index`: the format's place among the kind's formats as shown.
Result<void> run_quick_format_op(Store& store, std::string_view kind, std::string_view id, uint64_t index,
                                 QuickFormatOp op);

// The single changes of the settings methods.
struct QuickFormatEdit {
  struct Move {
    uint64_t position = 0;
  };
  struct SetEnabled {
    bool enabled = true;
  };
  struct ResetEntry {};
  struct ResetKind {};
  std::variant<Move, SetEnabled, ResetEntry, ResetKind> change;
};

// Checks the kind ("未知的快捷输入类别: "), the store ("无持久化存储"), applies the edit and
// then calls `reload` (the coordinator's refresh of its copy); `reload` is not called on failure.
Result<void> apply_quick_format_op(Store* store, std::string_view kind, std::string_view id,
                                   const QuickFormatEdit& edit, const std::function<void()>& reload);

}  // namespace kavelune::store
