#include "kavelune/config/config_document.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/float_text.h"
#include "kavelune/config/config_fields.h"
#include "kavelune/config/toml_text.h"

namespace kavelune::config {
namespace {

// The document tree: tables keep the order in which entries are inserted (field order), plain
// values are rendered to their text as they are inserted.
struct DocTable {
  enum class Kind { value, table, table_array };
  struct Entry {
    std::string key;
    Kind kind;
    std::string value;            // Kind::value
    std::vector<DocTable> tables;  // one for Kind::table, each element for Kind::table_array
  };
  std::vector<Entry> entries;

  void add_value(std::string_view key, std::string text) {
    entries.push_back({std::string(key), Kind::value, std::move(text), {}});
  }
  void add_table(std::string_view key, DocTable table) {
    Entry e{std::string(key), Kind::table, {}, {}};
    e.tables.push_back(std::move(table));
    entries.push_back(std::move(e));
  }
  void add_table_array(std::string_view key, std::vector<DocTable> tables) {
    entries.push_back({std::string(key), Kind::table_array, {}, std::move(tables)});
  }
};

std::string key_text(std::string_view key) {
  const bool bare = !key.empty() && std::ranges::all_of(key, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
  return bare ? std::string(key) : toml_basic_string(key);
}

std::string indent(int depth) { return std::string(static_cast<std::size_t>(depth) * 4, ' '); }

// An array of two or more elements spans several lines, one element per line with a trailing
// comma; a shorter one stays on its line. `items` are rendered for depth + 1.
std::string array_text(const std::vector<std::string>& items, int depth) {
  if (items.size() < 2) return items.empty() ? "[]" : "[" + items.front() + "]";
  std::string out = "[\n";
  for (const std::string& item : items) out += indent(depth + 1) + item + ",\n";
  out += indent(depth) + "]";
  return out;
}

std::string string_array_text(const std::vector<std::string>& list) {
  std::vector<std::string> items;
  items.reserve(list.size());
  for (const std::string& s : list) items.push_back(toml_basic_string(s));
  return array_text(items, 0);
}

std::string kept_text(const KeptValue& value, int depth) {
  return std::visit(
      [&](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return toml_basic_string(v);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return fmt::format("{}", v);
        } else if constexpr (std::is_same_v<T, double>) {
          return float_text(v, FloatForm::toml);
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, KeptDateTime>) {
          return datetime_text(v);
        } else if constexpr (std::is_same_v<T, KeptValue::Array>) {
          std::vector<std::string> items;
          for (const KeptValue& element : v) items.push_back(kept_text(element, depth + 1));
          return array_text(items, depth);
        } else {
          // Within a value, a table stays inline.
          if (v.empty()) return "{}";
          std::string out = "{ ";
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out += ", ";
            out += key_text(v[i].first) + " = " + kept_text(v[i].second, depth);
          }
          return out + " }";
        }
      },
      value.value);
}

bool is_table(const KeptValue& v) { return std::holds_alternative<KeptValue::Table>(v.value); }

bool all_tables(const std::vector<KeptValue>& list) {
  return !list.empty() && std::ranges::all_of(list, is_table);
}

// Outside values, tables become tables of their own and arrays of tables arrays of tables.
DocTable kept_table(const KeptValue::Table& table) {
  DocTable out;
  for (const auto& [key, value] : table) {
    if (const auto* sub = std::get_if<KeptValue::Table>(&value.value)) {
      out.add_table(key, kept_table(*sub));
    } else if (const auto* array = std::get_if<KeptValue::Array>(&value.value);
               array != nullptr && all_tables(*array)) {
      std::vector<DocTable> tables;
      for (const KeptValue& element : *array) tables.push_back(kept_table(std::get<KeptValue::Table>(element.value)));
      out.add_table_array(key, std::move(tables));
    } else {
      out.add_value(key, kept_text(value, 0));
    }
  }
  return out;
}

constexpr uint64_t kLargestTomlInteger = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

Result<DocTable> build_table(const RecordDesc& desc, void* record);

Result<void> add_field(const FieldDesc& field, void* record, DocTable& out) {
  return std::visit(
      [&](auto target) -> Result<void> {
        using T = decltype(target);
        if constexpr (std::is_same_v<T, bool*>) {
          out.add_value(field.key, *target ? "true" : "false");
        } else if constexpr (std::is_same_v<T, uint64_t*>) {
          if (*target > kLargestTomlInteger) return fail("out-of-range value for {} type", "u64");
          out.add_value(field.key, fmt::format("{}", *target));
        } else if constexpr (std::is_same_v<T, uint32_t*> || std::is_same_v<T, int32_t*>) {
          out.add_value(field.key, fmt::format("{}", *target));
        } else if constexpr (std::is_same_v<T, float*> || std::is_same_v<T, double*>) {
          out.add_value(field.key, float_text(static_cast<double>(*target), FloatForm::toml));
        } else if constexpr (std::is_same_v<T, std::string*>) {
          out.add_value(field.key, toml_basic_string(*target));
        } else if constexpr (std::is_same_v<T, StringList*>) {
          out.add_value(field.key, string_array_text(*target));
        } else if constexpr (std::is_same_v<T, std::optional<std::string>*>) {
          if (*target) out.add_value(field.key, toml_basic_string(**target));
        } else if constexpr (std::is_same_v<T, EnumRef>) {
          const std::size_t tag = *target.tag;
          out.add_value(field.key, toml_basic_string(tag < target.names.size() ? target.names[tag] : ""));
        } else if constexpr (std::is_same_v<T, RecordRef>) {
          auto table = build_table(*target.desc, target.record);
          if (!table) return fail(std::move(table.error()));
          out.add_table(field.key, std::move(*table));
        } else if constexpr (std::is_same_v<T, RecordListRef>) {
          const std::size_t n = target.ops->size(target.list);
          if (n == 0) {
            out.add_value(field.key, "[]");
            return {};
          }
          std::vector<DocTable> tables;
          for (std::size_t i = 0; i < n; ++i) {
            auto table = build_table(*target.desc, target.ops->at(target.list, i));
            if (!table) return fail(std::move(table.error()));
            tables.push_back(std::move(*table));
          }
          out.add_table_array(field.key, std::move(tables));
        } else if constexpr (std::is_same_v<T, StringMap*>) {
          DocTable table;
          for (const auto& [k, v] : *target) table.add_value(k, toml_basic_string(v));
          out.add_table(field.key, std::move(table));
        } else if constexpr (std::is_same_v<T, StringListMap*>) {
          DocTable table;
          for (const auto& [k, v] : *target) table.add_value(k, string_array_text(v));
          out.add_table(field.key, std::move(table));
        } else {
          static_assert(std::is_same_v<T, std::vector<KeptValue>*>);
          if (target->empty() && field.omit_when_empty) return {};
          if (all_tables(*target)) {
            std::vector<DocTable> tables;
            for (const KeptValue& v : *target) tables.push_back(kept_table(std::get<KeptValue::Table>(v.value)));
            out.add_table_array(field.key, std::move(tables));
          } else {
            out.add_value(field.key, kept_text(KeptValue{KeptValue::Array(*target)}, 0));
          }
        }
        return {};
      },
      field.ref(record));
}

Result<DocTable> build_table(const RecordDesc& desc, void* record) {
  DocTable out;
  for (const FieldDesc& field : desc.fields) {
    if (auto added = add_field(field, record, out); !added) return std::unexpected(std::move(added.error()));
  }
  return out;
}

// A table's header is written when it holds a plain value, when it is empty, or for each element
// of an array of tables; its plain values come first, then its tables in order.
void write_table(const DocTable& table, const std::string& path, bool array_element, std::string& out) {
  const bool has_plain = std::ranges::any_of(table.entries, [](const DocTable::Entry& e) {
    return e.kind == DocTable::Kind::value;
  });
  if (!path.empty() && (array_element || has_plain || table.entries.empty())) {
    if (!out.empty()) out += '\n';
    out += array_element ? "[[" + path + "]]\n" : "[" + path + "]\n";
  }
  for (const DocTable::Entry& e : table.entries) {
    if (e.kind == DocTable::Kind::value) out += key_text(e.key) + " = " + e.value + "\n";
  }
  for (const DocTable::Entry& e : table.entries) {
    if (e.kind == DocTable::Kind::value) continue;
    const std::string sub_path = path.empty() ? key_text(e.key) : path + "." + key_text(e.key);
    for (const DocTable& sub : e.tables) write_table(sub, sub_path, e.kind == DocTable::Kind::table_array, out);
  }
}

}  // namespace

Result<std::string> serialize_config_document(const Config& config) {
  // The writers only read the record; the field table hands out mutable references.
  auto tree = build_table(record_desc<Config>(), const_cast<Config*>(&config));
  if (!tree) return std::unexpected(std::move(tree.error()));
  std::string out;
  write_table(*tree, "", false, out);
  return out;
}

}  // namespace kavelune::config
