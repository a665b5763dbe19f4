// kavelune/quick/quick_list.h: every quick-input format with its place, state and a sample, as
// the settings program lists them (`quick.list`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/quick/format_table.h"
#include "kavelune/quick/query.h"

namespace kavelune::quick {

struct QuickListEntry {
  bool adjusted = false;
  uint64_t display_pos = 0;               // from 1 within the kind, switched-off formats included
  bool enabled = true;
  std::string id;
  QuickKind kind = QuickKind::date;
  std::optional<uint64_t> move_index;     // from 0 among the kind's enabled formats
  std::string sample;
  std::string text;

  friend bool operator==(const QuickListEntry&, const QuickListEntry&) = default;
};

struct QuickListDate {
  int32_t year = 0;
  int month = 1;
  int day = 1;
};

// Kinds in code order; a switched-off format stands right after the enabled one before it.
std::vector<QuickListEntry> quick_list(const QuickFormatTable& table, const QuickAdjustments& adjustments,
                                       uint32_t decimal_places, QuickListDate today,
                                       const QuickExpressionEvaluator& evaluator);

// The JSON array of the settings method, members of each object in name order.
std::string quick_list_json(const std::vector<QuickListEntry>& entries);

}  // namespace kavelune::quick
