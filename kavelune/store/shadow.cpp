/*
 * Keeps the pinned and hidden candidates of a code as JSON rows keyed by scheme and code, and
 * turns those rows into records and back. Reads go through a strict parser whose failures make a
 * row count as absent. One code may have several spellings with a row each: lookup merges them,
 * while the changing operations edit them all in one write transaction, so a candidate ends up in
 * one row. A changed row left with neither pins nor hidden words is deleted, not stored empty.
 */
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

// Returns the bare error, which converts to a Result of whatever type the caller returns.
std::unexpected<Error> expected(const json& got, std::string_view shape) {
  return fail("invalid type: {}, expected {}", json_kind(got), shape);
}

Result<std::string> string_of(const json& v, std::string_view shape) {
  if (!v.is_string()) return expected(v, shape);
  return v.get<std::string>();
}

// The parser yields unsigned numbers for non-negative integers, but a value built in code may hold
// a signed one, so both are accepted. Negative numbers and floats are refused, even 1.0.
Result<uint64_t> position_of(const json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return expected(v, "u64");
}

// Two layers: the outer Result tells whether the type was right, the inner optional whether there
// is an id. Null gives no id, while an empty string is kept as an id of its own.
Result<std::optional<std::string>> cand_id_of(const json& v) {
  if (v.is_null()) return std::optional<std::string>();
  Result<std::string> id = string_of(v, "a string or null");
  if (!id) return std::unexpected(id.error());
  return std::optional<std::string>(std::move(*id));
}

// Accepts a pin as an object or as the array [word, cand_id, position]. The array needs all three
// elements, so a missing id is written there as null; in the object the key may be left out.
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
  // An empty word and position 0 are both valid, so the field values cannot show whether a key was
  // present. Keys other than these three are passed over.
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

// One bad pin fails the whole list, and with it the record; no partial list is returned.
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

// Drops the reason for a failure, so callers treat an unreadable row like a missing one and do not
// fail because of it.
std::optional<ShadowRecord> read_record(std::string_view bytes) {
  Result<ShadowRecord> record = parse_shadow_record(bytes);
  if (!record) return std::nullopt;
  return std::move(*record);
}

// Pins are matched by same_candidate, which takes the id into account, but hidden words by text
// alone. Removing word X with any id therefore also unhides X.
void remove_candidate(ShadowRecord& record, std::string_view word, std::optional<std::string_view> cand_id) {
  std::erase_if(record.pinned, [&](const ShadowPin& pin) { return same_candidate(pin, word, cand_id); });
  std::erase(record.deleted, word);
}

// The shared frame of the changing operations: read, change, then write or delete the row.
// `change(record, target)` runs on the record of the first spelling of the code that has a
// readable one (an unreadable record counts as empty; none readable: the code as given), with
// `target` true, and on every other readable one of the code's spellings with `target` false,
// so that one candidate is kept in one place; false from it deletes the row.
template <typename Change>
Result<void> change_record(detail::Database& db, std::string_view scheme, std::string_view code, Change&& change) {
  // The fallback to records[0] below relies on this list holding at least one spelling.
  std::vector<std::string> keys;
  for (const std::string& spelling : db.alike_codes(scheme, code)) keys.push_back(join_key({scheme, spelling}));
  return db.write([&](Txn& txn) -> Result<void> {
    // A slot stays empty both for a row that does not exist and for one that cannot be read. All
    // rows are parsed into owned records before the first write, so no stored view is used after
    // the table changes.
    std::vector<std::optional<ShadowRecord>> records(keys.size());
    size_t target = keys.size();
    for (size_t i = 0; i < keys.size(); ++i) {
      Result<std::optional<std::string_view>> stored = txn.get(Table::shadow, keys[i]);
      if (!stored) return std::unexpected(stored.error());
      if (*stored) records[i] = read_record(**stored);
      if (records[i] && target == keys.size()) target = i;
    }
    if (target == keys.size()) {
      // With nothing readable, the first key gets an empty record. If an unreadable row sits
      // there, it is now overwritten or deleted.
      target = 0;
      records[0].emplace();
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      // Unreadable rows under the other spellings are left as they are.
      if (!records[i]) continue;
      if (!change(*records[i], i == target)) {
        // The row may not exist, as when a reset finds nothing stored; only an error matters here,
        // not whether something was removed.
        Result<bool> removed = txn.del(Table::shadow, keys[i]);
        if (!removed) return std::unexpected(removed.error());
        continue;
      }
      Result<std::string> text = encode_shadow_record(*records[i]);
      if (!text) return std::unexpected(text.error());
      if (Result<void> put = txn.put(Table::shadow, keys[i], *text); !put) return put;
    }
    return {};
  });
}

// Adds what `other` holds of candidates `into` does not name: a pin where `into` neither pins
// nor hides the candidate, a hidden word where it neither hides nor pins it.
void merge_record(ShadowRecord& into, ShadowRecord&& other) {
  // Fixes which pins belonged to `into` before the merge, so pins appended from `other` do not
  // block its later entries. If `other` both pins and hides B, and `into` names B nowhere, both
  // are taken over. The count is used instead of an iterator because push_back may reallocate the
  // vector.
  const size_t own_pins = into.pinned.size();
  const auto pinned = [&](std::string_view word, std::optional<std::string_view> id) {
    return std::any_of(into.pinned.begin(), into.pinned.begin() + static_cast<std::ptrdiff_t>(own_pins),
                       [&](const ShadowPin& pin) { return same_candidate(pin, word, id); });
  };
  // Searches the growing list, so a word repeated in `other.deleted` is added once.
  const auto hidden = [&](std::string_view word) {
    return std::find(into.deleted.begin(), into.deleted.end(), word) != into.deleted.end();
  };
  for (ShadowPin& pin : other.pinned) {
    if (!pinned(pin.word, pin.cand_id) && !hidden(pin.word)) into.pinned.push_back(std::move(pin));
  }
  for (std::string& word : other.deleted) {
    if (!hidden(word) && !pinned(word, std::nullopt)) into.deleted.push_back(std::move(word));
  }
}

}  // namespace

Result<std::string> encode_shadow_record(const ShadowRecord& record) {
  // ordered_json writes keys in the order they are inserted; the plain json type would sort them
  // and change the stored text.
  nlohmann::ordered_json pinned = nlohmann::ordered_json::array();
  for (const ShadowPin& pin : record.pinned) {
    nlohmann::ordered_json p = nlohmann::ordered_json::object();
    p["word"] = pin.word;
    // The key is left out when there is no id, but an empty id is written as "", so the two stay
    // distinct after reading back.
    if (pin.cand_id) p["cand_id"] = *pin.cand_id;
    p["position"] = pin.position;
    pinned.push_back(std::move(p));
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["pinned"] = std::move(pinned);
  out["deleted"] = record.deleted;
  // dump() throws on a string that is not valid UTF-8; the exception becomes an ordinary error
  // here.
  try {
    return out.dump();
  } catch (const std::exception& e) {
    return fail("cannot encode the shadow record: {}", e.what());
  }
}

// Accepts an object or the array [pinned, deleted]. Either list may be absent and then stays
// empty, so {} and [] are both valid empty records. In the array, the second can only be given
// after the first.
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
  const std::vector<std::string> codes = db_->alike_codes(scheme, code);
  return db_->read([&](Txn& txn) -> Result<std::optional<ShadowRecord>> {
    // The code as given first: where two spellings' records differ over a candidate, its holds.
    std::optional<ShadowRecord> out;
    for (const std::string& spelling : codes) {
      Result<std::optional<std::string_view>> stored = txn.get(Table::shadow, join_key({scheme, spelling}));
      if (!stored) return std::unexpected(stored.error());
      if (!*stored) continue;
      std::optional<ShadowRecord> record = read_record(**stored);
      if (!record) continue;
      // The first readable record is taken whole, and later ones only fill gaps. If the given code
      // hides X and another spelling pins X, X stays hidden. With no readable record the result is
      // empty, not an error.
      if (!out) {
        out = std::move(record);
      } else {
        merge_record(*out, std::move(*record));
      }
    }
    return out;
  });
}

Result<std::vector<std::pair<std::string, ShadowRecord>>> Store::list_shadow(std::string_view scheme) {
  KV_STORE_CHECK(scheme, "scheme key");
  return db_->read([&](Txn& txn) -> Result<std::vector<std::pair<std::string, ShadowRecord>>> {
    // The key prefix includes the separator after the scheme, so listing wb does not pick up rows
    // of wb86.
    const std::string prefix = join_key({scheme, {}});
    std::vector<std::pair<std::string, ShadowRecord>> out;
    Result<void> scanned = txn.scan(Table::shadow, prefix, [&](std::string_view key, std::string_view value) {
      // Rows come back under their stored spelling, without the merging that get_shadow does.
      // Unreadable ones are skipped and the scan goes on.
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
  return change_record(*db_, scheme, code, [&](ShadowRecord& record, bool target) {
    // The old pin and the hidden word are removed from every spelling first, so a repeated pin
    // replaces the earlier one and pinning also unhides.
    remove_candidate(record, word, cand_id);
    if (!target) return !record.pinned.empty() || !record.deleted.empty();
    ShadowPin pin{std::string(word), cand_id ? std::optional<std::string>(*cand_id) : std::nullopt, position};
    // The newest pin goes to the front. Replaying a saved list must therefore start from its last
    // pin.
    record.pinned.insert(record.pinned.begin(), std::move(pin));
    return true;
  });
}

Result<void> Store::hide_candidate(std::string_view scheme, std::string_view code, std::string_view word) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(code, "code");
  return change_record(*db_, scheme, code, [&](ShadowRecord& record, bool target) {
    // Hiding works on the word alone, so all its pins go, whatever their ids.
    std::erase_if(record.pinned, [&](const ShadowPin& pin) { return pin.word == word; });
    if (!target) {
      std::erase(record.deleted, word);
      return !record.pinned.empty() || !record.deleted.empty();
    }
    // A word already hidden keeps its place in the list.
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
  // The target needs no special treatment, as nothing is added: each row loses the candidate and
  // is deleted if that empties it.
  return change_record(*db_, scheme, code, [&](ShadowRecord& record, bool) {
    remove_candidate(record, word, cand_id);
    return !record.pinned.empty() || !record.deleted.empty();
  });
}

Result<uint64_t> Store::clear_shadow(std::string_view scheme) {
  KV_STORE_CHECK(scheme, "scheme key");
  // Works on keys without parsing, so unreadable rows are removed and counted too.
  return db_->write([&](Txn& txn) { return txn.remove_prefix(Table::shadow, join_key({scheme, {}})); });
}

}  // namespace kavelune::store
