#include "kavelune/store/shadow.h"

#include <algorithm>

#include "kavelune/store/keys.h"
#include "kavelune/store/store.h"
#include "kavelune/store/store_p.h"
#include <nlohmann/json.hpp>

#include "kavelune/base/strict_json.h"

namespace kavelune::store {
namespace {

using nlohmann::json;

std::unexpected<Error> expected(const json& got, std::string_view shape) {
  return fail("invalid type: {}, expected {}", json_kind(got), shape);
}

Result<std::string> string_of(const json& v, std::string_view shape) {
  if (!v.is_string()) return expected(v, shape);
  return v.get<std::string>();
}

Result<uint64_t> position_of(const json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return expected(v, "u64");
}

Result<std::optional<std::string>> cand_id_of(const json& v) {
  if (v.is_null()) return std::optional<std::string>();
  Result<std::string> id = string_of(v, "a string or null");
  if (!id) return std::unexpected(id.error());
  return std::optional<std::string>(std::move(*id));
}

Result<ShadowPin> pin_from_json(const json& v) {
  ShadowPin pin;
  if (v.is_array()) {
    if (v.size() != 3) return fail("invalid length {}, expected struct ShadowPin with 3 elements", v.size());
    Result<std::string> word = string_of(v[0], "a string");
    if (!word) return std::unexpected(word.error());
    Result<std::optional<std::string>> id = cand_id_of(v[1]);
    if (!id) return std::unexpected(id.error());
    Result<uint64_t> position = position_of(v[2]);
    if (!position) return std::unexpected(position.error());
    return ShadowPin{std::move(*word), std::move(*id), *position};
  }
  if (!v.is_object()) return expected(v, "struct ShadowPin");
  bool has_word = false;
  bool has_position = false;
  for (const auto& [key, item] : v.items()) {
    if (key == "word") {
      Result<std::string> word = string_of(item, "a string");
      if (!word) return std::unexpected(word.error());
      pin.word = std::move(*word);
      has_word = true;
    } else if (key == "cand_id") {
      Result<std::optional<std::string>> id = cand_id_of(item);
      if (!id) return std::unexpected(id.error());
      pin.cand_id = std::move(*id);
    } else if (key == "position") {
      Result<uint64_t> position = position_of(item);
      if (!position) return std::unexpected(position.error());
      pin.position = *position;
      has_position = true;
    }
  }
  if (!has_word) return fail("missing field `word`");
  if (!has_position) return fail("missing field `position`");
  return pin;
}

Result<std::vector<ShadowPin>> pins_from_json(const json& v) {
  if (!v.is_array()) return expected(v, "a sequence");
  std::vector<ShadowPin> pins;
  for (const json& item : v) {
    Result<ShadowPin> pin = pin_from_json(item);
    if (!pin) return std::unexpected(pin.error());
    pins.push_back(std::move(*pin));
  }
  return pins;
}

Result<std::vector<std::string>> words_from_json(const json& v) {
  if (!v.is_array()) return expected(v, "a sequence");
  std::vector<std::string> words;
  for (const json& item : v) {
    Result<std::string> word = string_of(item, "a string");
    if (!word) return std::unexpected(word.error());
    words.push_back(std::move(*word));
  }
  return words;
}

std::optional<ShadowRecord> read_record(std::string_view bytes) {
  Result<ShadowRecord> record = parse_shadow_record(bytes);
  if (!record) return std::nullopt;
  return std::move(*record);
}

void remove_candidate(ShadowRecord& record, std::string_view word, std::optional<std::string_view> cand_id) {
  std::erase_if(record.pinned, [&](const ShadowPin& pin) { return same_candidate(pin, word, cand_id); });
  std::erase(record.deleted, word);
}

// The shared frame of the changing operations: read (an unreadable record counts as empty),
// change, then write or delete the row.
template <typename Change>
Result<void> change_record(detail::Database& db, std::string_view scheme, std::string_view code, Change&& change) {
  const std::string key = join_key({scheme, code});
  return db.write([&](Txn& txn) -> Result<void> {
    Result<std::optional<std::string_view>> stored = txn.get(Table::shadow, key);
    if (!stored) return std::unexpected(stored.error());
    ShadowRecord record;
    if (*stored) record = read_record(**stored).value_or(ShadowRecord{});
    if (!change(record)) {
      Result<bool> removed = txn.del(Table::shadow, key);
      if (!removed) return std::unexpected(removed.error());
      return {};
    }
    Result<std::string> text = encode_shadow_record(record);
    if (!text) return std::unexpected(text.error());
    return txn.put(Table::shadow, key, *text);
  });
}

}  // namespace

Result<std::string> encode_shadow_record(const ShadowRecord& record) {
  nlohmann::ordered_json pinned = nlohmann::ordered_json::array();
  for (const ShadowPin& pin : record.pinned) {
    nlohmann::ordered_json p = nlohmann::ordered_json::object();
    p["word"] = pin.word;
    if (pin.cand_id) p["cand_id"] = *pin.cand_id;
    p["position"] = pin.position;
    pinned.push_back(std::move(p));
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["pinned"] = std::move(pinned);
  out["deleted"] = record.deleted;
  try {
    return out.dump();
  } catch (const std::exception& e) {
    return fail("cannot encode the shadow record: {}", e.what());
  }
}

Result<ShadowRecord> shadow_record_from_json(const json& value) {
  ShadowRecord record;
  if (value.is_array()) {
    if (value.size() > 2) return fail("invalid length {}, expected struct ShadowRecord", value.size());
    if (value.size() >= 1) {
      Result<std::vector<ShadowPin>> pins = pins_from_json(value[0]);
      if (!pins) return std::unexpected(pins.error());
      record.pinned = std::move(*pins);
    }
    if (value.size() == 2) {
      Result<std::vector<std::string>> words = words_from_json(value[1]);
      if (!words) return std::unexpected(words.error());
      record.deleted = std::move(*words);
    }
    return record;
  }
  if (!value.is_object()) return expected(value, "struct ShadowRecord");
  if (auto it = value.find("pinned"); it != value.end()) {
    Result<std::vector<ShadowPin>> pins = pins_from_json(*it);
    if (!pins) return std::unexpected(pins.error());
    record.pinned = std::move(*pins);
  }
  if (auto it = value.find("deleted"); it != value.end()) {
    Result<std::vector<std::string>> words = words_from_json(*it);
    if (!words) return std::unexpected(words.error());
    record.deleted = std::move(*words);
  }
  return record;
}

Result<ShadowRecord> parse_shadow_record(std::string_view text) {
  Result<json> value = parse_strict_json(text);
  if (!value) return std::unexpected(value.error());
  return shadow_record_from_json(*value);
}

Result<std::optional<ShadowRecord>> Store::get_shadow(std::string_view scheme, std::string_view code) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(code, "code");
  return db_->read([&](Txn& txn) -> Result<std::optional<ShadowRecord>> {
    Result<std::optional<std::string_view>> stored = txn.get(Table::shadow, join_key({scheme, code}));
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return std::optional<ShadowRecord>();
    return read_record(**stored);
  });
}

Result<std::vector<std::pair<std::string, ShadowRecord>>> Store::list_shadow(std::string_view scheme) {
  KV_STORE_CHECK(scheme, "scheme key");
  return db_->read([&](Txn& txn) -> Result<std::vector<std::pair<std::string, ShadowRecord>>> {
    const std::string prefix = join_key({scheme, {}});
    std::vector<std::pair<std::string, ShadowRecord>> out;
    Result<void> scanned = txn.scan(Table::shadow, prefix, [&](std::string_view key, std::string_view value) {
      if (std::optional<ShadowRecord> record = read_record(value)) {
        out.emplace_back(std::string(key.substr(prefix.size())), std::move(*record));
      }
      return true;
    });
    if (!scanned) return std::unexpected(scanned.error());
    return out;
  });
}

Result<void> Store::pin_candidate(std::string_view scheme, std::string_view code, std::string_view word,
                                  std::optional<std::string_view> cand_id, uint64_t position) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(code, "code");
  return change_record(*db_, scheme, code, [&](ShadowRecord& record) {
    remove_candidate(record, word, cand_id);
    ShadowPin pin{std::string(word), cand_id ? std::optional<std::string>(*cand_id) : std::nullopt, position};
    record.pinned.insert(record.pinned.begin(), std::move(pin));
    return true;
  });
}

Result<void> Store::hide_candidate(std::string_view scheme, std::string_view code, std::string_view word) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(code, "code");
  return change_record(*db_, scheme, code, [&](ShadowRecord& record) {
    std::erase_if(record.pinned, [&](const ShadowPin& pin) { return pin.word == word; });
    if (std::find(record.deleted.begin(), record.deleted.end(), word) == record.deleted.end()) {
      record.deleted.emplace_back(word);
    }
    return true;
  });
}

Result<void> Store::reset_shadow(std::string_view scheme, std::string_view code, std::string_view word,
                                 std::optional<std::string_view> cand_id) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(code, "code");
  return change_record(*db_, scheme, code, [&](ShadowRecord& record) {
    remove_candidate(record, word, cand_id);
    return !record.pinned.empty() || !record.deleted.empty();
  });
}

Result<uint64_t> Store::clear_shadow(std::string_view scheme) {
  KV_STORE_CHECK(scheme, "scheme key");
  return db_->write([&](Txn& txn) { return txn.remove_prefix(Table::shadow, join_key({scheme, {}})); });
}

}  // namespace kavelune::store
