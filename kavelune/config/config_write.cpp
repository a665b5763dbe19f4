#include "kavelune/config/config_write.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "kavelune/base/toml.h"

namespace kavelune::config {
namespace {

constexpr uint64_t kLargestTomlIntegerConfigWrite = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// A NaN is written without its sign.
double unsigned_nan(double value) { return std::isnan(value) ? std::fabs(value) : value; }

toml::array string_array_config_write(const std::vector<std::string>& list) {
  toml::array out;
  for (const std::string& s : list) out.push_back(s);
  return out;
}

toml::array kept_array(const KeptValue::Array& array);
toml::table kept_table_config_write(const KeptValue::Table& table);

// Hands the TOML form of a kept value to `put`, which inserts it into a table or an array.
template <typename Put>
void emit_kept(const KeptValue& value, Put&& put) {
  if (const auto* dt = std::get_if<KeptDateTime>(&value.value)) {
    toml::date date{};
    toml::time time{};
    if (dt->date) date = {dt->date->year, dt->date->month, dt->date->day};
    if (dt->time) time = {dt->time->hour, dt->time->minute, dt->time->second, dt->time->nanosecond};
    if (dt->date && dt->time) {
      toml::date_time both{date, time};
      if (dt->offset_minutes) both.offset = toml::time_offset{0, *dt->offset_minutes};
      put(both);
    } else if (dt->date) {
      put(date);
    } else {
      put(time);
    }
  } else if (const auto* array = std::get_if<KeptValue::Array>(&value.value)) {
    put(kept_array(*array));
  } else if (const auto* table = std::get_if<KeptValue::Table>(&value.value)) {
    put(kept_table_config_write(*table));
  } else if (const auto* s = std::get_if<std::string>(&value.value)) {
    put(*s);
  } else if (const auto* i = std::get_if<int64_t>(&value.value)) {
    put(*i);
  } else if (const auto* f = std::get_if<double>(&value.value)) {
    put(*f);
  } else {
    put(std::get<bool>(value.value));
  }
}

toml::array kept_array(const KeptValue::Array& array) {
  toml::array out;
  for (const KeptValue& element : array) {
    emit_kept(element, [&](auto&& x) { out.push_back(std::forward<decltype(x)>(x)); });
  }
  return out;
}

toml::table kept_table_config_write(const KeptValue::Table& table) {
  toml::table out;
  for (const auto& [key, element] : table) {
    emit_kept(element, [&](auto&& x) { out.insert_or_assign(key, std::forward<decltype(x)>(x)); });
  }
  return out;
}

Result<void> write_field(const FieldDesc& field, void* record, toml::table& out) {
  const std::string key(field.key);
  return std::visit(
      [&](auto target) -> Result<void> {
        using T = decltype(target);
        if constexpr (std::is_same_v<T, bool*> || std::is_same_v<T, std::string*>) {
          out.insert_or_assign(key, *target);
        } else if constexpr (std::is_same_v<T, uint64_t*>) {
          if (*target > kLargestTomlIntegerConfigWrite) return fail("u64 value was too large");
          out.insert_or_assign(key, static_cast<int64_t>(*target));
        } else if constexpr (std::is_same_v<T, uint32_t*> || std::is_same_v<T, int32_t*>) {
          out.insert_or_assign(key, static_cast<int64_t>(*target));
        } else if constexpr (std::is_same_v<T, float*> || std::is_same_v<T, double*>) {
          out.insert_or_assign(key, unsigned_nan(static_cast<double>(*target)));
        } else if constexpr (std::is_same_v<T, StringList*>) {
          out.insert_or_assign(key, string_array_config_write(*target));
        } else if constexpr (std::is_same_v<T, std::optional<std::string>*>) {
          if (*target) out.insert_or_assign(key, **target);
        } else if constexpr (std::is_same_v<T, EnumRef>) {
          const std::size_t tag = *target.tag;
          out.insert_or_assign(key, std::string(tag < target.names.size() ? target.names[tag] : ""));
        } else if constexpr (std::is_same_v<T, RecordRef>) {
          auto table = serialize_record_toml_value(*target.desc, target.record);
          if (!table) return fail(std::move(table.error()));
          out.insert_or_assign(key, std::move(*table));
        } else if constexpr (std::is_same_v<T, RecordListRef>) {
          toml::array array;
          const std::size_t n = target.ops->size(target.list);
          for (std::size_t i = 0; i < n; ++i) {
            auto table = serialize_record_toml_value(*target.desc, target.ops->at(target.list, i));
            if (!table) return fail(std::move(table.error()));
            array.push_back(std::move(*table));
          }
          out.insert_or_assign(key, std::move(array));
        } else if constexpr (std::is_same_v<T, StringMap*>) {
          toml::table table;
          for (const auto& [k, v] : *target) table.insert_or_assign(k, v);
          out.insert_or_assign(key, std::move(table));
        } else if constexpr (std::is_same_v<T, StringListMap*>) {
          toml::table table;
          for (const auto& [k, v] : *target) table.insert_or_assign(k, string_array_config_write(v));
          out.insert_or_assign(key, std::move(table));
        } else {
          static_assert(std::is_same_v<T, std::vector<KeptValue>*>);
          if (target->empty() && field.omit_when_empty) return {};
          out.insert_or_assign(key, kept_array(*target));
        }
        return {};
      },
      field.ref(record));
}

}  // namespace

Result<toml::table> serialize_record_toml_value(const RecordDesc& desc, const void* record) {
  toml::table out;
  // The writers only read the record; the field table hands out mutable references.
  void* fields_of = const_cast<void*>(record);
  for (const FieldDesc& field : desc.fields) {
    if (auto written = write_field(field, fields_of, out); !written) {
      return std::unexpected(std::move(written.error()));
    }
  }
  return out;
}

Result<toml::table> serialize_config_toml_value(const Config& config) {
  return serialize_record_toml_value(record_desc<Config>(), &config);
}

}  // namespace kavelune::config
