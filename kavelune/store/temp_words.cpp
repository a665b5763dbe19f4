// Temporary words: learned by the service itself, promoted to user words, evicted above the
// configured limit.
#include <algorithm>

#include "kavelune/base/log.h"
#include "kavelune/store/keys.h"
#include "kavelune/store/store.h"
#include "kavelune/store/store_p.h"

namespace kavelune::store {
namespace {

// Caps the weight a caller passes in when learning or merging: 12000 is stored as 10000, 800 stays
// 800. There is no lower bound.
constexpr int32_t kMaxTempWeight = 10000;
// The weight a promoted word gets at least. The temporary weight is not carried over, so a word
// learned at 8000 enters the user words with 1000.
constexpr int32_t kPromotedWeight = 1000;
// Eviction runs on one call out of this many.
constexpr uint64_t kEvictionRhythm = 64;
constexpr std::string_view kAutoPhraseLogTarget = "kavelune_coordinator::auto_phrase";

// An empty optional stands for a missing key and for a record that cannot be decoded, so callers
// handle both as not stored. A failed read is passed on as an error.
Result<std::optional<WordValue>> read_word_temp_words(Txn& txn, Table table, std::string_view key) {
  Result<std::optional<std::string_view>> value = txn.get(table, key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<WordValue>();
  return decode_word_value(**value);
}

// One learning of a temporary word inside the caller's transaction; the new count.
Result<uint32_t> learn_in(Txn& txn, std::string_view scheme, std::string_view code, std::string_view word,
                          int32_t weight, uint64_t syllable_mask, int64_t now) {
  const std::string key = join_key({scheme, code, word});
  Result<std::optional<WordValue>> stored = read_word_temp_words(txn, Table::temp_words, key);
  if (!stored) return std::unexpected(stored.error());
  // A record too short to decode is damaged: it is written afresh, as a first learning.
  WordValue next{std::min(weight, kMaxTempWeight), 1, static_cast<uint64_t>(now), syllable_mask};
  // A repeated learning raises only the count. Weight and creation time stay as first stored, and
  // the weight passed in is ignored: learned at 800 and again at 900, the word has weight 800 and
  // count 2. The mask is filled in only if the stored one is 0.
  if (const std::optional<WordValue>& old = *stored) {
    // A count at its largest value stays there instead of wrapping to 0.
    next = WordValue{old->weight, old->count == UINT32_MAX ? old->count : old->count + 1, old->created_at,
                     old->syllable_mask != 0 ? old->syllable_mask : syllable_mask};
  }
  if (Result<void> r = txn.put(Table::temp_words, key, encode_word_value(next)); !r) return std::unexpected(r.error());
  // The index entry depends on the mask, so when a mask of 0 is replaced, the entry made for the
  // old mask has to go, or the index would keep it beside the new one.
  if (*stored && (*stored)->syllable_mask != next.syllable_mask) {
    Result<void> r = abbrev_remove(txn, Table::temp_abbrev, scheme, code, word, (*stored)->syllable_mask);
    if (!r) return std::unexpected(r.error());
  }
  // Called on each learning, even when the mask has not changed.
  Result<void> r = abbrev_insert(txn, Table::temp_abbrev, scheme, code, word, next.syllable_mask);
  if (!r) return std::unexpected(r.error());
  return next.count;
}

// Moves a temporary word into the user words inside the caller's transaction; whether it did.
Result<bool> promote_in(Txn& txn, std::string_view scheme, std::string_view code, std::string_view word) {
  const std::string key = join_key({scheme, code, word});
  Result<std::optional<WordValue>> temp = read_word_temp_words(txn, Table::temp_words, key);
  if (!temp) return std::unexpected(temp.error());
  // Nothing to promote is not an error: the user words stay untouched and the caller gets false.
  if (!*temp) return false;
  const WordValue t = **temp;
  Result<std::optional<WordValue>> user = read_word_temp_words(txn, Table::user_words, key);
  if (!user) return std::unexpected(user.error());
  // For a word the user table lacks, count, creation time and mask move over as they are; only the
  // weight is set anew.
  WordValue next{kPromotedWeight, t.count, t.created_at, t.syllable_mask};
  if (const std::optional<WordValue>& u = *user) {
    // The counts add up; a count past the 32-bit range stays at its largest value.
    const uint64_t sum = uint64_t{u->count} + t.count;
    // The user record has priority: its creation time and any mask other than 0 stay, and its
    // weight can only rise. A user word with weight 700 and count 3 meeting a temporary count of 2
    // becomes weight 1000 and count 5; a weight of 1500 would stay.
    next = WordValue{std::max(u->weight, kPromotedWeight), static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX)),
                     u->created_at, u->syllable_mask != 0 ? u->syllable_mask : t.syllable_mask};
  }
  if (Result<void> r = txn.put(Table::user_words, key, encode_word_value(next)); !r) return std::unexpected(r.error());
  // Only a user mask of 0 that has just been filled in gets here; its old index entry is taken out
  // before the new one is inserted.
  if (*user && (*user)->syllable_mask != next.syllable_mask) {
    Result<void> r = abbrev_remove(txn, Table::user_abbrev, scheme, code, word, (*user)->syllable_mask);
    if (!r) return std::unexpected(r.error());
  }
  if (Result<void> r = abbrev_insert(txn, Table::user_abbrev, scheme, code, word, next.syllable_mask); !r) {
    return std::unexpected(r.error());
  }
  // The temporary record and its index entry go in the same transaction that wrote the user word.
  // The entry is found with the temporary mask t, which may differ from the mask kept in the user
  // record.
  if (Result<bool> r = txn.del(Table::temp_words, key); !r) return std::unexpected(r.error());
  if (Result<void> r = abbrev_remove(txn, Table::temp_abbrev, scheme, code, word, t.syllable_mask); !r) {
    return std::unexpected(r.error());
  }
  return true;
}

}  // namespace

Result<uint32_t> Store::learn_temp_word(std::string_view scheme, std::string_view code, std::string_view word,
                                        int32_t weight, uint64_t syllable_mask) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(code, "code");
  KV_STORE_CHECK(word, "word");
  // The time is read once, before the transaction, and is used only if the word turns out to be
  // new.
  const int64_t now = db_->now();
  return db_->write([&](Txn& txn) { return learn_in(txn, scheme, code, word, weight, syllable_mask, now); });
}

// Learns and, if the count has reached promote_at, promotes within one transaction, so no other
// writer can come between the two steps. With promote_at 3 the first two calls return counts 1 and
// 2, and the third returns 3 with promoted set. The temporary record is then gone, so learning the
// word once more starts again at 1.
Result<TempLearning> Store::learn_and_promote_temp_word(std::string_view scheme, std::string_view code,
                                                        std::string_view word, int32_t weight, uint64_t syllable_mask,
                                                        uint64_t promote_at) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(code, "code");
  KV_STORE_CHECK(word, "word");
  const int64_t now = db_->now();
  return db_->write([&](Txn& txn) -> Result<TempLearning> {
    Result<uint32_t> count = learn_in(txn, scheme, code, word, weight, syllable_mask, now);
    if (!count) return std::unexpected(count.error());
    // The count reported is the temporary one, even if promotion adds it to a larger count in the
    // user words.
    TempLearning out{*count, false};
    // A promote_at of 0 turns promotion off; without this test every count would reach it.
    if (promote_at != 0 && *count >= promote_at) {
      Result<bool> promoted = promote_in(txn, scheme, code, word);
      if (!promoted) return std::unexpected(promoted.error());
      out.promoted = *promoted;
    }
    return out;
  });
}

// Promotes whatever the count is; false means that no usable temporary record was found.
Result<bool> Store::promote_temp_word(std::string_view scheme, std::string_view code, std::string_view word) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(code, "code");
  KV_STORE_CHECK(word, "word");
  return db_->write([&](Txn& txn) { return promote_in(txn, scheme, code, word); });
}

Result<std::vector<WordEntry>> Store::lookup_temp_words(std::string_view scheme, std::string_view code) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(code, "code");
  return db_->read([&](Txn& txn) { return lookup_words(txn, Table::temp_words, scheme, code); });
}

// The prefix is compared as text, not by syllables: ni finds both ni and nihao. An empty prefix
// covers the whole scheme, and limit 0 means no limit.
Result<std::vector<WordEntry>> Store::scan_temp_words(std::string_view scheme, std::string_view prefix,
                                                      size_t limit) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(prefix, "code prefix");
  return db_->read([&](Txn& txn) { return scan_words(txn, Table::temp_words, scheme, prefix, limit); });
}

// Removes the word together with its abbreviation entry. The result does not tell whether the word
// was stored.
Result<void> Store::remove_temp_word(std::string_view scheme, std::string_view code, std::string_view word) {
  KV_STORE_CHECK(scheme, "scheme key");
  KV_STORE_CHECK(code, "code");
  KV_STORE_CHECK(word, "word");
  return db_->write(
      [&](Txn& txn) { return remove_word(txn, Table::temp_words, Table::temp_abbrev, scheme, code, word); });
}

Result<uint64_t> Store::count_temp_words(std::string_view scheme) {
  KV_STORE_CHECK(scheme, "scheme key");
  uint64_t n = 0;
  Result<void> counted = db_->read([&](Txn& txn) {
    // The comma expression counts the entry and then yields true, which keeps the scan going.
    // Records that cannot be decoded are not visited and so not counted.
    return visit_words(txn, Table::temp_words, scheme, {}, [&](const WordEntry&) { return ++n, true; });
  });
  if (!counted) return std::unexpected(counted.error());
  return n;
}

// Empties both the words and their index for this scheme; the number returned counts words, not
// index entries.
Result<uint64_t> Store::clear_temp_words(std::string_view scheme) {
  KV_STORE_CHECK(scheme, "scheme key");
  return db_->write([&](Txn& txn) { return clear_words(txn, Table::temp_words, Table::temp_abbrev, scheme); });
}

// Deletes the lowest weights until limit rows remain and returns how many went. A limit of 0
// deletes every row of the scheme, unlike in evict_temp_words, where 0 turns eviction off.
Result<uint64_t> Store::trim_temp_words(std::string_view scheme, uint64_t limit) {
  KV_STORE_CHECK(scheme, "scheme key");
  return db_->write([&](Txn& txn) -> Result<uint64_t> {
    struct Row {
      std::string key;
      int32_t weight;
      uint64_t mask;
    };
    std::vector<Row> rows;
    // All rows are gathered before anything is deleted: the lowest weight can stand anywhere in
    // key order, and the table is not changed while it is being scanned. The keys are copied so
    // that they can be used after the scan.
    Result<void> scanned = txn.scan(Table::temp_words, join_key({scheme, {}}), [&](std::string_view key, std::string_view value) {
      const std::optional<WordValue> record = decode_word_value(value);
      // A record that cannot be decoded counts towards the limit with weight 0, so it goes before
      // rows of positive weight.
      rows.push_back(Row{std::string(key), record ? record->weight : 0, record ? record->syllable_mask : 0});
      return true;
    });
    if (!scanned) return std::unexpected(scanned.error());
    // Also keeps the unsigned subtraction below from wrapping around.
    if (rows.size() <= limit) return uint64_t{0};
    // The stable sort leaves equal weights in key order, so the choice is repeatable. With weights
    // 5, 3 and 3 under the keys a, b and c, limit 2 deletes b, and limit 1 deletes b and c.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.weight < b.weight; });
    const uint64_t excess = rows.size() - limit;
    for (uint64_t i = 0; i < excess; ++i) {
      if (Result<bool> r = txn.del(Table::temp_words, rows[i].key); !r) return std::unexpected(r.error());
      // The index entry can be worked out only from a key with all its parts; a row with another
      // key is deleted without this step.
      if (const std::optional<WordKey> parts = split_word_key(rows[i].key)) {
        Result<void> r = abbrev_remove(txn, Table::temp_abbrev, parts->scheme, parts->code, parts->word, rows[i].mask);
        if (!r) return std::unexpected(r.error());
      }
    }
    return excess;
  });
}

// Meant to be called often, with a counter the caller owns. Calls with limit 0 return before the
// counter moves. A failed trim is logged and gives 0, the same value as when nothing was deleted.
uint64_t evict_temp_words(std::atomic<uint64_t>& calls, uint64_t limit, Store& store, std::string_view scheme) {
  if (limit == 0) return 0;
  const uint64_t before = calls.fetch_add(1);
  // fetch_add gives the value before the increment, so with a counter starting at 0 the 64th call
  // sees 63 and trims, then the 128th. Since the increment is atomic, concurrent callers see
  // different values and only one of them hits the mark.
  if (before % kEvictionRhythm != kEvictionRhythm - 1) return 0;
  Result<uint64_t> deleted = store.trim_temp_words(scheme, limit);
  if (!deleted) {
    log::warn(kAutoPhraseLogTarget, "auto-phrase: 临时词库淘汰失败: {}", deleted.error().message);
    return 0;
  }
  if (*deleted > 0) log::debug(kAutoPhraseLogTarget, "auto-phrase: 临时词库淘汰 {} 条（上限 {}）", *deleted, limit);
  return *deleted;
}

// Merges by taking the larger weight and count instead of adding, so merging the same rows again
// leaves weights and counts as they are. A stored count of 4 meeting a row with 3 stays 4.
Result<void> Store::merge_temp_words(std::string_view scheme, std::span<const WordRow> rows) {
  KV_STORE_CHECK(scheme, "scheme key");
  std::vector<SyllableCode> codes;
  codes.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // Splits each code into the plain code used in keys and its syllable mask. Entry i belongs to
    // rows[i], and the write below relies on that. All rows are checked here, before the
    // transaction, so a bad one means that none is written.
    codes.push_back(split_syllable_code(rows[i].code));
    KV_STORE_CHECK(codes.back().code, "code");
    KV_STORE_CHECK(rows[i].text, "word");
  }
  const int64_t now = db_->now();
  return db_->write([&](Txn& txn) -> Result<void> {
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string& code = codes[i].code;
      const std::string& word = rows[i].text;
      const std::string key = join_key({scheme, code, word});
      // Read inside the loop, so a word that appears twice in rows is merged with what its first
      // row has just written.
      Result<std::optional<WordValue>> stored = read_word_temp_words(txn, Table::temp_words, key);
      if (!stored) return std::unexpected(stored.error());
      const int32_t weight = std::min(rows[i].weight, kMaxTempWeight);
      // A new word takes the row's count as it is, even 0, whereas learning starts at 1.
      WordValue next{weight, rows[i].count, static_cast<uint64_t>(now), codes[i].syllable_mask};
      if (const std::optional<WordValue>& old = *stored) {
        next = WordValue{std::max(weight, old->weight), std::max(rows[i].count, old->count), old->created_at,
                         old->syllable_mask != 0 ? old->syllable_mask : codes[i].syllable_mask};
      }
      if (Result<void> r = txn.put(Table::temp_words, key, encode_word_value(next)); !r) return r;
      if (*stored && (*stored)->syllable_mask != next.syllable_mask) {
        if (Result<void> r = abbrev_remove(txn, Table::temp_abbrev, scheme, code, word, (*stored)->syllable_mask); !r) {
          return r;
        }
      }
      if (Result<void> r = abbrev_insert(txn, Table::temp_abbrev, scheme, code, word, next.syllable_mask); !r) return r;
    }
    return {};
  });
}

}  // namespace kavelune::store
