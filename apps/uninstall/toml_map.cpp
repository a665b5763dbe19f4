/*
 * Reads single TOML nodes into plain values and turns failures into messages. Each reader returns
 * none on success or an error with a description and, when known, a place; the record templates
 * call these readers field by field and add the key path on the way out. The formatter then builds
 * the final text from what the error carries.
 */
#include "apps/uninstall/toml_map.h"

#include "kavelune/base/found_text.h"
#include "kavelune/base/toml_text.h"

namespace kavelune::uninstall {

namespace {

// The manifest and the receipt present a date-time as the document does, as a table.
constexpr FoundForm kFoundForm{QuoteForm::bytes, FloatForm::general_lowercase_nan, false};

}  // namespace

MapError map_error_at(const toml::node& node, std::string description) {
  MapError error{std::move(description), std::nullopt, {}};
  // A node without a known position leaves the region empty, which lets `map_record` fill in the
  // place of the enclosing value.
  if (node.source().begin) error.region = node.source();
  return error;
}

MapError invalid_type(const toml::node& node, std::string_view expected) {
  return map_error_at(node, invalid_type_message(found_text(node, kFoundForm), expected));
}

MapResult map_value(const toml::node& node, std::string& out) {
  const auto* s = node.as_string();
  if (!s) return invalid_type(node, "a string");
  out = s->get();
  return std::nullopt;
}

MapResult map_value(const toml::node& node, bool& out) {
  const auto* b = node.as_boolean();
  if (!b) return invalid_type(node, "a boolean");
  out = b->get();
  return std::nullopt;
}

MapResult map_value(const toml::node& node, int32_t& out) {
  const auto* i = node.as_integer();
  if (!i) return invalid_type(node, "i32");
  const int64_t value = i->get();
  // TOML integers are 64-bit, so the range is checked before the cast: 2147483647 passes,
  // 2147483648 is reported as invalid.
  if (value < INT32_MIN || value > INT32_MAX) {
    return map_error_at(node, fmt::format("invalid value: integer `{}`, expected i32", value));
  }
  out = static_cast<int32_t>(value);
  return std::nullopt;
}

MapResult map_value(const toml::node& node, std::vector<std::string>& out) {
  const auto* array = node.as_array();
  if (!array) return invalid_type(node, "a sequence");
  // Replaces any default already in the list. If a later element is not a string, the elements
  // read before it remain.
  out.clear();
  for (const toml::node& element : *array) {
    std::string text;
    if (MapResult error = map_value(element, text)) return error;
    out.push_back(std::move(text));
  }
  return std::nullopt;
}

// toml++ iterates a table by sorted key, so the text order is recovered from key positions;
// `map_record` then reports the earliest bad entry in the text. The returned pointers point into
// the table, which must outlive them.
std::vector<std::pair<std::string, const toml::node*>> entries_in_document_order(const toml::table& table) {
  std::vector<std::pair<std::string, const toml::node*>> out;
  std::vector<toml::source_position> at;
  for (const auto& [key, value] : table) {
    out.emplace_back(std::string(key.str()), &value);
    at.push_back(key.source().begin);
  }
  std::vector<size_t> order(out.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return at[a] < at[b]; });
  std::vector<std::pair<std::string, const toml::node*>> sorted;
  for (size_t i : order) sorted.push_back(out[i]);
  return sorted;
}

std::string format_map_error(std::string_view text, const MapError& error) {
  if (error.region && error.region->begin) {
    const toml::source_region& r = *error.region;
    uint32_t span = 1;
    // Columns 5 to 9 on one line give a span of 4; a value running over several lines is marked
    // with 1.
    if (r.end.line == r.begin.line && r.end.column > r.begin.column) span = r.end.column - r.begin.column;
    return toml_error_layout(r.begin.line, r.begin.column, text_line(text, r.begin.line), span, error.description);
  }
  std::string out = error.description;
  if (!error.key_path.empty()) {
    std::string joined;
    // Keys stand outermost first because each level inserts its own at the front: `a`, then `b`,
    // gives `a.b`.
    for (const std::string& key : error.key_path) joined += (joined.empty() ? "" : ".") + key;
    out += fmt::format("\nin `{}`", joined);
  }
  return out;
}

}  // namespace kavelune::uninstall
