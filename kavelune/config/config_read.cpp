#include "kavelune/config/config_read.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include "kavelune/base/toml.h"

#include "kavelune/base/found_text.h"
#include "kavelune/base/toml_text.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_fields_p.h"

namespace kavelune::config {

std::string ConfigReadError::to_string() const {
  std::string out = message;
  out += '\n';
  if (!key_path.empty()) out += fmt::format("in `{}`\n", fmt::join(key_path, "."));
  return out;
}

namespace {

std::unexpected<ConfigReadError> read_error(std::string message) {
  return std::unexpected(ConfigReadError{std::move(message), {}});
}

KeptDateTime kept_datetime(const toml::node& node) {
  KeptDateTime out;
  auto set_date = [&](const toml::date& d) { out.date = KeptDate{d.year, d.month, d.day}; };
  auto set_time = [&](const toml::time& t) {
    out.time = KeptTime{t.hour, t.minute, t.second, t.nanosecond};
  };
  if (const auto* d = node.as_date()) set_date(d->get());
  if (const auto* t = node.as_time()) set_time(t->get());
  if (const auto* dt = node.as_date_time()) {
    set_date(dt->get().date);
    set_time(dt->get().time);
    if (dt->get().offset) out.offset_minutes = dt->get().offset->minutes;
  }
  return out;
}

bool is_datetime(const toml::node& node) {
  return node.is_date() || node.is_time() || node.is_date_time();
}

// The configuration quotes texts character by character and writes floats without an exponent.
constexpr FoundForm kFoundForm{QuoteForm::chars, FloatForm::fixed, true};

std::unexpected<ConfigReadError> invalid_type(const toml::node& node, std::string_view expected) {
  return read_error(invalid_type_message(found_text(node, kFoundForm), expected));
}

std::unexpected<ConfigReadError> invalid_integer(int64_t value, std::string_view expected) {
  return read_error(fmt::format("invalid value: integer `{}`, expected {}", value, expected));
}

template <typename T>
ReadResult<T> read_integer(const toml::node& node, std::string_view expected) {
  const auto* i = node.as_integer();
  if (i == nullptr) return invalid_type(node, expected);
  const int64_t v = i->get();
  if constexpr (std::is_same_v<T, uint64_t>) {
    if (v < 0) return invalid_integer(v, expected);
  } else {
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
      return invalid_integer(v, expected);
    }
  }
  return static_cast<T>(v);
}

// The nearest single-precision value; the conversion itself is undefined past the range.
float nearest_float(double value) {
  constexpr double kRoundsToInfinity = 0x1.ffffffp127;  // FLT_MAX plus half a step
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
    return std::copysign(std::fabs(value) >= kRoundsToInfinity ? HUGE_VALF : FLT_MAX, value);
  }
  return static_cast<float>(value);
}

std::string expected_names(std::span<const std::string_view> names) {
  auto quoted = [](std::string_view n) { return fmt::format("`{}`", n); };
  if (names.size() == 1) return quoted(names[0]);
  if (names.size() == 2) return fmt::format("{} or {}", quoted(names[0]), quoted(names[1]));
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(names[i]);
  }
  return out;
}

ReadResult<uint8_t> variant_by_name(std::string_view text, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<uint8_t>(i);
  }
  return read_error(fmt::format("unknown variant `{}`, expected {}", text, expected_names(names)));
}

std::string_view kind_word(const toml::node& node) {
  if (node.is_string()) return "string";
  if (node.is_integer()) return "integer";
  if (node.is_floating_point()) return "float";
  if (node.is_boolean()) return "boolean";
  if (node.is_array()) return "array";
  if (node.is_table()) return "table";
  return "datetime";
}

ReadResult<uint8_t> read_enum(const toml::node& node, std::span<const std::string_view> names) {
  if (const auto* s = node.as_string()) return variant_by_name(s->get(), names);
  if (const auto* t = node.as_table()) {
    if (t->empty()) return read_error("wanted exactly 1 element, found 0 elements");
    if (t->size() > 1) return read_error("wanted exactly 1 element, more than 1 element");
    // The iterator holds the entry it hands out, so it must outlive the entry's use.
    const auto first = t->begin();
    const toml::key& key = first->first;
    const toml::node& value = first->second;
    auto tag = variant_by_name(key.str(), names);
    if (!tag) return tag;
    if (const auto* a = value.as_array()) {
      if (!a->empty()) return read_error("expected empty array");
    } else if (const auto* inner = value.as_table()) {
      if (!inner->empty()) return read_error("expected empty table");
    } else {
      return read_error(fmt::format("expected table, found {}", kind_word(value)));
    }
    return tag;
  }
  return read_error("invalid type: unit variant, expected string only");
}

template <typename E>
ReadResult<E> read_enum_as(const toml::node& node) {
  auto tag = read_enum(node, enum_names<E>());
  if (!tag) return std::unexpected(std::move(tag.error()));
  return static_cast<E>(*tag);
}

ReadResult<void> read_record_list(const toml::node& node, const RecordListRef& ref) {
  const auto* array = node.as_array();
  if (array == nullptr) return invalid_type(node, "a sequence");
  ref.ops->clear(ref.list);
  for (const toml::node& element : *array) {
    // An element's position is not part of the key path.
    if (auto read = read_config_record(element, *ref.desc, ref.ops->append(ref.list)); !read) {
      return read;
    }
  }
  return {};
}

template <typename T>
ReadResult<void> store(ReadResult<T> value, T* target) {
  if (!value) return std::unexpected(std::move(value.error()));
  *target = std::move(*value);
  return {};
}

ReadResult<void> read_field_value(const toml::node& node, const FieldDesc& field, void* record) {
  return std::visit(
      [&](auto target) -> ReadResult<void> {
        using T = decltype(target);
        if constexpr (std::is_same_v<T, bool*>) {
          return store(read_config_bool(node), target);
        } else if constexpr (std::is_same_v<T, uint64_t*>) {
          return store(field.kind == FieldKind::u64 ? read_config_u64(node) : read_config_usize(node),
                       target);
        } else if constexpr (std::is_same_v<T, uint32_t*>) {
          return store(read_config_u32(node), target);
        } else if constexpr (std::is_same_v<T, int32_t*>) {
          return store(read_config_i32(node), target);
        } else if constexpr (std::is_same_v<T, float*>) {
          return store(read_config_f32(node), target);
        } else if constexpr (std::is_same_v<T, double*>) {
          return store(read_config_f64(node), target);
        } else if constexpr (std::is_same_v<T, std::string*>) {
          return store(read_config_string(node), target);
        } else if constexpr (std::is_same_v<T, StringList*>) {
          return store(read_config_string_list(node), target);
        } else if constexpr (std::is_same_v<T, std::optional<std::string>*>) {
          auto text = read_config_string(node);
          if (!text) return std::unexpected(std::move(text.error()));
          *target = std::move(*text);
          return {};
        } else if constexpr (std::is_same_v<T, EnumRef>) {
          return store(read_enum(node, target.names), target.tag);
        } else if constexpr (std::is_same_v<T, RecordRef>) {
          return read_config_record(node, *target.desc, target.record);
        } else if constexpr (std::is_same_v<T, RecordListRef>) {
          return read_record_list(node, target);
        } else if constexpr (std::is_same_v<T, StringMap*>) {
          return store(read_config_string_table(node), target);
        } else if constexpr (std::is_same_v<T, StringListMap*>) {
          return store(read_config_punct_mappings(node), target);
        } else {
          static_assert(std::is_same_v<T, std::vector<KeptValue>*>);
          return store(deserialize_special_modes(node), target);
        }
      },
      field.ref(record));
}

const FieldDesc* find_field(const RecordDesc& desc, std::string_view key) {
  for (const FieldDesc& f : desc.fields) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

template <typename R>
ReadResult<R> read_section(const toml::node& node) {
  return read_config_record<R>(node);
}

}  // namespace

ReadResult<std::string> read_config_string(const toml::node& node) {
  if (const auto* s = node.as_string()) return s->get();
  if (is_datetime(node)) return datetime_text(kept_datetime(node));
  return invalid_type(node, "a string");
}

ReadResult<bool> read_config_bool(const toml::node& node) {
  if (const auto* b = node.as_boolean()) return b->get();
  return invalid_type(node, "a boolean");
}

ReadResult<uint64_t> read_config_u64(const toml::node& node) { return read_integer<uint64_t>(node, "u64"); }
ReadResult<uint64_t> read_config_usize(const toml::node& node) {
  return read_integer<uint64_t>(node, "usize");
}
ReadResult<uint32_t> read_config_u32(const toml::node& node) { return read_integer<uint32_t>(node, "u32"); }
ReadResult<int32_t> read_config_i32(const toml::node& node) { return read_integer<int32_t>(node, "i32"); }

ReadResult<float> read_config_f32(const toml::node& node) {
  if (const auto* f = node.as_floating_point()) return nearest_float(f->get());
  if (const auto* i = node.as_integer()) return static_cast<float>(i->get());
  return invalid_type(node, "f32");
}

ReadResult<double> read_config_f64(const toml::node& node) {
  if (const auto* f = node.as_floating_point()) return f->get();
  if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
  return invalid_type(node, "f64");
}

ReadResult<std::vector<std::string>> read_config_string_list(const toml::node& node) {
  const auto* array = node.as_array();
  if (array == nullptr) return invalid_type(node, "a sequence");
  std::vector<std::string> out;
  out.reserve(array->size());
  for (const toml::node& element : *array) {
    auto text = read_config_string(element);
    if (!text) return std::unexpected(std::move(text.error()));
    out.push_back(std::move(*text));
  }
  return out;
}

ReadResult<StringMap> read_config_string_table(const toml::node& node) {
  const auto* table = node.as_table();
  if (table == nullptr) return invalid_type(node, "a map");
  StringMap out;
  for (const auto& [key, value] : *table) {
    auto text = next_config_value(key.str(), &value, read_config_string);
    if (!text) return std::unexpected(std::move(text.error()));
    out.insert_or_assign(std::string(key.str()), std::move(*text));
  }
  return out;
}

ReadResult<StringListMap> read_config_punct_mappings(const toml::node& node) {
  const auto* table = node.as_table();
  if (table == nullptr) return invalid_type(node, "a map");
  StringListMap out;
  for (const auto& [key, value] : *table) {
    auto list = next_config_value(key.str(), &value, read_config_string_list);
    if (!list) return std::unexpected(std::move(list.error()));
    out.insert_or_assign(std::string(key.str()), std::move(*list));
  }
  return out;
}

ReadResult<CandidateLayout> read_config_candidate_layout(const toml::node& node) {
  return read_enum_as<CandidateLayout>(node);
}
ReadResult<TopCommitMode> read_config_top_commit_mode(const toml::node& node) {
  return read_enum_as<TopCommitMode>(node);
}
ReadResult<SmartMethod> read_config_smart_method(const toml::node& node) {
  return read_enum_as<SmartMethod>(node);
}
ReadResult<FreeInputMode> read_free_input_mode(const toml::node& node) {
  return read_enum_as<FreeInputMode>(node);
}

ReadResult<void> read_config_record(const toml::node& node, const RecordDesc& desc, void* record) {
  desc.reset(record);
  apply_fallbacks(desc, record);
  if (const auto* table = node.as_table()) {
    for (const auto& [key, value] : *table) {
      const FieldDesc* field = find_field(desc, key.str());
      if (field == nullptr) continue;  // keys that name no field are skipped unread
      auto read = next_config_value(key.str(), &value, [&](const toml::node& n) {
        return read_field_value(n, *field, record);
      });
      if (!read) return read;
    }
    return {};
  }
  if (const auto* array = node.as_array()) {
    if (array->size() > desc.fields.size()) {
      return read_error(fmt::format("invalid length {}, expected fewer elements in array", array->size()));
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
      // By position: no key goes in front of an element's error.
      if (auto read = read_field_value(*array->get(i), desc.fields[i], record); !read) return read;
    }
    return {};
  }
  return invalid_type(node, fmt::format("struct {}", desc.name));
}

ReadResult<Config> deserialize_config(const toml::node& root) { return read_section<Config>(root); }

ReadResult<SchemaConfig> deserialize_schema_config(const toml::node& node) {
  return read_section<SchemaConfig>(node);
}
ReadResult<InputConfig> deserialize_input_config(const toml::node& node) {
  return read_section<InputConfig>(node);
}
ReadResult<KeysConfig> deserialize_keys_config(const toml::node& node) {
  return read_section<KeysConfig>(node);
}
ReadResult<UiConfig> deserialize_ui_config(const toml::node& node) { return read_section<UiConfig>(node); }
ReadResult<StatsConfig> deserialize_stats_config(const toml::node& node) {
  return read_section<StatsConfig>(node);
}
ReadResult<DebugConfig> deserialize_debug_config(const toml::node& node) {
  return read_section<DebugConfig>(node);
}
ReadResult<MobileConfig> deserialize_mobile_config(const toml::node& node) {
  return read_section<MobileConfig>(node);
}

template <typename R>
ReadResult<std::vector<R>> read_list(const toml::node& node) {
  std::vector<R> out;
  const RecordListRef ref{&record_desc<R>(), &out, &fields::list_ops<R>()};
  if (auto read = read_record_list(node, ref); !read) return std::unexpected(std::move(read.error()));
  return out;
}

ReadResult<std::vector<MixModeConfig>> read_mix_modes(const toml::node& node) {
  return read_list<MixModeConfig>(node);
}

ReadResult<std::vector<CommentDictSpec>> deserialize_comment_dict_specs(const toml::node& node) {
  return read_list<CommentDictSpec>(node);
}

ReadResult<std::vector<KeptValue>> deserialize_special_modes(const toml::node& node) {
  const auto* array = node.as_array();
  if (array == nullptr) return invalid_type(node, "a sequence");
  std::vector<KeptValue> out;
  out.reserve(array->size());
  for (const toml::node& element : *array) out.push_back(kept_value_from_toml(element));
  return out;
}

KeptValue kept_value_from_toml(const toml::node& node) {
  if (const auto* s = node.as_string()) return {s->get()};
  if (const auto* i = node.as_integer()) return {i->get()};
  if (const auto* f = node.as_floating_point()) return {f->get()};
  if (const auto* b = node.as_boolean()) return {b->get()};
  if (is_datetime(node)) return {kept_datetime(node)};
  if (const auto* array = node.as_array()) {
    KeptValue::Array out;
    out.reserve(array->size());
    for (const toml::node& element : *array) out.push_back(kept_value_from_toml(element));
    return {std::move(out)};
  }
  const toml::table& table = *node.as_table();
  struct Entry {
    const toml::key* key;
    const toml::node* value;
  };
  std::vector<Entry> entries;
  for (const auto& [key, value] : table) entries.push_back({&key, &value});
  // The tree keeps its tables sorted by key; the source positions give back the file's order.
  auto position = [](const Entry& e) {
    return e.key->source().begin.line != 0 ? e.key->source() : e.value->source();
  };
  const bool positioned = std::ranges::all_of(entries, [&](const Entry& e) {
    return position(e).begin.line != 0 && position(e).path == position(entries.front()).path;
  });
  if (positioned) {
    std::ranges::stable_sort(entries, [&](const Entry& a, const Entry& b) {
      return position(a).begin < position(b).begin;
    });
  }
  KeptValue::Table out;
  out.reserve(entries.size());
  for (const Entry& e : entries) out.emplace_back(std::string(e.key->str()), kept_value_from_toml(*e.value));
  return {std::move(out)};
}

}  // namespace kavelune::config
