/*
 * Builds the table of quick-input formats and arranges one kind's formats for the user. Loading
 * runs in stages: the file is read, parse_quick_format_table turns its text into raw entries, and
 * quick_formats_from_entries checks and sorts them. A failure in the first two stages rejects the
 * whole file, while the last drops single entries; whenever no table results, the built-in one is
 * returned. A file that yields even one format replaces the built-in table entirely, with no
 * merging. formats_of_kind then works on a finished table and leaves it unchanged.
 */
#include "kavelune/quick/format_table.h"

#include <algorithm>
#include <limits>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/data_dirs.h"
#include "kavelune/quick/template.h"

namespace kavelune::quick {
namespace {

constexpr std::string_view kLog = "kavelune::quick";

struct BuiltinRow {
  const char* id;
  QuickKind kind;
  const char* text;
};

// Row order within a kind matters: builtin_quick_formats numbers the rows from it.
constexpr BuiltinRow kBuiltin[] = {
    {"date.cn", QuickKind::date, "$Y年$M月$D日"},
    {"date.cn_hans", QuickKind::date, "$YC年$MC月$DC日"},
    {"date.iso", QuickKind::date, "$YYYY-$MM-$DD"},
    {"date.basic", QuickKind::date, "$YYYY$MM$DD"},
    {"date.slash", QuickKind::date, "$YYYY/$MM/$DD"},
    {"date.lunar", QuickKind::date, "农历$LMD"},
    {"date.lunar_ganzhi", QuickKind::date, "$LY年$LMD"},
    {"month_day.cn", QuickKind::month_day, "$M月$D日"},
    {"month_day.cn_hans", QuickKind::month_day, "$MC月$DC日"},
    {"month_day.iso", QuickKind::month_day, "$MM-$DD"},
    {"month_day.slash", QuickKind::month_day, "$MM/$DD"},
    {"month_day.lunar", QuickKind::month_day, "农历$LMD"},
    {"month_day.with_year_cn", QuickKind::month_day, "$Y年$M月$D日"},
    {"month_day.with_year_iso", QuickKind::month_day, "$YYYY-$MM-$DD"},
    {"year_month.cn", QuickKind::year_month, "$Y年$M月"},
    {"year_month.cn_hans", QuickKind::year_month, "$YC年$MC月"},
    {"year_month.iso", QuickKind::year_month, "$YYYY-$MM"},
    {"year_month.slash", QuickKind::year_month, "$YYYY/$MM"},
    {"number.amount", QuickKind::number, "$AMT"},
    {"number.cn_lower", QuickKind::number, "$CNL"},
    {"number.cn_upper", QuickKind::number, "$CNU"},
    {"number.digits", QuickKind::number, "$DIG"},
    {"number.thousands", QuickKind::number, "$THOU"},
    {"calc.result", QuickKind::calc, "$RESULT"},
    {"calc.equation", QuickKind::calc, "$EXPR=$RESULT"},
};

// A record is a table or an array of its values in key order.
Result<const toml::node*> member(const toml::node& record, std::string_view key, size_t index,
                                 std::string_view record_name) {
  // A missing field is a null node, not an error, so the caller decides whether it was required.
  // The index serves the array form only: in ['b','date','$Y'] the text is index 2, and position,
  // index 3, is absent.
  if (const toml::table* t = record.as_table()) return t->get(key);
  if (const toml::array* a = record.as_array()) return index < a->size() ? a->get(index) : nullptr;
  return fail("{}: 应为表或数组", record_name);
}

Result<std::string> required_string(const toml::node& record, std::string_view key, size_t index) {
  auto node = member(record, key, index, "RawEntry");
  if (!node) return fail(node.error());
  if (*node == nullptr) return fail("RawEntry: 缺少字段 `{}`", key);
  if (const auto* s = (*node)->as_string()) return s->get();
  return fail("RawEntry.{}: 应为字符串", key);
}

}  // namespace

QuickFormatTable builtin_quick_formats() {
  QuickFormatTable table;
  // Indexed by the enumerator's value, so the kinds must stay within 0 to 4. Each kind counts from
  // 1: date.lunar_ganzhi gets 7 and the next row, month_day.cn, gets 1 again.
  int per_kind[5] = {};
  for (const BuiltinRow& row : kBuiltin) {
    table.push_back({row.id, row.text, ++per_kind[static_cast<size_t>(row.kind)], row.kind});
  }
  sort_quick_formats(table);
  return table;
}

void sort_quick_formats(QuickFormatTable& formats) {
  std::stable_sort(formats.begin(), formats.end(), [](const QuickFormat& a, const QuickFormat& b) {
    // Kinds rank by enumerator value, so reordering the QuickKind enumerators reorders every
    // table.
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.order < b.order;
  });
}

Result<std::vector<RawQuickEntry>> parse_quick_format_table(std::string_view text) {
  toml::table doc;
  try {
    doc = parse_toml_document(text);
  } catch (const toml::parse_error& e) {
    // Turns the parser's exception into a Result, so that callers handle syntax errors and wrong
    // field types the same way.
    return fail("{} (line {}, column {})", e.description(), e.source().begin.line, e.source().begin.column);
  }
  std::vector<RawQuickEntry> out;
  const toml::node* formats = doc.get("formats");
  // A document without "formats" gives an empty list, not an error; the fallback then happens in
  // quick_formats_from_entries. Other top-level keys are ignored.
  if (formats == nullptr) return out;
  const toml::array* list = formats->as_array();
  if (list == nullptr) return fail("RawFile.formats: 应为数组");
  for (const toml::node& entry : *list) {
    RawQuickEntry raw;
    auto id = required_string(entry, "id", 0);
    if (!id) return fail(id.error());
    auto kind = required_string(entry, "kind", 1);
    if (!kind) return fail(kind.error());
    auto body = required_string(entry, "text", 2);
    if (!body) return fail(body.error());
    raw.id = std::move(*id);
    raw.kind = std::move(*kind);
    raw.text = std::move(*body);
    auto position = member(entry, "position", 3, "RawEntry");
    if (!position) return fail(position.error());
    if (*position != nullptr) {
      const auto* value = (*position)->as_integer();
      if (value == nullptr) return fail("RawEntry.position: 应为整数");
      const int64_t v = value->get();
      // Checked before the narrowing cast, which would otherwise change the value: 2147483648 is
      // one above the limit and fails the whole file.
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        return fail("RawEntry.position: 超出 32 位整数范围: {}", v);
      }
      raw.position = static_cast<int32_t>(v);
    }
    out.push_back(std::move(raw));
  }
  return out;
}

std::optional<QuickFormatTable> quick_formats_from_entries(const std::vector<RawQuickEntry>& entries,
                                                           std::string_view path) {
  QuickFormatTable taken;
  for (size_t i = 0; i < entries.size(); ++i) {
    const RawQuickEntry& e = entries[i];
    const auto kind = quick_kind_from_name(e.kind);
    if (!kind) {
      log::warn(kLog, "快捷输入格式表: 跳过 id={} —— 未知 kind {}（可用: date/month_day/year_month/number/calc）", e.id,
                e.kind);
      continue;
    }
    // Runs before the check for repeats, so an entry with a bad template does not block a later
    // good one with the same id.
    if (auto ok = validate_template(*kind, e.text); !ok) {
      log::warn(kLog, "快捷输入格式表: 跳过 id={} —— {}", e.id, ok.error().message);
      continue;
    }
    // An id has to be unique only within its kind: x may appear once under date and once under
    // month_day. The first valid entry wins.
    const bool repeated = std::any_of(taken.begin(), taken.end(),
                                      [&](const QuickFormat& f) { return f.kind == *kind && f.id == e.id; });
    if (repeated) {
      log::warn(kLog, "快捷输入格式表: 跳过重复 id={}（kind={}）", e.id, quick_kind_name(*kind));
      continue;
    }
    // The default is the index in the file, with skipped entries counted. For a, b, c at -1 and d
    // at 1, the orders are 0, 1, -1, 1, which sort to c, a, b, d; b precedes d because the sort is
    // stable.
    taken.push_back({e.id, e.text, e.position.value_or(static_cast<int32_t>(i)), *kind});
  }
  sort_quick_formats(taken);
  if (taken.empty()) {
    log::warn(kLog, "快捷输入格式表: {} 未产出任何有效条目，回落内置默认表", path);
    return std::nullopt;
  }
  return taken;
}

QuickFormatTable load_quick_format_file(const std::optional<std::filesystem::path>& path) {
  if (!path) {
    log::warn(kLog, "快捷输入格式表: system.quick.toml 两处均不存在，回落内置默认表（部署可能损坏）");
    return builtin_quick_formats();
  }
  const std::string shown = path_to_utf8(*path);
  auto text = read_file(*path);
  if (!text) {
    log::warn(kLog, "快捷输入格式表: 读取失败，回落内置默认表 {}: {}", shown, text.error().message);
    return builtin_quick_formats();
  }
  auto entries = parse_quick_format_table(*text);
  if (!entries) {
    log::warn(kLog, "快捷输入格式表: 解析失败，回落内置默认表 {}: {}", shown, entries.error().message);
    return builtin_quick_formats();
  }
  auto table = quick_formats_from_entries(*entries, shown);
  return table ? std::move(*table) : builtin_quick_formats();
}

QuickFormatTable load_quick_format_table(const std::optional<std::filesystem::path>& install_data_dir) {
  return load_quick_format_file(
      config::resolve_resource_path(install_data_dir, std::nullopt, "system.quick.toml", "quick"));
}

// The result points into `table`, so the table must outlive the list and must not be changed while
// the list is in use.
std::vector<const QuickFormat*> formats_of_kind(const QuickFormatTable& table, QuickKind kind,
                                                const store::QuickFormatRecord& record) {
  std::vector<const QuickFormat*> list;
  for (const QuickFormat& f : table) {
    if (f.kind != kind) continue;
    if (std::find(record.disabled.begin(), record.disabled.end(), f.id) != record.disabled.end()) continue;
    list.push_back(&f);
  }
  // The record keeps the newest move first, hence the reverse walk. With iso to 0 listed before
  // lunar to 0, lunar moves first and iso then lands ahead of it.
  for (auto move = record.moved.rbegin(); move != record.moved.rend(); ++move) {
    auto it = std::find_if(list.begin(), list.end(), [&](const QuickFormat* f) { return f->id == move->id; });
    // A move may name a format that is switched off, of another kind or no longer in the table; it
    // is passed over.
    if (it == list.end()) continue;
    const QuickFormat* f = *it;
    list.erase(it);
    // Measured after the erase, so the position counts among the other visible formats and a large
    // one, such as 99, means the end. Taking the minimum in 64 bits keeps a big position from
    // being cut short before the clamp.
    const size_t at = static_cast<size_t>(std::min<uint64_t>(move->position, list.size()));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), f);
  }
  return list;
}

}  // namespace kavelune::quick
