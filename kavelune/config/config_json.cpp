/*
 * Turns configuration records into JSON by walking their field tables, and looks values up in such
 * a tree by dotted key. The public writers hand their record to record_json, which goes through
 * the descriptor's fields in turn; fields that are records themselves lead back into it, so the
 * nesting follows the descriptors. Values kept from TOML take a second recursive path through
 * kept_value_to_json. Both paths share float_json, so a float is treated alike wherever it sits.
 */
#include "kavelune/config/config_json.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "kavelune/config/config_fields.h"

namespace kavelune::config {
namespace {

using nlohmann::json;

// Puts null into the tree itself: nlohmann would print a NaN as null anyway, but the node would
// still count as a number and is_null would be false.
json float_json(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

json string_array(const std::vector<std::string>& list) {
  // Starts as an array so that an empty list gives []; a default-constructed json would stay null.
  json out = json::array();
  for (const std::string& s : list) out.push_back(s);
  return out;
}

json record_json(const RecordDesc& desc, void* record);

// Writes at most one key into out. The target type picks the branch at compile time, and the
// static_assert in the last branch stops the build when a type is added to the variant without a
// form here.
void add_field_config_json(const FieldDesc& field, void* record, json& out) {
  const std::string key(field.key);
  std::visit(
      [&](auto target) {
        using T = decltype(target);
        if constexpr (std::is_same_v<T, bool*> || std::is_same_v<T, std::string*> ||
                      std::is_same_v<T, uint64_t*>) {
          out[key] = *target;
        } else if constexpr (std::is_same_v<T, uint32_t*>) {
          out[key] = static_cast<uint64_t>(*target);
        } else if constexpr (std::is_same_v<T, int32_t*>) {
          out[key] = static_cast<int64_t>(*target);
        } else if constexpr (std::is_same_v<T, float*> || std::is_same_v<T, double*>) {
          // The float is widened before printing, so 0.6f appears as 0.6000000238418579, while
          // 1.5f, exact in binary, stays 1.5.
          out[key] = float_json(static_cast<double>(*target));
        } else if constexpr (std::is_same_v<T, StringList*>) {
          out[key] = string_array(*target);
        } else if constexpr (std::is_same_v<T, std::optional<std::string>*>) {
          // An unset optional leaves its key out, not null; a set one is written even when its
          // text is empty.
          if (*target) out[key] = **target;
        } else if constexpr (std::is_same_v<T, EnumRef>) {
          const std::size_t tag = *target.tag;
          // The bounds check keeps a tag past the end of names from indexing outside the list.
          out[key] = std::string(tag < target.names.size() ? target.names[tag] : "");
        } else if constexpr (std::is_same_v<T, RecordRef>) {
          out[key] = record_json(*target.desc, target.record);
        } else if constexpr (std::is_same_v<T, RecordListRef>) {
          json array = json::array();
          // The element type is unknown here, so the list is reached only through ops, and desc
          // tells how to read its elements.
          const std::size_t n = target.ops->size(target.list);
          for (std::size_t i = 0; i < n; ++i) {
            array.push_back(record_json(*target.desc, target.ops->at(target.list, i)));
          }
          out[key] = std::move(array);
        } else if constexpr (std::is_same_v<T, StringMap*>) {
          json object = json::object();
          for (const auto& [k, v] : *target) object[k] = v;
          out[key] = std::move(object);
        } else if constexpr (std::is_same_v<T, StringListMap*>) {
          json object = json::object();
          for (const auto& [k, v] : *target) object[k] = string_array(v);
          out[key] = std::move(object);
        } else {
          static_assert(std::is_same_v<T, std::vector<KeptValue>*>);
          // Returns before the key is touched, since out[key] alone would already create it.
          // Without the flag an empty list is written as [].
          if (target->empty() && field.omit_when_empty) return;
          json array = json::array();
          for (const KeptValue& v : *target) array.push_back(kept_value_to_json(v));
          out[key] = std::move(array);
        }
      },
      field.ref(record));
}

json record_json(const RecordDesc& desc, void* record) {
  json out = json::object();
  for (const FieldDesc& field : desc.fields) add_field_config_json(field, record, out);
  return out;
}

template <typename R>
json record_json(const R& record) {
  // The writers only read the record; the field table hands out mutable references.
  return record_json(record_desc<R>(), const_cast<R*>(&record));
}

}  // namespace

json kept_value_to_json(const KeptValue& value) {
  return std::visit(
      [](const auto& v) -> json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, double>) {
          return float_json(v);
        } else if constexpr (std::is_same_v<T, KeptDateTime>) {
          // The nested braces make an object with one member: nlohmann reads a list of pairs that
          // start with a string as an object, not as an array.
          return json{{"$__toml_private_datetime", datetime_text(v)}};
        } else if constexpr (std::is_same_v<T, KeptValue::Array>) {
          json out = json::array();
          for (const KeptValue& element : v) out.push_back(kept_value_to_json(element));
          return out;
        } else if constexpr (std::is_same_v<T, KeptValue::Table>) {
          json out = json::object();
          // The file's key order ends here, as the JSON object sorts: { b = 1, a = nan } becomes
          // {"a":null,"b":1}.
          for (const auto& [k, element] : v) out[k] = kept_value_to_json(element);
          return out;
        } else {
          return json(v);
        }
      },
      value.value);
}

Result<json> serialize_config_json_rpc(const Config& config) { return record_json(config); }

Result<json> serialize_codetable_global_json(const CodetableGlobal& codetable) {
  return record_json(codetable);
}

// The object must be a JSON object or null: operator[] turns null into an object and throws on
// other types. A second call replaces the name set by the first.
Result<void> serialize_candidate_layout_field(json& object, CandidateLayout layout) {
  object["candidate_layout"] = std::string(enum_name(layout));
  return {};
}

Result<void> serialize_grammar_field(json& object, const PinyinGrammar& grammar) {
  object["grammar"] = record_json(grammar);
  return {};
}

// Takes one segment per turn. For "ui.candidate" the first turn finds the dot at 2 and takes "ui";
// the second starts at 3, finds no dot, takes "candidate" and leaves the loop.
Result<json> find_config_json_value(const json& root, std::string_view key) {
  const json* current = &root;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = key.find('.', start);
    const std::string segment(key.substr(start, dot == std::string_view::npos ? key.npos : dot - start));
    // Arrays end the walk as well, so "schema.mix_modes.0" fails at "0": list elements have no
    // dotted key.
    if (!current->is_object()) return fail("配置缺少键 {}", key);
    const auto found = current->find(segment);
    if (found == current->end()) return fail("配置缺少键 {}", key);
    current = &*found;
    if (dot == std::string_view::npos) break;
    // After a trailing dot, start equals the key's length, which substr still accepts and answers
    // with an empty segment; the lookup then fails in the ordinary way.
    start = dot + 1;
  }
  return *current;
}

}  // namespace kavelune::config
