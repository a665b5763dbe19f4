// kavelune/store/store.h: the user-data store, one LMDB environment in the user data folder.
//
// Every operation takes the store's one mutex for its whole transaction, so no two
// transactions overlap (reads included) and a caller sees all or none of another operation's
// changes. Every failure comes back as an `Error` carrying the storage message; nothing is
// thrown and nothing is retried, except that a full map is grown and the transaction rerun.
// Key parts that callers pass in (scheme key, code, word, phrase code and text, kind) must not
// hold NUL: such a call fails before it touches the database.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/store/freq.h"
#include "kavelune/store/phrases.h"
#include "kavelune/store/quick_format.h"
#include "kavelune/store/shadow.h"
#include "kavelune/store/stats.h"
#include "kavelune/store/word_record.h"

namespace kavelune::store {

inline constexpr uint32_t kStoreSchemaVersion = 1;
inline constexpr std::string_view kStoreLogTarget = "kavelune_store::store";

// The tables that `Store::lookup_by_abbrev` takes by name.
using lexicon::kTempAbbrevTable;
using lexicon::kTempWordsTable;
using lexicon::kUserAbbrevTable;
using lexicon::kUserWordsTable;

struct StoreOptions {
  // How long the open keeps asking for a database that another process still holds (a
  // previous instance that is just ending); 0 fails at once.
  std::chrono::milliseconds lock_wait{0};
  // Unix seconds for new records; the system clock when empty. Values below 0 are stored as 0.
  std::function<int64_t()> clock;
  // The first map size. LMDB on Windows makes the file this large at once, so it starts small
  // and doubles whenever a transaction fills it.
  uint64_t initial_map_size = uint64_t{8} << 20;
};

struct WordImportCounts {
  uint64_t added = 0;
  uint64_t updated = 0;
  uint64_t unchanged = 0;

  friend bool operator==(const WordImportCounts&, const WordImportCounts&) = default;
};

struct WordImportPreview {
  WordImportCounts counts;
  std::vector<std::string> samples;  // "code text" of the first five added or updated rows
};

// What one learning of a temporary word did.
struct TempLearning {
  uint32_t count = 0;     // the word's count after it
  bool promoted = false;  // it became a user word (and left the temporary words)
  friend bool operator==(const TempLearning&, const TempLearning&) = default;
};

namespace detail {
struct Database;
}

// Also the word source of the lexicon's user and temporary dictionaries.
class Store final : public lexicon::Store {
 public:
  // Creates the folder when missing; the file is `userdata.mdb` in it, beside LMDB's
  // `userdata.mdb-lock` and the owner's `userdata.mdb-owner`. Each must be a file of the store's
  // own: a link at any of them (dangling or not) or a file with another name (a hard link) is
  // refused and left as it is, so that nothing outside the folder is made or written.
  static Result<std::shared_ptr<Store>> open(const std::filesystem::path& dir, StoreOptions options = {});
  ~Store() override;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& path() const;
  // The stored `schema_version`; 0 when absent or not 4 bytes long.
  Result<uint32_t> read_schema_version();

  // The codes of `scheme` that are spelled more than one way (pinyin's ü, "lve" or "lue"): its
  // selection counts and its hidden and pinned candidates are read under every spelling of a
  // code that reads as it, and a change goes to the one spelling already stored (the code as
  // given when none is), so that one choice is never kept under two keys. Word lookups stay as
  // they are (the lexicon asks them under each spelling); the listings, imports and removals
  // by code take the code as given. Replaces an earlier table of the scheme; any thread.
  void set_code_spellings(std::string_view scheme, lexicon::CodeSpellings spellings);
  // The table of `scheme`, empty when it has none.
  lexicon::CodeSpellings code_spellings(std::string_view scheme);

  // User words. Codes are given without spaces, with their mask (`split_syllable_code`).
  Result<void> add_user_word(std::string_view scheme, std::string_view code, std::string_view word, int32_t weight,
                             uint64_t syllable_mask);
  Result<std::vector<WordEntry>> lookup_user_words(std::string_view scheme, std::string_view code) override;
  // `limit` 0: no limit. Codes equal to the prefix come first, then longer ones in key order.
  Result<std::vector<WordEntry>> scan_user_words(std::string_view scheme, std::string_view prefix,
                                                 size_t limit) override;
  // Calls `fn` with each user word whose code begins with `prefix`, in key order, until it
  // returns false, so that a listing keeps what it needs rather than a copy of the table. The
  // entry lives for the call only; `fn` runs under the store's lock and must not call the store.
  Result<void> visit_user_words(std::string_view scheme, std::string_view prefix,
                                const std::function<bool(const WordEntry&)>& fn);
  Result<uint64_t> count_user_words(std::string_view scheme);
  Result<std::vector<WordRow>> export_user_words(std::string_view scheme);
  Result<void> remove_user_word(std::string_view scheme, std::string_view code, std::string_view word);
  Result<uint64_t> clear_user_words(std::string_view scheme);
  // One transaction for the whole list: a failing row stores none of them. Errors number the
  // rows from `first_row`, for a caller that writes a long list in parts.
  Result<WordImportCounts> import_user_words(std::string_view scheme, std::span<const WordRow> rows,
                                             uint64_t first_row = 1);
  Result<WordImportPreview> preview_user_word_import(std::string_view scheme, std::span<const WordRow> rows);
  // Sets the weight of a stored word, keeping its count, time and mask; false (nothing written)
  // when the word is not stored.
  Result<bool> set_user_word_weight(std::string_view scheme, std::string_view code, std::string_view word,
                                    int32_t weight);

  // Temporary words. The weight of the first learning is kept (capped at 10000).
  Result<uint32_t> learn_temp_word(std::string_view scheme, std::string_view code, std::string_view word,
                                   int32_t weight, uint64_t syllable_mask);
  Result<bool> promote_temp_word(std::string_view scheme, std::string_view code, std::string_view word);
  // One learning and, once the count reaches `promote_at` (0: never), the promotion, in one
  // transaction: a word the service learned is never left half moved.
  Result<TempLearning> learn_and_promote_temp_word(std::string_view scheme, std::string_view code,
                                                   std::string_view word, int32_t weight, uint64_t syllable_mask,
                                                   uint64_t promote_at);
  Result<std::vector<WordEntry>> lookup_temp_words(std::string_view scheme, std::string_view code) override;
  Result<std::vector<WordEntry>> scan_temp_words(std::string_view scheme, std::string_view prefix,
                                                 size_t limit) override;
  Result<void> remove_temp_word(std::string_view scheme, std::string_view code, std::string_view word);
  Result<uint64_t> count_temp_words(std::string_view scheme);
  Result<uint64_t> clear_temp_words(std::string_view scheme);
  // Merges rows (codes may carry spaces) in one transaction: a new word takes the row with its
  // weight capped at 10000 and the current time; a stored one keeps its time and non-zero mask
  // and takes the larger weight and count. A failing row stores none of them.
  Result<void> merge_temp_words(std::string_view scheme, std::span<const WordRow> rows);
  // Deletes the lowest-weighted temporary words of the scheme (stable: key order among equal
  // weights) until at most `limit` remain; the number deleted. See `evict_temp_words`.
  Result<uint64_t> trim_temp_words(std::string_view scheme, uint64_t limit);

  // Words by abbreviation (first letters of the syllables): exact abbreviation first, then
  // words without syllable information whose code begins with the first letter.
  Result<std::vector<WordEntry>> lookup_by_abbrev(std::string_view abbrev_table, std::string_view word_table,
                                                  std::string_view scheme, std::string_view abbrev,
                                                  size_t limit) override;

  // Selection frequencies. Codes are stored without spaces: every write and lookup drops them.
  Result<void> record_freq(std::string_view scheme, std::string_view code, std::string_view text);
  Result<std::vector<std::optional<FreqValue>>> get_freqs(std::span<const FreqKey> keys);
  Result<std::vector<std::optional<lexicon::FreqRecord>>> read_freqs(
      std::span<const lexicon::FreqLookup> keys) override;
  Result<FreqPage> scan_freq(std::string_view scheme, std::string_view code_prefix, size_t offset, size_t limit);
  // As `visit_user_words`, over the selection counts of the scheme.
  Result<void> visit_freq(std::string_view scheme, std::string_view code_prefix,
                          const std::function<bool(const FreqRow&)>& fn);
  Result<void> remove_freq(std::string_view scheme, std::string_view code, std::string_view text);
  Result<uint64_t> clear_freq(std::string_view scheme);
  Result<uint64_t> import_freq(std::string_view scheme, std::span<const FreqRow> rows);
  Result<void> merge_freq(std::string_view scheme, std::span<const FreqRow> rows);

  // Shadow entries: hidden and pinned candidates of one code.
  Result<std::optional<ShadowRecord>> get_shadow(std::string_view scheme, std::string_view code);
  Result<std::vector<std::pair<std::string, ShadowRecord>>> list_shadow(std::string_view scheme);
  Result<void> pin_candidate(std::string_view scheme, std::string_view code, std::string_view word,
                             std::optional<std::string_view> cand_id, uint64_t position);
  Result<void> hide_candidate(std::string_view scheme, std::string_view code, std::string_view word);
  Result<void> reset_shadow(std::string_view scheme, std::string_view code, std::string_view word,
                            std::optional<std::string_view> cand_id);
  Result<uint64_t> clear_shadow(std::string_view scheme);

  // Phrases.
  Result<void> put_phrase(std::string_view code, std::string_view text, const PhraseValue& value);
  Result<std::optional<PhraseValue>> get_phrase(std::string_view code, std::string_view text);
  Result<void> remove_phrase(std::string_view code, std::string_view text);
  Result<std::vector<PhraseEntry>> list_phrases();
  Result<std::vector<PhraseEntry>> list_system_phrases();
  Result<std::vector<PhraseEntry>> list_enabled_phrases();
  // `limit` 0 gives an empty page (the total still counts).
  Result<PhrasePage> list_user_phrases(std::optional<std::string_view> query, size_t offset, size_t limit);
  // As `visit_user_words`, over the user phrases that `list_user_phrases` lists for `query`.
  Result<void> visit_user_phrases(std::optional<std::string_view> query,
                                  const std::function<bool(const PhraseEntry&)>& fn);
  // Several transactions, one per removal; stops at the first failure.
  Result<uint64_t> clear_user_phrases();
  Result<PhraseSyncCounts> sync_system_phrases(std::span<const SystemPhrase> phrases);
  Result<void> set_phrase_sys_hash(std::string_view hash);
  Result<std::optional<std::string>> get_phrase_sys_hash();

  // Quick-format adjustments, one record per quick-input kind.
  Result<std::vector<std::pair<std::string, QuickFormatRecord>>> list_quick_formats();
  Result<void> move_quick_format(std::string_view kind, std::string_view id, uint64_t position);
  Result<void> set_quick_format_disabled(std::string_view kind, std::string_view id, bool enabled);
  Result<void> reset_quick_format_kind(std::string_view kind);
  // Forgets the moves and the hide of one format id; the row goes when nothing is left.
  Result<void> reset_quick_format_entry(std::string_view kind, std::string_view id);

  // Runs `work`, whose store operations (on this thread) all join one write transaction that
  // commits at the end when `work` succeeds: all of its changes or none of them, also when
  // the process dies on the way. Other threads wait meanwhile. A non-empty `mark` is stored in
  // the same transaction, so that a caller that keeps files beside the store can tell after
  // a crash whether the transaction committed. `work` may run again from the start when the
  // map has to grow.
  Result<void> apply_in_one_transaction(const std::function<Result<void>()>& work, std::string_view mark = {});
  Result<std::optional<std::string>> restore_mark();
  Result<void> clear_restore_mark();

  // The scheme keys that begin the keys of the user words, temporary words, selection counts
  // and shadow records (the part before the first NUL), each once and in byte order, read in
  // one transaction: the schemes a backup carries user data for.
  Result<std::vector<std::string>> list_user_data_schemes();

  // Daily statistics by day key ("%Y-%m-%d") and their summary. Reads answer a missing or
  // undecodable value with the default record; listings leave undecodable days out.
  Result<void> put_daily_stats(std::string_view date, const DailyStats& stats);
  Result<DailyStats> get_daily_stats(std::string_view date);
  // from <= key <= to, byte-wise, in key order.
  Result<std::vector<std::pair<std::string, DailyStats>>> list_daily_stats(std::string_view from,
                                                                           std::string_view to);
  // Removes the days below `cutoff` (the cutoff day stays); the number removed.
  Result<uint64_t> prune_stats_before(std::string_view cutoff);
  // Every day and the summary, in one transaction; the other `meta` keys stay.
  Result<void> clear_stats();
  Result<void> put_stats_meta(const StatsMeta& meta);
  Result<StatsMeta> get_stats_meta();
  // Recomputes the summary from the stored days (one read, then one write) and stores it.
  Result<StatsMeta> rebuild_stats_meta();

 private:
  explicit Store(std::unique_ptr<detail::Database> db);
  std::unique_ptr<detail::Database> db_;
};

// The service's start-up: opens the store, waiting a few seconds for a previous instance to let
// go of it, and logs the outcome. Nothing when it cannot be opened: the service then runs
// without persistence.
std::shared_ptr<Store> open_store_at_startup(const std::filesystem::path& dir);

// The eviction after a learning. `limit` is the configured most temporary words per scheme (0
// turns eviction off; the caller reads it from its configuration snapshot and lets go of the
// snapshot first). `calls` counts the calls made while a limit is set; the trim runs on one
// call in 64. Failures are logged, not returned. Returns the number of words deleted.
uint64_t evict_temp_words(std::atomic<uint64_t>& calls, uint64_t limit, Store& store, std::string_view scheme);

}  // namespace kavelune::store
