// kavelune/lexicon/user_store.h: what the lexicon needs of the user-data store. The store module
// implements `Store`; the lexicon only reads through it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::lexicon {

// One user or temporary word as looked up or scanned.
struct WordEntry {
  std::string code;  // as stored, without spaces
  std::string word;
  int32_t weight = 0;
  uint32_t count = 0;
  uint64_t created_at = 0;  // Unix seconds
  uint64_t syllable_mask = 0;

  friend bool operator==(const WordEntry&, const WordEntry&) = default;
};

struct ShadowPin {
  std::string word;
  std::optional<std::string> cand_id;
  uint64_t position = 0;  // 0-based place in the candidate list

  friend bool operator==(const ShadowPin&, const ShadowPin&) = default;
};

// Hidden and pinned candidates of one (scheme, code).
struct ShadowRecord {
  std::vector<ShadowPin> pinned;     // most recently pinned first
  std::vector<std::string> deleted;  // in the order hidden

  // True when a pin denotes the candidate (W, I), or when W is hidden.
  bool has_pin(std::string_view word, std::optional<std::string_view> cand_id) const;

  friend bool operator==(const ShadowRecord&, const ShadowRecord&) = default;
};

// Same candidate: equal non-empty ids when both have one, otherwise equal words.
bool same_candidate(const ShadowPin& pin, std::string_view word, std::optional<std::string_view> cand_id);

// One row of the `freq` table: how often a candidate was chosen and when last (Unix seconds).
struct FreqRecord {
  uint32_t count = 0;
  int64_t last_used = 0;

  friend bool operator==(const FreqRecord&, const FreqRecord&) = default;
};

// The key of a `freq` row: storage key, code, candidate text.
struct FreqLookup {
  std::string_view scheme;
  std::string_view code;
  std::string_view text;
};

// Spellings that a scheme reads as one code (pinyin's ü, typed "lve" or "lue"). A lookup asks
// the store under each of `spellings(code, open_end)` (`open_end` for a prefix, which a letter may
// still extend; an empty answer asks the code alone), and keeps a word found under a spelling
// other than the code's only where `reads_as(code, stored code, syllable mask)` holds. A word is
// stored under the one spelling it was learned with, and its candidate carries that code. The
// store's own keys of a code (selection counts, hidden and pinned candidates) keep no mask: they
// are asked with mask 0.
struct CodeSpellings {
  std::vector<std::string> (*spellings)(std::string_view code, bool open_end) = nullptr;
  bool (*reads_as)(std::string_view code, std::string_view stored, uint64_t mask) = nullptr;
};

// `read` of the code, or of each of its spellings with what they find merged, each word kept as
// CodeSpellings says; the first error fails the whole read, as a paused store fails every one.
template <class Read>
Result<std::vector<WordEntry>> read_spellings(const CodeSpellings& spellings, std::string_view code, bool open_end,
                                              Read read) {
  const std::vector<std::string> codes =
      spellings.spellings ? spellings.spellings(code, open_end) : std::vector<std::string>{};
  if (codes.empty()) return read(code);
  std::vector<WordEntry> out;
  for (const std::string& spelling : codes) {
    Result<std::vector<WordEntry>> words = read(spelling);
    if (!words) return words;
    for (WordEntry& word : *words) {
      if (spelling != code && spellings.reads_as && !spellings.reads_as(code, word.code, word.syllable_mask)) continue;
      out.push_back(std::move(word));
    }
  }
  return out;
}

// The abbreviation tables and the word tables they point into.
inline constexpr std::string_view kUserAbbrevTable = "user_abbrev";
inline constexpr std::string_view kUserWordsTable = "user_words";
inline constexpr std::string_view kTempAbbrevTable = "temp_abbrev";
inline constexpr std::string_view kTempWordsTable = "temp_words";

// The word lookups of the shared user-data store. Each call takes the store's own lock and
// fails while the database is not open (paused). `limit` 0 means no limit.
class Store {
 public:
  virtual ~Store() = default;

  // Words whose code equals `code`, in key order.
  virtual Result<std::vector<WordEntry>> lookup_user_words(std::string_view scheme, std::string_view code) = 0;
  // Words whose code begins with `prefix`, in key order, at most `limit`.
  virtual Result<std::vector<WordEntry>> scan_user_words(std::string_view scheme, std::string_view prefix,
                                                         size_t limit) = 0;
  virtual Result<std::vector<WordEntry>> lookup_temp_words(std::string_view scheme, std::string_view code) = 0;
  virtual Result<std::vector<WordEntry>> scan_temp_words(std::string_view scheme, std::string_view prefix,
                                                         size_t limit) = 0;
  // Words found through an abbreviation table (a prefix scan of the scheme's abbreviations for
  // `code`, then the word values they point to), at most `limit`.
  virtual Result<std::vector<WordEntry>> lookup_by_abbrev(std::string_view abbrev_table, std::string_view word_table,
                                                          std::string_view scheme, std::string_view code,
                                                          size_t limit) = 0;
  // The `freq` rows of `keys`, in order, all read in one read transaction; none for a key that
  // has no row. A store without the table answers with an error, as a paused one does.
  virtual Result<std::vector<std::optional<FreqRecord>>> read_freqs(std::span<const FreqLookup> keys) {
    (void)keys;
    return std::unexpected(Error{"no frequency table"});
  }
};

// Resolves the escapes of one stored or source text field: "\\\\" gives a backslash, "\\n" a line
// feed, "\\t" a TAB; any other backslash (also one at the end) is kept as it is.
std::string unescape_field(std::string_view field);

}  // namespace kavelune::lexicon
