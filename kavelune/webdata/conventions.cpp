#include "kavelune/webdata/conventions.h"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/code_charset.h"
#include "kavelune/config/toml_json.h"
#include "kavelune/rpc/params.h"
#include "kavelune/scheme/schema_load.h"
#include "kavelune/scheme/schema_queries.h"
#include "kavelune/store/qdict.h"
#include "kavelune/store/word_record.h"

namespace kavelune::webdata {
namespace {

using nlohmann::json;

struct PunctKeyName {
  std::string_view name;
  char character;
};
constexpr PunctKeyName kPunctKeys[] = {{"backtick", '`'}, {"semicolon", ';'}, {"quote", '\''}, {"comma", ','},
                                   {"period", '.'},   {"slash", '/'},     {"lbracket", '['}, {"rbracket", ']'},
                                   {"backslash", '\\'}, {"minus", '-'},   {"equal", '='}};

std::optional<std::string_view> non_empty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

Error missing_param_error(std::string_view name) { return Error{fmt::format("缺少参数 {}", name)}; }
Error schema_not_found_error(std::string_view id) { return Error{fmt::format("方案不存在: {}", id)}; }

Result<std::string> read_required_string(const json& params, std::string_view name) {
  if (const std::string* text = rpc::find_string_param(params, name)) return *text;
  return std::unexpected(missing_param_error(name));
}

SortSpec read_sort_spec(const json& params, std::span<const std::string_view> allowed) {
  const std::string* field = rpc::find_string_param(params, "sortBy");
  if (!field || std::find(allowed.begin(), allowed.end(), *field) == allowed.end()) return {};
  const std::string* order = rpc::find_string_param(params, "sortOrder");
  return {*field, order && *order == "desc"};
}

std::optional<UserDataSection> user_data_section_of(std::string_view name) {
  if (name == "words" || name == "userWords" || name == "user_words") return UserDataSection::UserWords;
  if (name == "tempWords" || name == "temp_words") return UserDataSection::TempWords;
  if (name == "freq") return UserDataSection::Freq;
  if (name == "shadow") return UserDataSection::Shadow;
  return std::nullopt;
}

std::optional<std::vector<UserDataSection>> read_sections_param(const json& params) {
  const json* list = rpc::find_array_param(params, "sections");
  if (!list) return std::nullopt;
  std::vector<UserDataSection> out;
  for (const json& item : *list) {
    if (!item.is_string()) continue;
    if (auto section = user_data_section_of(item.get_ref<const std::string&>())) out.push_back(*section);
  }
  return out;
}

json user_word_item(std::string_view code, uint64_t syllable_mask, std::string_view text, int32_t weight) {
  return json{{"code", store::join_syllable_code(code, syllable_mask)},
              {"enabled", true},
              {"text", store::escape_field(text)},
              {"weight", weight}};
}

Result<std::string> read_schema_id(const json& params) {
  auto id = read_required_string(params, "id");
  if (!id) return id;
  if (!scheme::is_plain_schema_id(*id)) return std::unexpected(schema_not_found_error(*id));
  return id;
}

std::string_view schema_engine_label(const scheme::Schema& schema) {
  const std::string& kind = schema.engine.type;
  if (kind.size() == 5 && equals_ignoring_ascii_case(kind, "mixed")) return "mixed";
  if (kind.size() == 7 && equals_ignoring_ascii_case(kind, "english")) return "english";
  return scheme::is_pinyin_schema(schema) ? "pinyin" : "codetable";
}

json strip_computed_config_keys(const json& value) {
  json copy = value;
  if (copy.is_object()) {
    copy.erase("effectiveCodetable");
    copy.erase("leadingCodeKeys");
  }
  return copy;
}

bool json_values_equal(const json& a, const json& b) {
  // The scheme's own form holds signed integers, and the same numbers read back from a client
  // are unsigned: integers compare by value (nlohmann's own comparison casts -1 to 2^64-1).
  if (a.is_number_integer() && b.is_number_integer() && a.is_number_unsigned() != b.is_number_unsigned()) {
    const json& s = a.is_number_unsigned() ? b : a;
    const json& u = a.is_number_unsigned() ? a : b;
    return s.get<int64_t>() >= 0 && static_cast<uint64_t>(s.get<int64_t>()) == u.get<uint64_t>();
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case json::value_t::array:
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!json_values_equal(a[i], b[i])) return false;
      }
      return true;
    case json::value_t::object:
      if (a.size() != b.size()) return false;
      for (const auto& [key, member] : a.items()) {
        auto other = b.find(key);
        if (other == b.end() || !json_values_equal(member, *other)) return false;
      }
      return true;
    default: return a == b;
  }
}

std::optional<json> config_json_diff(const json& baseline, const json& edited) {
  if (baseline.is_object() && edited.is_object()) {
    json out = json::object();
    for (const auto& [key, member] : edited.items()) {
      auto base = baseline.find(key);
      if (base == baseline.end()) {
        out[key] = member;
      } else if (auto inner = config_json_diff(*base, member)) {
        out[key] = std::move(*inner);
      }
    }
    if (out.empty()) return std::nullopt;
    return out;
  }
  if (json_values_equal(baseline, edited)) return std::nullopt;
  return edited;
}

config::TomlValue scheme_json_to_toml(const json& value) {
  if (value.is_null()) return config::TomlValue(std::make_unique<toml::value<std::string>>(std::string()));
  auto node = config::json_to_toml_node(value, {.leave_out_nulls = true});
  // Only a value nested past the converter's depth fails: an empty table then.
  return config::TomlValue(node ? std::move(*node) : nullptr);
}

std::pair<uint32_t, std::string_view> layout_order_key(std::string_view id) {
  static constexpr std::string_view kKnown[] = {"xiaohe", "ziranma", "sogou", "mspy", "abc", "ziguang"};
  for (uint32_t rank = 0; rank < std::size(kKnown); ++rank) {
    if (id == kKnown[rank]) return {rank, id};
  }
  return {static_cast<uint32_t>(std::size(kKnown)), id};
}

std::vector<std::string> leading_code_keys(const scheme::Schema& schema, std::string_view id) {
  const auto& table = schema.engine.codetable;
  const config::CodeCharset charset = config::CodeCharset::resolve(
      non_empty(table.input_chars), non_empty(table.leading_chars), fmt::format("schema {}", id));
  std::vector<std::string> names;
  for (const PunctKeyName& key : kPunctKeys) {
    if (charset.leading[static_cast<unsigned char>(key.character)]) names.emplace_back(key.name);
  }
  return names;
}

}  // namespace kavelune::webdata
