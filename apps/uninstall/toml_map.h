// apps/uninstall/toml_map.h: mapping a parsed TOML document onto plain records, with the
// messages of the manifest and the receipt (a value's description, the key path, the place).
// Included only by the two readers: it pulls in toml++.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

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

MapResult map_string(const toml::node& node, std::string& out);
MapResult map_bool(const toml::node& node, bool& out);
MapResult map_i32(const toml::node& node, int32_t& out);
MapResult map_string_list(const toml::node& node, std::vector<std::string>& out);

// The whole message: the position layout when the place is known, else the description and
// "in `a.b`".
std::string format_map_error(std::string_view text, const MapError& error);

template <typename R>
struct Field {
  std::string_view name;
  bool required = false;
  std::function<MapResult(const toml::node&, R&)> set;
};

template <typename R>
struct RecordSpec {
  std::string_view type_name;  // "AppInfo"
  std::vector<Field<R>> fields;
  // Positional arrays shorter than a required field fail; records without one take any length.
};

// The entries of a table in the order they stand in the text.
std::vector<std::pair<std::string, const toml::node*>> entries_in_document_order(const toml::table& table);

template <typename R>
MapResult map_record(const toml::node& node, const RecordSpec<R>& spec, R& out) {
  if (const toml::table* table = node.as_table()) {
    std::vector<bool> seen(spec.fields.size(), false);
    for (const auto& [key, value] : entries_in_document_order(*table)) {
      for (size_t i = 0; i < spec.fields.size(); ++i) {
        if (spec.fields[i].name != key) continue;
        seen[i] = true;
        if (MapResult error = spec.fields[i].set(*value, out)) {
          error->key_path.insert(error->key_path.begin(), key);
          if (!error->region) error->region = value->source();
          return error;
        }
      }
    }
    for (size_t i = 0; i < spec.fields.size(); ++i) {
      if (!seen[i] && spec.fields[i].required) {
        return map_error_at(node, fmt::format("missing field `{}`", spec.fields[i].name));
      }
    }
    return std::nullopt;
  }
  if (const toml::array* array = node.as_array()) {
    for (size_t i = 0; i < spec.fields.size(); ++i) {
      if (i < array->size()) {
        if (MapResult error = spec.fields[i].set(*array->get(i), out)) {
          if (!error->region) error->region = array->get(i)->source();
          return error;
        }
      } else if (spec.fields[i].required) {
        return map_error_at(node, fmt::format("invalid length {}, expected struct {} with {} elements", i,
                                              spec.type_name, spec.fields.size()));
      }
    }
    return std::nullopt;
  }
  if (node.is_date() || node.is_time() || node.is_date_time()) {
    for (const Field<R>& field : spec.fields) {
      if (field.required) return map_error_at(node, fmt::format("missing field `{}`", field.name));
    }
    return std::nullopt;
  }
  return invalid_type(node, fmt::format("struct {}", spec.type_name));
}

template <typename R>
MapResult map_record_list(const toml::node& node, const RecordSpec<R>& spec, std::vector<R>& out) {
  const toml::array* array = node.as_array();
  if (!array) return invalid_type(node, "a sequence");
  for (const toml::node& element : *array) {
    if (!element.is_table() && !element.is_array()) {
      return invalid_type(element, fmt::format("struct {}", spec.type_name));
    }
    R record{};
    if (MapResult error = map_record(element, spec, record)) return error;
    out.push_back(std::move(record));
  }
  return std::nullopt;
}

}  // namespace kavelune::uninstall
