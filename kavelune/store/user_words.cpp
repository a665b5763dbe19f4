// User words and the word-table operations that temporary words share.
#include <algorithm>

#include "kavelune/store/keys.h"
#include "kavelune/store/store.h"
#include "kavelune/store/store_p.h"

namespace kavelune::store {
namespace {

// Copies code and word, so the entry stays valid after the scan's views are gone.
WordEntry entry_of(std::string_view code, std::string_view word, const WordValue& v) {
  return WordEntry{std::string(code), std::string(word), v.weight, v.count, v.created_at, v.syllable_mask};
}

// A missing key and a record that cannot be decoded both come back as an empty optional; only a
// failed read is an error.
Result<std::optional<WordValue>> read_word(Txn& txn, Table table, std::string_view key) {
  Result<std::optional<std::string_view>> value = txn.get(table, key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<WordValue>();
  return decode_word_value(**value);
}

// The parts are checked in the order scheme, code, word, and the first bad one decides the
// message. Callers run this before opening a transaction.
Result<void> check_word(std::string_view scheme, std::string_view code, std::string_view word) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(code, "code");
  KV_STORE_CHECK(word, "word");
  return {};
}

// What an import row would do to the stored word.
enum class RowOutcome { added, updated, unchanged };
// The decision for one row, kept apart from the writing so that import and preview follow the same
// rules.
struct RowPlan {
  RowOutcome outcome = RowOutcome::unchanged;
  // The full record to store; for an unchanged row it equals the stored one.
  WordValue value;
  std::optional<uint64_t> old_mask;  // set when a record existed
};

// Touches no table. Weight and count each take the larger value, and the creation time stays.
// Stored weight 100 and count 2 meeting a row with 80 and 3 gives an update to 100 and 3; a row
// with 80 and 2 changes nothing.
RowPlan plan_import_row(const std::optional<WordValue>& stored, const WordRow& row, uint64_t mask, int64_t now) {
  RowPlan plan;
  if (!stored) {
    plan.outcome = RowOutcome::added;
    plan.value = WordValue{row.weight, row.count, static_cast<uint64_t>(now), mask};
    return plan;
  }
  plan.old_mask = stored->syllable_mask;
  // A known mask is never replaced by the row's; only a stored 0 is filled in. If both are 0, this
  // alone does not make the row an update.
  const uint64_t new_mask = stored->syllable_mask != 0 ? stored->syllable_mask : mask;
  if (new_mask == stored->syllable_mask && stored->weight >= row.weight && stored->count >= row.count) {
    plan.outcome = RowOutcome::unchanged;
    plan.value = *stored;
    return plan;
  }
  plan.outcome = RowOutcome::updated;
  plan.value = WordValue{std::max(stored->weight, row.weight), std::max(stored->count, row.count),
                         stored->created_at, new_mask};
  return plan;
}

}  // namespace

Result<std::vector<WordEntry>> lookup_words(Txn& txn, Table words, std::string_view scheme, std::string_view code) {
  // The empty last part ends the prefix with a separator, so only this exact code matches: ni does
  // not find nihao.
  const std::string prefix = join_key({scheme, code, {}});
  std::vector<WordEntry> out;
  Result<void> scanned = txn.scan(words, prefix, [&](std::string_view key, std::string_view value) {
    if (const std::optional<WordValue> record = decode_word_value(value)) {
      // What follows the prefix is the word. Cutting it off by length keeps a NUL inside the word
      // intact.
      out.push_back(entry_of(code, key.substr(prefix.size()), *record));
    }
    return true;
  });
  if (!scanned) return std::unexpected(scanned.error());
  return out;
}

// Visits the usable records in key order until fn returns false. One entry object is refilled for
// each row, so fn must copy whatever it wants to keep beyond the call.
Result<void> visit_words(Txn& txn, Table words, std::string_view scheme, std::string_view prefix,
                         const std::function<bool(const WordEntry&)>& fn) {
  WordEntry entry;
  // No separator follows the code prefix here, so ni also matches nihao. The scheme is still
  // closed by one, which keeps py apart from py2.
  return txn.scan(words, join_key({scheme, prefix}), [&](std::string_view key, std::string_view value) {
    const std::optional<WordKey> parts = split_word_key(key);
    const std::optional<WordValue> record = decode_word_value(value);
    // Returning true skips a row whose key has too few parts or whose value cannot be decoded, and
    // goes on with the next.
    if (!parts || !record) return true;
    entry.code.assign(parts->code);
    entry.word.assign(parts->word);
    entry.weight = record->weight;
    entry.count = record->count;
    entry.created_at = record->created_at;
    entry.syllable_mask = record->syllable_mask;
    return fn(entry);
  });
}

Result<std::vector<WordEntry>> scan_words(Txn& txn, Table words, std::string_view scheme, std::string_view prefix,
                                          size_t limit) {
  std::vector<WordEntry> out;
  Result<void> scanned = visit_words(txn, words, scheme, prefix, [&](const WordEntry& e) {
    out.push_back(e);
    // The entry is added before the test, so limit 1 stops after the first. The check for 0 is
    // needed because no size is below 0, and the scan would otherwise end after one entry.
    return limit == 0 || out.size() < limit;
  });
  if (!scanned) return std::unexpected(scanned.error());
  return out;
}

// Reads the record before deleting it, because its mask is needed to find the index entry. If the
// record cannot be decoded, the word is still deleted but the index is left alone, as the mask is
// unknown.
Result<void> remove_word(Txn& txn, Table words, Table abbrev, std::string_view scheme, std::string_view code,
                         std::string_view word) {
  const std::string key = join_key({scheme, code, word});
  Result<std::optional<WordValue>> stored = read_word(txn, words, key);
  if (!stored) return std::unexpected(stored.error());
  if (Result<bool> removed = txn.del(words, key); !removed) return std::unexpected(removed.error());
  if (*stored) return abbrev_remove(txn, abbrev, scheme, code, word, (*stored)->syllable_mask);
  return {};
}

// Clears words and index by the same scheme prefix, so both must be changed in one transaction.
// The separator at its end means that clearing py leaves py2 alone.
Result<uint64_t> clear_words(Txn& txn, Table words, Table abbrev, std::string_view scheme) {
  const std::string prefix = join_key({scheme, {}});
  Result<uint64_t> removed = txn.remove_prefix(words, prefix);
  if (!removed) return removed;
  if (Result<uint64_t> index = txn.remove_prefix(abbrev, prefix); !index) return index;
  return removed;
}

Result<void> Store::add_user_word(std::string_view scheme, std::string_view code, std::string_view word,
                                  int32_t weight, uint64_t syllable_mask) {
  if (Result<void> ok = check_word(scheme, code, word); !ok) return ok;
  const int64_t now = db_->now();
  return db_->write([&](Txn& txn) -> Result<void> {
    const std::string key = join_key({scheme, code, word});
    Result<std::optional<WordValue>> stored = read_word(txn, Table::user_words, key);
    if (!stored) return std::unexpected(stored.error());
    // A word added by hand starts with count 0; temporary words start at 1.
    WordValue next{weight, 0, static_cast<uint64_t>(now), syllable_mask};
    if (const std::optional<WordValue>& old = *stored) {
      // Adding a stored word again can raise its weight but not lower it: 5 stays 5 when 3 is
      // given and becomes 9 when 9 is given. Count and creation time are kept. To lower a weight,
      // use set_user_word_weight.
      next = WordValue{std::max(old->weight, weight), old->count, old->created_at,
                       old->syllable_mask != 0 ? old->syllable_mask : syllable_mask};
      // True only when a stored mask of 0 is being filled in; the entry made for the old mask must
      // go first.
      if (old->syllable_mask != next.syllable_mask) {
        if (Result<void> r = abbrev_remove(txn, Table::user_abbrev, scheme, code, word, old->syllable_mask); !r) {
          return r;
        }
      }
    }
    if (Result<void> r = abbrev_insert(txn, Table::user_abbrev, scheme, code, word, next.syllable_mask); !r) return r;
    return txn.put(Table::user_words, key, encode_word_value(next));
  });
}

Result<std::vector<WordEntry>> Store::lookup_user_words(std::string_view scheme, std::string_view code) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(code, "code");
  return db_->read([&](Txn& txn) { return lookup_words(txn, Table::user_words, scheme, code); });
}

Result<std::vector<WordEntry>> Store::scan_user_words(std::string_view scheme, std::string_view prefix,
                                                      size_t limit) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(prefix, "code prefix");
  return db_->read([&](Txn& txn) { return scan_words(txn, Table::user_words, scheme, prefix, limit); });
}

// fn runs inside the read transaction, so a slow fn keeps that transaction open. The entry it
// receives is valid only during the call.
Result<void> Store::visit_user_words(std::string_view scheme, std::string_view prefix,
                                     const std::function<bool(const WordEntry&)>& fn) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(prefix, "code prefix");
  return db_->read([&](Txn& txn) { return visit_words(txn, Table::user_words, scheme, prefix, fn); });
}

Result<uint64_t> Store::count_user_words(std::string_view scheme) {
  uint64_t n = 0;
  // The scheme is checked by visit_user_words, whose error is passed on, so this method needs no
  // check of its own.
  Result<void> counted = visit_user_words(scheme, {}, [&](const WordEntry&) { return ++n, true; });
  if (!counted) return std::unexpected(counted.error());
  return n;
}

// The mask is folded back into the code text, from which an import splits it out again. Creation
// times are not part of a row, so a word imported into another store gets the time of that import.
Result<std::vector<WordRow>> Store::export_user_words(std::string_view scheme) {
  std::vector<WordRow> rows;
  Result<void> read = visit_user_words(scheme, {}, [&](const WordEntry& e) {
    rows.push_back(WordRow{join_syllable_code(e.code, e.syllable_mask), e.word, e.weight, e.count});
    return true;
  });
  if (!read) return std::unexpected(read.error());
  return rows;
}

Result<void> Store::remove_user_word(std::string_view scheme, std::string_view code, std::string_view word) {
  if (Result<void> ok = check_word(scheme, code, word); !ok) return ok;
  return db_->write(
      [&](Txn& txn) { return remove_word(txn, Table::user_words, Table::user_abbrev, scheme, code, word); });
}

Result<uint64_t> Store::clear_user_words(std::string_view scheme) {
  KV_STORE_CHECK(scheme, "scheme key");
  // Words and index go in one transaction; the result is the number of words removed.
  return db_->write([&](Txn& txn) { return clear_words(txn, Table::user_words, Table::user_abbrev, scheme); });
}

// Every row is checked before the write begins, so one bad row means nothing is imported.
// first_row only shifts the row number in the message: with first_row 1, a bad second row is
// reported as row 2.
Result<WordImportCounts> Store::import_user_words(std::string_view scheme, std::span<const WordRow> rows,
                                                  uint64_t first_row) {
  KV_STORE_CHECK(scheme, "scheme key");
  std::vector<SyllableCode> codes;
  codes.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    codes.push_back(split_syllable_code(rows[i].code));
    if (Result<void> ok = check_word(scheme, codes.back().code, rows[i].text); !ok) {
      return fail("row {}: {}", first_row + i, ok.error().message);
    }
  }
  const int64_t now = db_->now();
  return db_->write([&](Txn& txn) -> Result<WordImportCounts> {
    // Declared inside the callback, so any run of it starts counting from zero.
    WordImportCounts counts;
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string& code = codes[i].code;
      const std::string key = join_key({scheme, code, rows[i].text});
      // Reads through the transaction, so a word repeated in rows is compared with what its
      // earlier row has written: the first counts as added, the second as updated or unchanged.
      Result<std::optional<WordValue>> stored = read_word(txn, Table::user_words, key);
      if (!stored) return std::unexpected(stored.error());
      const RowPlan plan = plan_import_row(*stored, rows[i], codes[i].syllable_mask, now);
      // Neither the record nor the index is written for such a row, so importing the same rows
      // again changes nothing.
      if (plan.outcome == RowOutcome::unchanged) {
        ++counts.unchanged;
        continue;
      }
      if (Result<void> r = txn.put(Table::user_words, key, encode_word_value(plan.value)); !r) {
        return std::unexpected(r.error());
      }
      // Only for a stored word whose mask of 0 is replaced; a new word has no old entry to remove.
      if (plan.old_mask && *plan.old_mask != plan.value.syllable_mask) {
        if (Result<void> r = abbrev_remove(txn, Table::user_abbrev, scheme, code, rows[i].text, *plan.old_mask); !r) {
          return std::unexpected(r.error());
        }
      }
      // The index is written for a new word or a changed mask. If just the weight or count rose,
      // the existing entry still fits.
      if (!plan.old_mask || *plan.old_mask != plan.value.syllable_mask) {
        Result<void> r = abbrev_insert(txn, Table::user_abbrev, scheme, code, rows[i].text, plan.value.syllable_mask);
        if (!r) return std::unexpected(r.error());
      }
      // The conditional picks the counter itself, not a copy, so the increment reaches counts.
      ++(plan.outcome == RowOutcome::added ? counts.added : counts.updated);
    }
    return counts;
  });
}

// Runs the same plan as the import but in a read transaction, so nothing is stored. Rows in error
// messages are numbered from 1.
Result<WordImportPreview> Store::preview_user_word_import(std::string_view scheme, std::span<const WordRow> rows) {
  KV_STORE_CHECK(scheme, "scheme key");
  for (size_t i = 0; i < rows.size(); ++i) {
    if (Result<void> ok = check_word(scheme, split_syllable_code(rows[i].code).code, rows[i].text); !ok) {
      return fail("row {}: {}", i + 1, ok.error().message);
    }
  }
  return db_->read([&](Txn& txn) -> Result<WordImportPreview> {
    WordImportPreview preview;
    for (const WordRow& row : rows) {
      const SyllableCode split = split_syllable_code(row.code);
      Result<std::optional<WordValue>> stored =
          read_word(txn, Table::user_words, join_key({scheme, split.code, row.text}));
      if (!stored) return std::unexpected(stored.error());
      // The time may be 0 because the planned record is thrown away; only the outcome is used.
      const RowPlan plan = plan_import_row(*stored, row, split.syllable_mask, 0);
      if (plan.outcome == RowOutcome::unchanged) {
        ++preview.counts.unchanged;
        continue;
      }
      ++(plan.outcome == RowOutcome::added ? preview.counts.added : preview.counts.updated);
      // Keeps up to five samples, taken from added and updated rows, with the code written as in
      // the row, before splitting.
      if (preview.samples.size() < 5) preview.samples.push_back(row.code + " " + row.text);
    }
    return preview;
  });
}

// Sets the weight exactly as given, so it can go down as well as up. Gives false, and writes
// nothing, if the word is missing or its record cannot be decoded.
Result<bool> Store::set_user_word_weight(std::string_view scheme, std::string_view code, std::string_view word,
                                         int32_t weight) {
  if (Result<void> ok = check_word(scheme, code, word); !ok) return std::unexpected(ok.error());
  return db_->write([&](Txn& txn) -> Result<bool> {
    const std::string key = join_key({scheme, code, word});
    Result<std::optional<WordValue>> stored = read_word(txn, Table::user_words, key);
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return false;
    // Changes the weight in a copy of the record. The mask stays the same, so the abbreviation
    // index needs no update.
    WordValue next = **stored;
    next.weight = weight;
    if (Result<void> r = txn.put(Table::user_words, key, encode_word_value(next)); !r) return std::unexpected(r.error());
    return true;
  });
}

}  // namespace kavelune::store
