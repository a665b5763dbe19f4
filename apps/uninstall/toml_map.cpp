#include "apps/uninstall/toml_map.h"

#include "apps/uninstall/manifest.h"
#include "kavelune/base/debug_quote.h"

namespace kavelune::uninstall {

std::string describe_value(const toml::node& node) {
  if (const auto* s = node.as_string()) return "string " + debug_quoted(s->get());
  if (const auto* i = node.as_integer()) return fmt::format("integer `{}`", i->get());
  if (const auto* f = node.as_floating_point()) {
    std::string text = fmt::format("{}", f->get());
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return fmt::format("floating point `{}`", text);
  }
  if (const auto* b = node.as_boolean()) return fmt::format("boolean `{}`", b->get());
  if (node.is_array()) return "sequence";
  return "map";
}

MapError map_error_at(const toml::node& node, std::string description) {
  MapError error{std::move(description), std::nullopt, {}};
  if (node.source().begin) error.region = node.source();
  return error;
}

MapError invalid_type(const toml::node& node, std::string_view expected) {
  return map_error_at(node, fmt::format("invalid type: {}, expected {}", describe_value(node), expected));
}

MapResult map_string(const toml::node& node, std::string& out) {
  const auto* s = node.as_string();
  if (!s) return invalid_type(node, "a string");
  out = s->get();
  return std::nullopt;
}

MapResult map_bool(const toml::node& node, bool& out) {
  const auto* b = node.as_boolean();
  if (!b) return invalid_type(node, "a boolean");
  out = b->get();
  return std::nullopt;
}

MapResult map_i32(const toml::node& node, int32_t& out) {
  const auto* i = node.as_integer();
  if (!i) return invalid_type(node, "i32");
  const int64_t value = i->get();
  if (value < INT32_MIN || value > INT32_MAX) {
    return map_error_at(node, fmt::format("invalid value: integer `{}`, expected i32", value));
  }
  out = static_cast<int32_t>(value);
  return std::nullopt;
}

MapResult map_string_list(const toml::node& node, std::vector<std::string>& out) {
  const auto* array = node.as_array();
  if (!array) return invalid_type(node, "a sequence");
  out.clear();
  for (const toml::node& element : *array) {
    std::string text;
    if (MapResult error = map_string(element, text)) return error;
    out.push_back(std::move(text));
  }
  return std::nullopt;
}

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
    if (r.end.line == r.begin.line && r.end.column > r.begin.column) span = r.end.column - r.begin.column;
    return toml_error_layout(text, r.begin.line, r.begin.column, span, error.description);
  }
  std::string out = error.description;
  if (!error.key_path.empty()) {
    std::string joined;
    for (const std::string& key : error.key_path) joined += (joined.empty() ? "" : ".") + key;
    out += fmt::format("\nin `{}`", joined);
  }
  return out;
}

std::string toml_error_layout(std::string_view text, uint32_t line, uint32_t column, uint32_t span,
                              std::string_view description) {
  std::string_view source_line;
  size_t start = 0;
  for (uint32_t n = 1; n < line && start != std::string_view::npos; ++n) {
    start = text.find('\n', start);
    if (start != std::string_view::npos) ++start;
  }
  if (start != std::string_view::npos && start <= text.size()) {
    source_line = text.substr(start);
    source_line = source_line.substr(0, source_line.find('\n'));
    if (source_line.ends_with('\r')) source_line.remove_suffix(1);
  }
  const std::string number = std::to_string(line);
  const std::string gutter(number.size() + 1, ' ');
  return fmt::format("TOML parse error at line {}, column {}\n{}|\n{} | {}\n{}|{}{}\n{}\n", line, column, gutter,
                     number, source_line, gutter, std::string(column, ' '), std::string(std::max(span, 1u), '^'),
                     description);
}

}  // namespace kavelune::uninstall
