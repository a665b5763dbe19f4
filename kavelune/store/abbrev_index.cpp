/*
 * Keeps a secondary index from abbreviations to words and answers lookups through it. An index row
 * has an empty value; its key holds scheme, abbreviation, code and word. Insert, remove and
 * rebuild derive that key through the same helper, so a row is found again only with a mask that
 * gives the same abbreviation. Lookup scans the index and fetches each word's record from the word
 * table within one read transaction, so an index row with no word behind it adds nothing to the
 * answer.
 */
#include "kavelune/store/abbrev_index.h"

#include <algorithm>

#include "kavelune/store/keys.h"
#include "kavelune/store/store.h"
#include "kavelune/store/store_p.h"

namespace kavelune::store {
namespace {

// Judges the length by the lead byte alone: 0xE5 gives 3, a stray continuation byte gives 1. The
// cut to the remaining bytes keeps a truncated last character inside the text. `p` must be below
// the size, because `text[p]` is read first.
size_t utf8_length_abbrev_index(std::string_view text, size_t p) {
  const auto lead = static_cast<unsigned char>(text[p]);
  const size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(len, text.size() - p);
}

std::string abbrev_key(std::string_view scheme, std::string_view code, std::string_view word, uint64_t mask) {
  return join_key({scheme, abbreviation_of(code, mask), code, word});
}

}  // namespace

// Mask bits are byte offsets into `code`, tested where a character starts: "xian" with mask 5
// gives "xa", with mask 1 just "x".
std::string abbreviation_of(std::string_view code, uint64_t syllable_mask) {
  if (code.empty()) return {};
  if (syllable_mask == 0) {
    std::string out(kNoSyllableMark);
    out.append(code.substr(0, utf8_length_abbrev_index(code, 0)));
    return out;
  }
  std::string out;
  for (size_t p = 0; p < code.size();) {
    const size_t len = utf8_length_abbrev_index(code, p);
    // The bound is tested first because shifting a 64-bit value by 64 or more is undefined.
    // Characters starting past byte 63 add nothing.
    if (p < 64 && (syllable_mask >> p & 1)) out.append(code.substr(p, len));
    p += len;
  }
  return out;
}

Result<void> abbrev_insert(Txn& txn, Table abbrev_table, std::string_view scheme, std::string_view code,
                           std::string_view word, uint64_t syllable_mask) {
  return txn.put(abbrev_table, abbrev_key(scheme, code, word, syllable_mask), {});
}

Result<void> abbrev_remove(Txn& txn, Table abbrev_table, std::string_view scheme, std::string_view code,
                           std::string_view word, uint64_t syllable_mask) {
  Result<bool> removed = txn.del(abbrev_table, abbrev_key(scheme, code, word, syllable_mask));
  if (!removed) return std::unexpected(removed.error());
  return {};
}

// Gathers all keys before the first put, so nothing is written while the scan runs. Rows that do
// not decode are skipped and not counted in the result. It only adds rows and does not empty the
// index table.
Result<uint64_t> rebuild_abbrev_table(Txn& txn, Table abbrev_table, Table word_table) {
  std::vector<std::string> keys;
  Result<void> scanned = txn.scan(word_table, {}, [&](std::string_view key, std::string_view value) {
    const std::optional<WordKey> parts = split_word_key(key);
    const std::optional<WordValue> record = decode_word_value(value);
    if (parts && record) keys.push_back(abbrev_key(parts->scheme, parts->code, parts->word, record->syllable_mask));
    return true;
  });
  if (!scanned) return std::unexpected(scanned.error());
  for (const std::string& key : keys) {
    if (Result<void> put = txn.put(abbrev_table, key, {}); !put) return std::unexpected(put.error());
  }
  return uint64_t{keys.size()};
}

Result<std::vector<WordEntry>> Store::lookup_by_abbrev(std::string_view abbrev_table, std::string_view word_table,
                                                       std::string_view scheme, std::string_view abbrev,
                                                       size_t limit) {
  const std::optional<Table> abbrevs = table_by_name(abbrev_table);
  const std::optional<Table> words = table_by_name(word_table);
  if (!abbrevs || !words) return fail("no such table pair: {}, {}", abbrev_table, word_table);
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(abbrev, "abbreviation");

  std::vector<std::string> search;
  search.emplace_back(abbrev);
  // Words indexed without syllables are filed under their first character only, so "nh" also
  // searches U+0001 with "n" and can return a word that merely starts with "n". Being second, this
  // search comes after the full matches and gets what is left of `limit`.
  if (!abbrev.empty()) search.push_back(std::string(kNoSyllableMark) + std::string(abbrev.substr(0, utf8_length_abbrev_index(abbrev, 0))));

  return db_->read([&](Txn& txn) -> Result<std::vector<WordEntry>> {
    std::vector<WordEntry> out;
    for (const std::string& k : search) {
      if (limit != 0 && out.size() >= limit) break;
      // The empty last part ends the prefix with a separator, so "nh" does not match rows filed
      // under "nhm".
      const std::string prefix = join_key({scheme, k, {}});
      std::optional<Error> failed;
      Result<void> scanned = txn.scan(*abbrevs, prefix, [&](std::string_view key, std::string_view) {
        const std::string_view rest = key.substr(prefix.size());
        // GCC 12, once this lambda is inlined into the scan, reports the length it cannot bound here as a
        // read past any object (-Wstringop-overread inside string_view::find); `rest` is a view into the
        // key and find reads no further than its size.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
        const size_t nul = rest.find('\0');
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        if (nul == std::string_view::npos) return true;
        const std::string_view code = rest.substr(0, nul);
        const std::string_view word = rest.substr(nul + 1);
        Result<std::optional<std::string_view>> value = txn.get(*words, join_key({scheme, code, word}));
        if (!value) {
          // The callback can only say whether to go on, so the error leaves through `failed` and
          // is returned after the scan.
          failed = value.error();
          return false;
        }
        if (!*value) return true;
        const std::optional<WordValue> record = decode_word_value(**value);
        if (!record) return true;
        out.push_back(WordEntry{std::string(code), std::string(word), record->weight, record->count,
                                record->created_at, record->syllable_mask});
        return limit == 0 || out.size() < limit;
      });
      if (!scanned) return std::unexpected(scanned.error());
      if (failed) return std::unexpected(*failed);
    }
    return out;
  });
}

}  // namespace kavelune::store
