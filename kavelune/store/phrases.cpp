/*
 * Keeps phrases as rows whose key is code, NUL, text and whose value is a small JSON object, and
 * turns stored rows back into entries. Writes pass through the encoder; reads pass through the
 * parser, which tries a quick reader for the encoder's own output before the strict JSON one.
 * Listings scan the table inside one read transaction and leave out rows they cannot decode. The
 * bulk clear and the sync first collect a listing, then change rows one transaction at a time, so
 * an error part way leaves the earlier changes in place. The hash of the system list sits apart in
 * the meta table, and the sync neither reads nor writes it.
 */
#include "kavelune/store/phrases.h"

#include <charconv>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "kavelune/base/utf8.h"
#include "kavelune/store/keys.h"
#include "kavelune/base/siphash.h"
#include "kavelune/store/store.h"
#include "kavelune/store/store_p.h"
#include <nlohmann/json.hpp>

#include "kavelune/base/strict_json.h"

namespace kavelune::store {
namespace {

using nlohmann::json;

// The row name in the meta table; under another name a hash stored earlier would read as absent.
constexpr std::string_view kPhraseHashKey = "phrase_sys_hash";

// The unsigned test comes first because nlohmann also reports unsigned numbers as integers, and
// one above the int64 range would wrap if read as signed. Numbers written as 1.5 or 1e2 are floats
// to the parser, so they fall through to the type error even when their value is whole.
Result<int32_t> i32_of(const json& v, std::string_view field) {
  if (v.is_number_unsigned()) {
    const uint64_t n = v.get<uint64_t>();
    if (n <= static_cast<uint64_t>(INT32_MAX)) return static_cast<int32_t>(n);
    return fail("invalid value: integer `{}`, expected i32 for `{}`", n, field);
  }
  if (v.is_number_integer()) {
    const int64_t n = v.get<int64_t>();
    if (n >= INT32_MIN && n <= INT32_MAX) return static_cast<int32_t>(n);
    return fail("invalid value: integer `{}`, expected i32 for `{}`", n, field);
  }
  return fail("invalid type: {}, expected i32 for `{}`", json_kind(v), field);
}

Result<bool> bool_of(const json& v, std::string_view field) {
  if (!v.is_boolean()) return fail("invalid type: {}, expected a boolean for `{}`", json_kind(v), field);
  return v.get<bool>();
}

// The order is shared by three places: the array form of a value, the index that `set_field`
// takes, and its split into integers (0 and 1) and booleans (2 to 4). A new or moved field has to
// be changed in all of them.
constexpr std::array<std::string_view, 5> kFields = {"weight", "position", "enabled", "is_system",
                                                     "overrides_system"};

Result<void> set_field(PhraseValue& out, size_t index, const json& v) {
  if (index < 2) {
    Result<int32_t> n = i32_of(v, kFields[index]);
    if (!n) return std::unexpected(n.error());
    (index == 0 ? out.weight : out.position) = *n;
    return {};
  }
  Result<bool> b = bool_of(v, kFields[index]);
  if (!b) return std::unexpected(b.error());
  (index == 2 ? out.enabled : index == 3 ? out.is_system : out.overrides_system) = *b;
  return {};
}

// Splits at the first NUL only, so the key `ab` NUL `c` NUL `d` gives code `ab` and a text that
// still holds a NUL. A key with no NUL or a value that does not parse gives nothing, and the
// listing goes on without that row.
std::optional<PhraseEntry> entry_of_phrases(std::string_view key, std::string_view value) {
  const auto parts = split_key<2>(key);
  if (!parts) return std::nullopt;
  Result<PhraseValue> v = parse_phrase_value(value);
  if (!v) return std::nullopt;
  return PhraseEntry{std::string((*parts)[0]), std::string((*parts)[1]), v->weight, v->position, v->enabled,
                     v->is_system, v->overrides_system};
}

// Runs before a key is built from a caller's parts. With a NUL let through, code `a` NUL `b` and
// text `c` would read back as code `a` and text `b` NUL `c`.
Result<void> check_phrase(std::string_view code, std::string_view text) {
  KV_STORE_CHECK(code, "phrase code");
  KV_STORE_CHECK(text, "phrase text");
  return {};
}

// Rows found by a listing are removed by their key as stored: a text that holds NUL (written
// before such parts were refused) must still go.
Result<void> remove_listed(detail::Database& db, const PhraseEntry& e) {
  return db.write([&](Txn& txn) -> Result<void> {
    // Joining the two parts again gives back the stored key byte for byte, because the split left
    // any later NUL inside the text.
    Result<bool> removed = txn.del(Table::phrases, join_key({e.code, e.text}));
    if (!removed) return std::unexpected(removed.error());
    return {};
  });
}

// Lists the whole table and then drops entries, so the result stays in key order and the cost is
// that of a full listing whatever `keep` lets through.
template <typename Keep>
Result<std::vector<PhraseEntry>> filtered(Store& store, Keep keep) {
  Result<std::vector<PhraseEntry>> all = store.list_phrases();
  if (!all) return all;
  std::erase_if(*all, [&](const PhraseEntry& e) { return !keep(e); });
  return all;
}

}  // namespace

// The literal pieces and their order must match `read_compact_phrase_value`. If they drift apart,
// values still parse, but each one goes through the JSON parser.
std::string encode_phrase_value(const PhraseValue& v) {
  return fmt::format(R"({{"weight":{},"position":{},"enabled":{},"is_system":{},"overrides_system":{}}})", v.weight,
                     v.position, v.enabled, v.is_system, v.overrides_system);
}

namespace {

// The compact form `encode_phrase_value` writes, read without a JSON parser, since a listing
// decodes every stored phrase. Nothing for any other text, which the strict reader then takes.
std::optional<PhraseValue> read_compact_phrase_value(std::string_view text) {
  // Consumes the literal from the front of `text` only on a match, so that the calls chained below
  // walk through the value from left to right.
  auto literal = [&](std::string_view s) {
    if (!text.starts_with(s)) return false;
    text.remove_prefix(s.size());
    return true;
  };
  auto number = [&](int32_t& out) {
    const size_t sign = text.starts_with('-') ? 1 : 0;
    size_t end = sign;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // Refuses a bare `-` and forms such as `05`, but lets `-0` through, since a single zero digit
    // is valid JSON.
    if (end == sign || (end - sign > 1 && text[sign] == '0')) return false;  // JSON has no leading zeros
    // An out-of-range number such as 2147483648 makes `from_chars` fail, so the text goes on to
    // the strict reader, which words the error.
    const auto [at, ec] = std::from_chars(text.data(), text.data() + end, out);
    if (ec != std::errc() || at != text.data() + end) return false;
    text.remove_prefix(end);
    return true;
  };
  auto boolean = [&](bool& out) {
    if (literal("true")) return out = true, true;
    if (literal("false")) return out = false, true;
    return false;
  };
  PhraseValue v;
  // The final comparison needs the brace to be the last byte, so even one trailing space falls
  // back to the JSON parser. A chain that stops half way has filled part of `v`, which is then
  // dropped.
  if (literal(R"({"weight":)") && number(v.weight) && literal(R"(,"position":)") && number(v.position) &&
      literal(R"(,"enabled":)") && boolean(v.enabled) && literal(R"(,"is_system":)") && boolean(v.is_system) &&
      literal(R"(,"overrides_system":)") && boolean(v.overrides_system) && text == "}") {
    return v;
  }
  return std::nullopt;
}

}  // namespace

Result<PhraseValue> parse_phrase_value(std::string_view text) {
  if (std::optional<PhraseValue> compact = read_compact_phrase_value(text)) return *compact;
  Result<json> value = parse_strict_json(text);
  if (!value) return std::unexpected(value.error());
  // Fields that are not given keep the defaults of the struct: `{}` is an enabled user phrase of
  // weight 0, and `[7,-2,false]` sets just the first three.
  PhraseValue out;
  if (value->is_array()) {
    if (value->size() > kFields.size()) return fail("invalid length {}, expected struct PhraseValue", value->size());
    for (size_t i = 0; i < value->size(); ++i) {
      if (Result<void> r = set_field(out, i, (*value)[i]); !r) return std::unexpected(r.error());
    }
    return out;
  }
  if (!value->is_object()) return fail("invalid type: {}, expected struct PhraseValue", json_kind(*value));
  for (const auto& [key, item] : value->items()) {
    for (size_t i = 0; i < kFields.size(); ++i) {
      // A key that matches no field is passed over, so `{"weight":5,"note":"x"}` reads as weight
      // 5.
      if (key != kFields[i]) continue;
      if (Result<void> r = set_field(out, i, item); !r) return std::unexpected(r.error());
    }
  }
  return out;
}

// The 0xFF after each string cannot occur in valid UTF-8, so it marks where code and text end:
// without it `a`,`bc` and `ab`,`c` would feed the same bytes. Any change to this layout makes a
// hash stored earlier differ from a fresh one for the same list.
std::string system_phrase_hash(std::span<const SystemPhrase> phrases) {
  std::string stream;
  put_u64(stream, phrases.size());
  for (const SystemPhrase& p : phrases) {
    stream.append(p.code);
    stream.push_back('\xFF');
    stream.append(p.text);
    stream.push_back('\xFF');
    put_u32(stream, static_cast<uint32_t>(p.weight));
    put_u32(stream, static_cast<uint32_t>(p.position));
  }
  return fmt::format("{:016x}", siphash(1, 3, 0, 0, stream));
}

Result<void> Store::put_phrase(std::string_view code, std::string_view text, const PhraseValue& value) {
  if (Result<void> ok = check_phrase(code, text); !ok) return ok;
  return db_->write(
      [&](Txn& txn) { return txn.put(Table::phrases, join_key({code, text}), encode_phrase_value(value)); });
}

Result<std::optional<PhraseValue>> Store::get_phrase(std::string_view code, std::string_view text) {
  if (Result<void> ok = check_phrase(code, text); !ok) return std::unexpected(ok.error());
  // The stored bytes are decoded inside the transaction, so the result holds no view into it.
  return db_->read([&](Txn& txn) -> Result<std::optional<PhraseValue>> {
    Result<std::optional<std::string_view>> stored = txn.get(Table::phrases, join_key({code, text}));
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return std::optional<PhraseValue>();
    Result<PhraseValue> value = parse_phrase_value(**stored);
    // A value that does not parse counts as no phrase, in line with the listings; only a failing
    // read of the table is an error.
    if (!value) return std::optional<PhraseValue>();
    return std::optional<PhraseValue>(*value);
  });
}

Result<void> Store::remove_phrase(std::string_view code, std::string_view text) {
  if (Result<void> ok = check_phrase(code, text); !ok) return ok;
  return db_->write([&](Txn& txn) -> Result<void> {
    Result<bool> removed = txn.del(Table::phrases, join_key({code, text}));
    // Whether a row was there is not reported: removing an absent phrase succeeds.
    if (!removed) return std::unexpected(removed.error());
    return {};
  });
}

Result<std::vector<PhraseEntry>> Store::list_phrases() {
  return db_->read([&](Txn& txn) -> Result<std::vector<PhraseEntry>> {
    std::vector<PhraseEntry> out;
    Result<void> scanned = txn.scan(Table::phrases, {}, [&](std::string_view key, std::string_view value) {
      if (std::optional<PhraseEntry> entry = entry_of_phrases(key, value)) out.push_back(std::move(*entry));
      return true;
    });
    if (!scanned) return std::unexpected(scanned.error());
    return out;
  });
}

Result<std::vector<PhraseEntry>> Store::list_system_phrases() {
  return filtered(*this, [](const PhraseEntry& e) { return e.is_system; });
}

Result<std::vector<PhraseEntry>> Store::list_enabled_phrases() {
  return filtered(*this, [](const PhraseEntry& e) { return e.enabled; });
}

Result<void> Store::visit_user_phrases(std::optional<std::string_view> query,
                                       const std::function<bool(const PhraseEntry&)>& fn) {
  // A query of nothing but blanks trims to empty and so filters nothing. The match is on bytes, so
  // `Ab` does not find `ab`.
  const std::string_view needle = query ? trim(*query) : std::string_view();
  return db_->read([&](Txn& txn) -> Result<void> {
    return txn.scan(Table::phrases, {}, [&](std::string_view key, std::string_view value) {
      std::optional<PhraseEntry> e = entry_of_phrases(key, value);
      if (!e || e->is_system) return true;
      if (!needle.empty() && e->code.find(needle) == std::string::npos && e->text.find(needle) == std::string::npos) {
        return true;
      }
      // The visitor's answer is handed to the scan, while skipped rows answer true so that the
      // scan moves on. It runs while the read transaction is open.
      return fn(*e);
    });
  });
}

Result<PhrasePage> Store::list_user_phrases(std::optional<std::string_view> query, size_t offset, size_t limit) {
  PhrasePage page;
  Result<void> listed = visit_user_phrases(query, [&](const PhraseEntry& e) {
    // Before its increment `total` is the index of this match. With three matches, offset 1 and
    // limit 1, match 0 is passed over, match 1 is taken and match 2 is only counted, leaving a
    // total of 3.
    if (page.total++ >= offset && page.entries.size() < limit) page.entries.push_back(e);
    return true;
  });
  if (!listed) return std::unexpected(listed.error());
  return page;
}

// Rows that cannot be decoded are not in the listing, so they are neither removed nor counted.
Result<uint64_t> Store::clear_user_phrases() {
  Result<std::vector<PhraseEntry>> all = list_phrases();
  if (!all) return std::unexpected(all.error());
  uint64_t removed = 0;
  for (const PhraseEntry& e : *all) {
    if (e.is_system) continue;
    if (Result<void> r = remove_listed(*db_, e); !r) return std::unexpected(r.error());
    ++removed;
  }
  return removed;
}

Result<PhraseSyncCounts> Store::sync_system_phrases(std::span<const SystemPhrase> phrases) {
  // The whole list is checked before the first write, so a bad item is refused with the table
  // untouched.
  for (const SystemPhrase& p : phrases) {
    if (Result<void> ok = check_phrase(p.code, p.text); !ok) return std::unexpected(ok.error());
  }
  // Holds views into `phrases`, which outlives it; repeated items collapse into one.
  std::set<std::pair<std::string_view, std::string_view>> wanted;
  for (const SystemPhrase& p : phrases) wanted.emplace(p.code, p.text);

  Result<std::vector<PhraseEntry>> all = list_phrases();
  if (!all) return std::unexpected(all.error());
  PhraseSyncCounts counts;
  for (const PhraseEntry& e : *all) {
    if (!e.is_system || wanted.contains({e.code, e.text})) continue;
    if (Result<void> r = remove_listed(*db_, e); !r) return std::unexpected(r.error());
    ++counts.removed;
  }
  // Each item reads its row afresh, so a repeated code and text meets the row written by the
  // first: the later item wins and counts as updated.
  for (const SystemPhrase& p : phrases) {
    Result<std::optional<PhraseValue>> row = get_phrase(p.code, p.text);
    if (!row) return std::unexpected(row.error());
    PhraseValue next{p.weight, p.position, true, true, false};
    if (*row) {
      if (!(*row)->is_system) continue;  // a user's own phrase of the same code and text
      // Keeps a system phrase disabled if it was. This has to come before the comparison, or an
      // unchanged disabled row would look different and be switched on again.
      next.enabled = (*row)->enabled;
      if (**row == next) continue;  // unchanged: neither rewritten nor counted as updated
    }
    if (Result<void> r = put_phrase(p.code, p.text, next); !r) return std::unexpected(r.error());
    // `row` was read before the write, so it still tells a new row from a changed one.
    ++(*row ? counts.updated : counts.added);
  }
  return counts;
}

// To be called by whoever runs the sync, best after it succeeds, since a hash stored earlier would
// describe rows not yet written.
Result<void> Store::set_phrase_sys_hash(std::string_view hash) {
  return db_->write([&](Txn& txn) { return txn.put(Table::meta, kPhraseHashKey, hash); });
}

Result<std::optional<std::string>> Store::get_phrase_sys_hash() {
  return db_->read([&](Txn& txn) -> Result<std::optional<std::string>> {
    Result<std::optional<std::string_view>> stored = txn.get(Table::meta, kPhraseHashKey);
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return std::optional<std::string>();
    // Copied into a string so that the result does not depend on the transaction.
    return std::optional<std::string>(std::string(**stored));
  });
}

}  // namespace kavelune::store
