// apps/uninstall/toml_map.h: mapping a parsed TOML document onto plain records, with the
// messages of the manifest and the receipt (a value's description, the key path, the place).
// A record is described by base's field table (Record<R> below). Included only by the two
// readers: it pulls in toml++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/field_table.h"
#include "kavelune/base/toml.h"

namespace kavelune::uninstall {

struct MapError {
  std::string description;
  std::optional<toml::source_region> region;
  std::vector<std::string> key_path;
};
using MapResult = std::optional<MapError>;  // none: mapped

MapError map_error_at(const toml::node& node, std::string description);
MapError invalid_type(const toml::node& node, std::string_view expected);

// The whole message: the position layout when the place is known, else the description and
// "in `a.b`".
std::string format_map_error(std::string_view text, const MapError& error);

// Specialised for every record the readers map: `name` for "struct {}" messages, `fields` a
// std::tuple of base Fields in declared order, which is also the order of the array form.
// Positional arrays shorter than a required field fail; records without one take any length.
template <typename R>
struct Record;

template <typename R>
concept IsRecord = requires {
  Record<R>::name;
  Record<R>::fields;
};

// The value readers a field's member type picks; a reader of its own kind (an enum of the
// manifest) is found beside its type.
MapResult map_value(const toml::node& node, std::string& out);
MapResult map_value(const toml::node& node, bool& out);
MapResult map_value(const toml::node& node, int32_t& out);
MapResult map_value(const toml::node& node, std::vector<std::string>& out);
template <IsRecord R>
MapResult map_value(const toml::node& node, R& out);
template <IsRecord R>
MapResult map_value(const toml::node& node, std::optional<R>& out);
template <IsRecord R>
MapResult map_value(const toml::node& node, std::vector<R>& out);

template <typename R, typename F>
MapResult map_field(const toml::node& node, const F& field, R& out) {
  if constexpr (requires { field.read; }) {
    return field.read(node, out.*(field.member));
  } else {
    return map_value(node, out.*(field.member));
  }
}

// The entries of a table in the order they stand in the text.
std::vector<std::pair<std::string, const toml::node*>> entries_in_document_order(const toml::table& table);

template <IsRecord R>
MapResult map_record(const toml::node& node, R& out) {
  constexpr auto& fields = Record<R>::fields;
  constexpr size_t count = field_count(Record<R>::fields);
  MapResult error;
  if (const toml::table* table = node.as_table()) {
    bool seen[count] = {};
    for (const auto& [key, value] : entries_in_document_order(*table)) {
      for_each_field(fields, [&](size_t i, const auto& field) {
        if (error || field.key != key) return;
        seen[i] = true;
        error = map_field(*value, field, out);
      });
      if (error) {
        error->key_path.insert(error->key_path.begin(), key);
        if (!error->region) error->region = value->source();
        return error;
      }
    }
    for_each_field(fields, [&](size_t i, const auto& field) {
      if (!error && !seen[i] && field.required) {
        error = map_error_at(node, fmt::format("missing field `{}`", field.key));
      }
    });
    return error;
  }
  if (const toml::array* array = node.as_array()) {
    for_each_field(fields, [&](size_t i, const auto& field) {
      if (error) return;
      if (i < array->size()) {
        error = map_field(*array->get(i), field, out);
        if (error && !error->region) error->region = array->get(i)->source();
      } else if (field.required) {
        error = map_error_at(
            node, fmt::format("invalid length {}, expected struct {} with {} elements", i, Record<R>::name, count));
      }
    });
    return error;
  }
  if (node.is_date() || node.is_time() || node.is_date_time()) {
    for_each_field(fields, [&](size_t, const auto& field) {
      if (!error && field.required) error = map_error_at(node, fmt::format("missing field `{}`", field.key));
    });
    return error;
  }
  return invalid_type(node, fmt::format("struct {}", Record<R>::name));
}

template <IsRecord R>
MapResult map_value(const toml::node& node, R& out) {
  return map_record(node, out);
}

template <IsRecord R>
MapResult map_value(const toml::node& node, std::optional<R>& out) {
  R record{};
  if (MapResult error = map_record(node, record)) return error;
  out = std::move(record);
  return std::nullopt;
}

template <IsRecord R>
MapResult map_value(const toml::node& node, std::vector<R>& out) {
  const toml::array* array = node.as_array();
  if (!array) return invalid_type(node, "a sequence");
  for (const toml::node& element : *array) {
    if (!element.is_table() && !element.is_array()) {
      return invalid_type(element, fmt::format("struct {}", Record<R>::name));
    }
    R record{};
    if (MapResult error = map_record(element, record)) return error;
    out.push_back(std::move(record));
  }
  return std::nullopt;
}

}  // namespace kavelune::uninstall
