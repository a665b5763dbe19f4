#include "kavelune/quick/quick_list.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace kavelune::quick {
namespace {

bool mentions(const store::QuickFormatRecord& record, const std::string& id) {
  return std::any_of(record.moved.begin(), record.moved.end(), [&](const auto& m) { return m.id == id; }) ||
         std::find(record.disabled.begin(), record.disabled.end(), id) != record.disabled.end();
}

bool is_disabled(const store::QuickFormatRecord& record, const std::string& id) {
  return std::find(record.disabled.begin(), record.disabled.end(), id) != record.disabled.end();
}

}  // namespace

std::vector<QuickListEntry> quick_list(const QuickFormatTable& table, const QuickAdjustments& adjustments,
                                       uint32_t decimal_places, QuickListDate today,
                                       const QuickExpressionEvaluator& evaluator) {
  const QuickAdjustments none;
  std::map<std::string, std::string, std::less<>> samples;
  const auto sample = [&](QuickQueryMode mode, const std::string& text) {
    for (auto& [id, rendered] : quick_input_query({mode, text, decimal_places, today.year}, table, none, evaluator)) {
      samples.emplace(std::move(id), std::move(rendered));
    }
  };
  sample(QuickQueryMode::Date, fmt::format("{}.{}.{}", today.year, today.month, today.day));
  sample(QuickQueryMode::Date, fmt::format("{}.{}", today.month, today.day));
  sample(QuickQueryMode::Date, fmt::format("{}.{}", today.year, today.month));
  sample(QuickQueryMode::Number, "1234.5");
  sample(QuickQueryMode::Calc, "1+2*3");

  std::vector<QuickListEntry> out;
  for (QuickKind kind : kQuickKinds) {
    const auto found = adjustments.find(quick_kind_name(kind));
    const store::QuickFormatRecord record = found == adjustments.end() ? store::QuickFormatRecord{} : found->second;
    struct Shown {
      const QuickFormat* format;
      bool enabled;
    };
    std::vector<Shown> shown;
    for (const QuickFormat* f : formats_of_kind(table, kind, record)) shown.push_back({f, true});

    // Each run of switched-off formats in the full order is shown after the enabled format
    // before it (its anchor), where it would stand if switched on again.
    store::QuickFormatRecord moves_only = record;
    moves_only.disabled.clear();
    struct Group {
      std::optional<std::string> anchor;
      std::vector<const QuickFormat*> formats;
    };
    std::vector<Group> groups;
    std::optional<std::string> anchor;
    bool in_run = false;
    for (const QuickFormat* f : formats_of_kind(table, kind, moves_only)) {
      if (!is_disabled(record, f->id)) {
        anchor = f->id;
        in_run = false;
      } else if (in_run) {
        groups.back().formats.push_back(f);
      } else {
        groups.push_back({anchor, {f}});
        in_run = true;
      }
    }
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
      size_t at = 0;
      if (group->anchor) {
        const auto it = std::find_if(shown.begin(), shown.end(),
                                     [&](const Shown& s) { return s.format->id == *group->anchor; });
        at = it == shown.end() ? shown.size() : static_cast<size_t>(it - shown.begin()) + 1;
      }
      for (size_t i = 0; i < group->formats.size(); ++i) {
        shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(at + i), Shown{group->formats[i], false});
      }
    }

    uint64_t enabled_index = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      const QuickFormat& f = *shown[i].format;
      QuickListEntry entry;
      entry.adjusted = !shown[i].enabled || mentions(record, f.id);
      entry.display_pos = i + 1;
      entry.enabled = shown[i].enabled;
      entry.id = f.id;
      entry.kind = kind;
      if (shown[i].enabled) entry.move_index = enabled_index++;
      if (const auto it = samples.find(f.id); it != samples.end()) entry.sample = it->second;
      entry.text = f.template_text;
      out.push_back(std::move(entry));
    }
  }
  return out;
}

std::string quick_list_json(const std::vector<QuickListEntry>& entries) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const QuickListEntry& e : entries) {
    nlohmann::ordered_json o;
    o["adjusted"] = e.adjusted;
    o["displayPos"] = e.display_pos;
    o["enabled"] = e.enabled;
    o["id"] = e.id;
    o["kind"] = std::string(quick_kind_name(e.kind));
    o["moveIndex"] = e.move_index ? nlohmann::ordered_json(*e.move_index) : nlohmann::ordered_json(nullptr);
    o["sample"] = e.sample;
    o["text"] = e.text;
    array.push_back(std::move(o));
  }
  return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kavelune::quick
