#include "kavelune/store/quick_format.h"

#include <algorithm>
#include <array>

#include "kavelune/store/keys.h"
#include "kavelune/store/store.h"
#include "kavelune/store/store_p.h"
#include <nlohmann/json.hpp>

#include "kavelune/base/strict_json.h"

namespace kavelune::store {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 5> kKindNames = {"date", "month_day", "year_month", "number", "calc"};

std::unexpected<Error> expected_quick_format(const json& got, std::string_view shape) {
  return fail("invalid type: {}, expected {}", json_kind(got), shape);
}

Result<uint64_t> position_of_quick_format(const json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return expected_quick_format(v, "u64");
}

Result<QuickFormatMove> move_from_json(const json& v) {
  if (v.is_array()) {
    if (v.size() != 2) return fail("invalid length {}, expected struct QuickFormatMove with 2 elements", v.size());
    if (!v[0].is_string()) return expected_quick_format(v[0], "a string");
    Result<uint64_t> position = position_of_quick_format(v[1]);
    if (!position) return std::unexpected(position.error());
    return QuickFormatMove{v[0].get<std::string>(), *position};
  }
  if (!v.is_object()) return expected_quick_format(v, "struct QuickFormatMove");
  QuickFormatMove move;
  bool has_id = false;
  bool has_position = false;
  for (const auto& [key, item] : v.items()) {
    if (key == "id") {
      if (!item.is_string()) return expected_quick_format(item, "a string");
      move.id = item.get<std::string>();
      has_id = true;
    } else if (key == "position") {
      Result<uint64_t> position = position_of_quick_format(item);
      if (!position) return std::unexpected(position.error());
      move.position = *position;
      has_position = true;
    }
  }
  if (!has_id) return fail("missing field `id`");
  if (!has_position) return fail("missing field `position`");
  return move;
}

Result<std::vector<QuickFormatMove>> moves_from_json(const json& v) {
  if (!v.is_array()) return expected_quick_format(v, "a sequence");
  std::vector<QuickFormatMove> out;
  for (const json& item : v) {
    Result<QuickFormatMove> move = move_from_json(item);
    if (!move) return std::unexpected(move.error());
    out.push_back(std::move(*move));
  }
  return out;
}

Result<std::vector<std::string>> ids_from_json(const json& v) {
  if (!v.is_array()) return expected_quick_format(v, "a sequence");
  std::vector<std::string> out;
  for (const json& item : v) {
    if (!item.is_string()) return expected_quick_format(item, "a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Read, change, then write the record or delete the row when `change` returns false.
template <typename Change>
Result<void> change_record_quick_format(detail::Database& db, std::string_view kind, Change&& change) {
  return db.write([&](Txn& txn) -> Result<void> {
    Result<std::optional<std::string_view>> stored = txn.get(Table::quick_format, kind);
    if (!stored) return std::unexpected(stored.error());
    QuickFormatRecord record;
    if (*stored) record = parse_quick_format_record(**stored).value_or(QuickFormatRecord{});
    if (!change(record)) {
      Result<bool> removed = txn.del(Table::quick_format, kind);
      if (!removed) return std::unexpected(removed.error());
      return {};
    }
    Result<std::string> text = encode_quick_format_record(record);
    if (!text) return std::unexpected(text.error());
    return txn.put(Table::quick_format, kind, *text);
  });
}

}  // namespace

Result<std::string> encode_quick_format_record(const QuickFormatRecord& record) {
  nlohmann::ordered_json moved = nlohmann::ordered_json::array();
  for (const QuickFormatMove& m : record.moved) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["id"] = m.id;
    item["position"] = m.position;
    moved.push_back(std::move(item));
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["moved"] = std::move(moved);
  out["disabled"] = record.disabled;
  try {
    return out.dump();
  } catch (const std::exception& e) {
    return fail("cannot encode the quick-format record: {}", e.what());
  }
}

Result<QuickFormatRecord> parse_quick_format_record(std::string_view text) {
  Result<json> value = parse_strict_json(text);
  if (!value) return std::unexpected(value.error());
  QuickFormatRecord record;
  const json* moved = nullptr;
  const json* disabled = nullptr;
  if (value->is_array()) {
    if (value->size() > 2) return fail("invalid length {}, expected struct QuickFormatRecord", value->size());
    if (value->size() >= 1) moved = &(*value)[0];
    if (value->size() == 2) disabled = &(*value)[1];
  } else if (value->is_object()) {
    if (auto it = value->find("moved"); it != value->end()) moved = &*it;
    if (auto it = value->find("disabled"); it != value->end()) disabled = &*it;
  } else {
    return expected_quick_format(*value, "struct QuickFormatRecord");
  }
  if (moved) {
    Result<std::vector<QuickFormatMove>> moves = moves_from_json(*moved);
    if (!moves) return std::unexpected(moves.error());
    record.moved = std::move(*moves);
  }
  if (disabled) {
    Result<std::vector<std::string>> ids = ids_from_json(*disabled);
    if (!ids) return std::unexpected(ids.error());
    record.disabled = std::move(*ids);
  }
  return record;
}

std::vector<std::string> order_quick_formats(std::vector<std::string> ids, const QuickFormatRecord& record) {
  std::erase_if(ids, [&](const std::string& id) {
    return std::find(record.disabled.begin(), record.disabled.end(), id) != record.disabled.end();
  });
  for (auto move = record.moved.rbegin(); move != record.moved.rend(); ++move) {
    auto it = std::find(ids.begin(), ids.end(), move->id);
    if (it == ids.end()) continue;
    std::string id = std::move(*it);
    ids.erase(it);
    const size_t at = static_cast<size_t>(std::min<uint64_t>(move->position, ids.size()));
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at), std::move(id));
  }
  return ids;
}

uint8_t quick_kind_from_name(std::string_view name) {
  for (size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == name) return static_cast<uint8_t>(i);
  }
  return kNoQuickKind;
}

std::string_view quick_kind_name(uint8_t kind) { return kind < kKindNames.size() ? kKindNames[kind] : std::string_view(); }

Result<std::vector<std::pair<std::string, QuickFormatRecord>>> Store::list_quick_formats() {
  return db_->read([&](Txn& txn) -> Result<std::vector<std::pair<std::string, QuickFormatRecord>>> {
    std::vector<std::pair<std::string, QuickFormatRecord>> out;
    Result<void> scanned = txn.scan(Table::quick_format, {}, [&](std::string_view key, std::string_view value) {
      if (Result<QuickFormatRecord> record = parse_quick_format_record(value)) {
        out.emplace_back(std::string(key), std::move(*record));
      }
      return true;
    });
    if (!scanned) return std::unexpected(scanned.error());
    return out;
  });
}

Result<void> Store::move_quick_format(std::string_view kind, std::string_view id, uint64_t position) {
  KV_STORE_CHECK(kind, "quick-input kind");
  return change_record_quick_format(*db_, kind, [&](QuickFormatRecord& record) {
    std::erase_if(record.moved, [&](const QuickFormatMove& m) { return m.id == id; });
    record.moved.insert(record.moved.begin(), QuickFormatMove{std::string(id), position});
    return true;
  });
}

Result<void> Store::set_quick_format_disabled(std::string_view kind, std::string_view id, bool enabled) {
  KV_STORE_CHECK(kind, "quick-input kind");
  return change_record_quick_format(*db_, kind, [&](QuickFormatRecord& record) {
    std::erase(record.disabled, id);
    if (!enabled) record.disabled.emplace_back(id);
    return !enabled || !record.moved.empty() || !record.disabled.empty();
  });
}

Result<void> Store::reset_quick_format_kind(std::string_view kind) {
  KV_STORE_CHECK(kind, "quick-input kind");
  return db_->write([&](Txn& txn) -> Result<void> {
    Result<bool> removed = txn.del(Table::quick_format, kind);
    if (!removed) return std::unexpected(removed.error());
    return {};
  });
}

Result<void> Store::reset_quick_format_entry(std::string_view kind, std::string_view id) {
  KV_STORE_CHECK(kind, "quick-input kind");
  return change_record_quick_format(*db_, kind, [&](QuickFormatRecord& record) {
    std::erase_if(record.moved, [&](const QuickFormatMove& m) { return m.id == id; });
    std::erase(record.disabled, id);
    return !record.moved.empty() || !record.disabled.empty();
  });
}

Result<void> run_quick_format_op(Store& store, std::string_view kind, std::string_view id, uint64_t index,
                                 QuickFormatOp op) {
  switch (op) {
    case QuickFormatOp::MoveTop: return store.move_quick_format(kind, id, 0);
    case QuickFormatOp::MoveUp: return store.move_quick_format(kind, id, index == 0 ? 0 : index - 1);
    case QuickFormatOp::MoveDown: return store.move_quick_format(kind, id, index + 1);
    case QuickFormatOp::Disable: return store.set_quick_format_disabled(kind, id, false);
    case QuickFormatOp::ResetKind: return store.reset_quick_format_kind(kind);
  }
  return fail("unknown quick-format operation");
}

Result<void> apply_quick_format_op(Store* store, std::string_view kind, std::string_view id,
                                   const QuickFormatEdit& edit, const std::function<void()>& reload) {
  const uint8_t code = quick_kind_from_name(kind);
  if (code == kNoQuickKind) return fail("未知的快捷输入类别: {}", kind);
  if (!store) return fail("无持久化存储");
  const std::string_view name = quick_kind_name(code);
  Result<void> applied = std::visit(
      [&](const auto& change) -> Result<void> {
        using T = std::decay_t<decltype(change)>;
        if constexpr (std::is_same_v<T, QuickFormatEdit::Move>) return store->move_quick_format(name, id, change.position);
        if constexpr (std::is_same_v<T, QuickFormatEdit::SetEnabled>) {
          return store->set_quick_format_disabled(name, id, change.enabled);
        }
        if constexpr (std::is_same_v<T, QuickFormatEdit::ResetEntry>) return store->reset_quick_format_entry(name, id);
        if constexpr (std::is_same_v<T, QuickFormatEdit::ResetKind>) return store->reset_quick_format_kind(name);
      },
      edit.change);
  if (!applied) return applied;
  if (reload) reload();
  return {};
}

}  // namespace kavelune::store
