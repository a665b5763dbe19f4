#include "kavelune/config/toml_json.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "kavelune/base/toml.h"
#include "kavelune/config/config_json.h"
#include "kavelune/config/config_read.h"

namespace kavelune::config {
namespace {

using nlohmann::json;

// Deeper values would only exhaust the stack; TOML readers refuse them anyway.
constexpr int kMaxJsonDepth = 128;

Result<std::unique_ptr<toml::node>> to_node(const json& value, const JsonToToml& rules, int depth) {
  if (depth > kMaxJsonDepth) return fail("nested deeper than {} levels", kMaxJsonDepth);
  switch (value.type()) {
    case json::value_t::null: return fail("{}", rules.null_error);
    case json::value_t::boolean: return std::make_unique<toml::value<bool>>(value.get<bool>());
    case json::value_t::number_integer: return std::make_unique<toml::value<int64_t>>(value.get<int64_t>());
    case json::value_t::number_unsigned: {
      const uint64_t u = value.get<uint64_t>();
      if (u <= static_cast<uint64_t>(INT64_MAX)) return std::make_unique<toml::value<int64_t>>(static_cast<int64_t>(u));
      if (!rules.big_integers_as_float) return fail("integer {} does not fit in 64 signed bits", u);
      return std::make_unique<toml::value<double>>(static_cast<double>(u));
    }
    case json::value_t::number_float: return std::make_unique<toml::value<double>>(value.get<double>());
    case json::value_t::string: return std::make_unique<toml::value<std::string>>(value.get<std::string>());
    case json::value_t::array: {
      auto array = std::make_unique<toml::array>();
      for (const json& element : value) {
        if (element.is_null() && rules.leave_out_nulls) continue;
        auto converted = to_node(element, rules, depth + 1);
        if (!converted) return converted;
        (*converted)->visit([&](auto& node) { array->push_back(std::move(node)); });
      }
      return array;
    }
    case json::value_t::object: {
      auto table = std::make_unique<toml::table>();
      for (const auto& [key, member] : value.items()) {
        if (member.is_null() && rules.leave_out_nulls) continue;
        auto converted = to_node(member, rules, depth + 1);
        if (!converted) return converted;
        (*converted)->visit([&](auto& node) { table->insert_or_assign(key, std::move(node)); });
      }
      return table;
    }
    default: return fail("binary values have no TOML form");
  }
}

}  // namespace

Result<nlohmann::json> toml_to_json(const toml::node& value) {
  if (const auto* t = value.as_table()) {
    json object = json::object();
    for (const auto& [key, child] : *t) {
      auto converted = toml_to_json(child);
      if (!converted) return converted;
      object[std::string(key.str())] = std::move(*converted);
    }
    return object;
  }
  if (const auto* a = value.as_array()) {
    json array = json::array();
    for (const auto& child : *a) {
      auto converted = toml_to_json(child);
      if (!converted) return converted;
      array.push_back(std::move(*converted));
    }
    return array;
  }
  if (const auto* s = value.as_string()) return json(s->get());
  if (const auto* i = value.as_integer()) return json(i->get());
  if (const auto* f = value.as_floating_point()) return std::isfinite(f->get()) ? json(f->get()) : json();
  if (const auto* b = value.as_boolean()) return json(b->get());
  return kept_value_to_json(kept_value_from_toml(value));  // the date and time kinds
}

Result<std::unique_ptr<toml::node>> json_to_toml_node(const nlohmann::json& value, const JsonToToml& rules) {
  return to_node(value, rules, 0);
}

Result<TomlValue> json_to_toml(const nlohmann::json& value) {
  auto node = to_node(value, {}, 0);
  if (!node) return fail(node.error());
  return TomlValue(std::move(*node));
}

}  // namespace kavelune::config
