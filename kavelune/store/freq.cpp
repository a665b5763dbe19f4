/*
 * Stores how often and when a text was last chosen, one row per scheme, code and text. Calls that
 * name a single row strip the spaces from its code before building the key, so differently spaced
 * forms meet in one row. Where a code has several spellings, recording a choice changes one row
 * while reading adds the rows up. Arguments are checked before a transaction is opened, so a
 * refused call touches nothing.
 */
#include "kavelune/store/freq.h"

#include <algorithm>

#include "kavelune/store/keys.h"
#include "kavelune/store/store.h"
#include "kavelune/store/store_p.h"

namespace kavelune::store {

// The count comes first, in four bytes, then the time in eight; the offsets 0 and 4 in the decoder
// depend on this order. The casts through uint64_t carry a negative time there and back unchanged.
std::string encode_freq_value(const FreqValue& value) {
  std::string out;
  out.reserve(kFreqValueSize);
  put_u32(out, value.count);
  put_u64(out, static_cast<uint64_t>(value.last_used));
  return out;
}

// Bytes beyond the expected size are ignored; a shorter value gives nothing.
std::optional<FreqValue> decode_freq_value(std::string_view bytes) {
  if (bytes.size() < kFreqValueSize) return std::nullopt;
  return FreqValue{get_u32(bytes, 0), static_cast<int64_t>(get_u64(bytes, 4))};
}

namespace {

// Rows are keyed by the code without spaces whatever form the caller has, so that a row
// written by one path (commit, import, restore) is found and removed by every other.
std::string stored_code(std::string_view code) { return split_syllable_code(code).code; }

Result<void> check_freq(std::string_view scheme, std::string_view code, std::string_view text) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(code, "code");
  KV_STORE_CHECK(text, "text");
  return {};
}

// An error and a missing row stay distinct: the outer result fails for the first, the inner
// optional is empty for the second. A row too short to decode looks like a missing one.
Result<std::optional<FreqValue>> read_freq(Txn& txn, std::string_view key) {
  Result<std::optional<std::string_view>> value = txn.get(Table::freq, key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<FreqValue>();
  return decode_freq_value(**value);
}

// Takes the larger count and the later time separately instead of adding, so merging the same rows
// twice changes nothing. Stored (5, time 100) with incoming (3, time 200) becomes (5, time 200).
// The result is the number of rows passed in, even if several share a key.
Result<uint64_t> merge_rows(Txn& txn, std::string_view scheme, std::span<const FreqRow> rows) {
  for (const FreqRow& row : rows) {
    const std::string key = join_key({scheme, stored_code(row.code), row.text});
    Result<std::optional<FreqValue>> stored = read_freq(txn, key);
    if (!stored) return std::unexpected(stored.error());
    FreqValue next{row.count, row.last_used};
    if (*stored) next = FreqValue{std::max((*stored)->count, row.count), std::max((*stored)->last_used, row.last_used)};
    if (Result<void> r = txn.put(Table::freq, key, encode_freq_value(next)); !r) return std::unexpected(r.error());
  }
  return uint64_t{rows.size()};
}

// The scheme is checked on its own first, so that an empty list of rows does not let a bad one
// through. Row numbers in the message start at one.
Result<void> check_rows(std::string_view scheme, std::span<const FreqRow> rows) {
  KV_STORE_CHECK(scheme, "scheme key");
  for (size_t i = 0; i < rows.size(); ++i) {
    if (Result<void> ok = check_freq(scheme, rows[i].code, rows[i].text); !ok) {
      return fail("row {}: {}", i + 1, ok.error().message);
    }
  }
  return {};
}

}  // namespace

Result<void> Store::record_freq(std::string_view scheme, std::string_view code, std::string_view text) {
  if (Result<void> ok = check_freq(scheme, code, text); !ok) return ok;
  const int64_t now = db_->now();
  // The keys keep the order of `alike_codes`. The fallback below takes the front one, so the list
  // must not be empty and must begin with the code as given.
  std::vector<std::string> keys;
  for (const std::string& spelling : db_->alike_codes(scheme, stored_code(code))) {
    keys.push_back(join_key({scheme, spelling, text}));
  }
  return db_->write([&](Txn& txn) -> Result<void> {
    // The first spelling that has a row counts the choice; none has one: the code as given.
    const std::string* key = &keys.front();
    std::optional<FreqValue> stored;
    // Stops at the first row found. `get_freqs` adds up the rows of all spellings, so raising more
    // than one would count this choice twice.
    for (const std::string& k : keys) {
      Result<std::optional<FreqValue>> value = read_freq(txn, k);
      if (!value) return std::unexpected(value.error());
      if (!*value) continue;
      key = &k;
      stored = *value;
      break;
    }
    uint32_t count = 1;
    // A full counter stays at its maximum, as adding one would wrap it to zero.
    if (stored) count = stored->count == UINT32_MAX ? UINT32_MAX : stored->count + 1;
    return txn.put(Table::freq, *key, encode_freq_value(FreqValue{count, now}));
  });
}

Result<std::vector<std::optional<FreqValue>>> Store::get_freqs(std::span<const FreqKey> keys) {
  // Each key's rows under every spelling of its code, as (first row, row count) into `encoded`.
  std::vector<std::string> encoded;
  // Two keys with three and one spellings give (0, 3) and (3, 1) over four encoded keys.
  std::vector<std::pair<size_t, size_t>> rows;
  encoded.reserve(keys.size());
  rows.reserve(keys.size());
  for (const FreqKey& k : keys) {
    if (Result<void> ok = check_freq(k.scheme, k.code, k.text); !ok) return std::unexpected(ok.error());
    const std::vector<std::string> codes = db_->alike_codes(k.scheme, stored_code(k.code));
    rows.emplace_back(encoded.size(), codes.size());
    for (const std::string& code : codes) encoded.push_back(join_key({k.scheme, code, k.text}));
  }
  // One transaction serves all keys, so the counts belong to the same state of the store. The
  // answer has one entry per key in the order asked, empty where no spelling has a row.
  return db_->read([&](Txn& txn) -> Result<std::vector<std::optional<FreqValue>>> {
    std::vector<std::optional<FreqValue>> out;
    out.reserve(rows.size());
    for (const auto& [first, count] : rows) {
      // Rows kept under two spellings (older data) are one word's choices: they add up.
      std::optional<FreqValue> sum;
      for (size_t i = first; i < first + count; ++i) {
        Result<std::optional<FreqValue>> value = read_freq(txn, encoded[i]);
        if (!value) return std::unexpected(value.error());
        if (!*value) continue;
        if (!sum) {
          sum = *value;
          continue;
        }
        // Compares with the room left, because the sum itself could wrap: 4294967290 plus 10 has
        // room for only 5 and gives the maximum.
        sum->count = (*value)->count > UINT32_MAX - sum->count ? UINT32_MAX : sum->count + (*value)->count;
        sum->last_used = std::max(sum->last_used, (*value)->last_used);
      }
      out.push_back(sum);
    }
    return out;
  });
}

Result<std::vector<std::optional<lexicon::FreqRecord>>> Store::read_freqs(
    std::span<const lexicon::FreqLookup> keys) {
  std::vector<FreqKey> own;
  own.reserve(keys.size());
  for (const lexicon::FreqLookup& k : keys) own.push_back(FreqKey{k.scheme, k.code, k.text});
  Result<std::vector<std::optional<FreqValue>>> values = get_freqs(own);
  if (!values) return std::unexpected(values.error());
  std::vector<std::optional<lexicon::FreqRecord>> out;
  out.reserve(values->size());
  for (const std::optional<FreqValue>& v : *values) {
    out.push_back(v ? std::optional(lexicon::FreqRecord{v->count, v->last_used}) : std::nullopt);
  }
  return out;
}

// The prefix is matched as given, without stripping spaces, and has no separator after it, so "a"
// finds the rows of "a1" as well as those of "a". `fn` ends the visit by returning false.
Result<void> Store::visit_freq(std::string_view scheme, std::string_view code_prefix,
                              const std::function<bool(const FreqRow&)>& fn) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(code_prefix, "code prefix");
  return db_->read([&](Txn& txn) -> Result<void> {
    // One row is refilled for each match to reuse its strings, so `fn` must copy what it wants to
    // keep.
    FreqRow row;
    return txn.scan(Table::freq, join_key({scheme, code_prefix}), [&](std::string_view key, std::string_view value) {
      const auto parts = split_key<3>(key);
      const std::optional<FreqValue> freq = decode_freq_value(value);
      if (!parts || !freq) return true;
      row.code.assign((*parts)[1]);
      row.text.assign((*parts)[2]);
      row.count = freq->count;
      row.last_used = freq->last_used;
      return fn(row);
    });
  });
}

Result<FreqPage> Store::scan_freq(std::string_view scheme, std::string_view code_prefix, size_t offset,
                                  size_t limit) {
  FreqPage page;
  Result<void> scanned = visit_freq(scheme, code_prefix, [&](const FreqRow& row) {
    // `total` counts each match, also outside the page, which is why the visit never stops early.
    // With 10 matches, offset 2 and limit 3, the page holds the third to fifth and `total` is 10.
    // A limit of 0 takes everything from the offset on.
    if (page.total++ >= offset && (limit == 0 || page.rows.size() < limit)) page.rows.push_back(row);
    return true;
  });
  if (!scanned) return std::unexpected(scanned.error());
  return page;
}

Result<void> Store::remove_freq(std::string_view scheme, std::string_view code, std::string_view text) {
  if (Result<void> ok = check_freq(scheme, code, text); !ok) return ok;
  return db_->write([&](Txn& txn) -> Result<void> {
    const std::string reduced = stored_code(code);
    // `!r` tests only for an error; the bool inside the result is not looked at.
    if (Result<bool> r = txn.del(Table::freq, join_key({scheme, reduced, text})); !r) return std::unexpected(r.error());
    // Rows that older builds restored with their spaces go too.
    if (reduced != code) {
      if (Result<bool> r = txn.del(Table::freq, join_key({scheme, code, text})); !r) return std::unexpected(r.error());
    }
    return {};
  });
}

Result<uint64_t> Store::clear_freq(std::string_view scheme) {
  KV_STORE_CHECK(scheme, "scheme key");
  // The empty second part closes the scheme with a separator, so clearing "py" leaves a scheme
  // named "py2" alone.
  return db_->write([&](Txn& txn) { return txn.remove_prefix(Table::freq, join_key({scheme, {}})); });
}

Result<uint64_t> Store::import_freq(std::string_view scheme, std::span<const FreqRow> rows) {
  // One bad row refuses the whole batch before anything is written.
  if (Result<void> ok = check_rows(scheme, rows); !ok) return std::unexpected(ok.error());
  return db_->write([&](Txn& txn) { return merge_rows(txn, scheme, rows); });
}

// Follows the same rules as `import_freq` but drops the number of rows.
Result<void> Store::merge_freq(std::string_view scheme, std::span<const FreqRow> rows) {
  if (Result<void> ok = check_rows(scheme, rows); !ok) return ok;
  Result<uint64_t> merged = db_->write([&](Txn& txn) { return merge_rows(txn, scheme, rows); });
  if (!merged) return std::unexpected(merged.error());
  return {};
}

}  // namespace kavelune::store
