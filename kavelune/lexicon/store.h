// kavelune/lexicon/store.h: what the lexicon needs of the user-data store. The store module
// implements `Store`; the lexicon only reads through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::lexicon {

// One stored user or temporary word.
struct WordEntry {
  std::string code;
  std::string text;
  uint64_t created_at = 0;  // Unix seconds
  uint64_t syllable_mask = 0;
  int32_t weight = 0;
  uint32_t count = 0;

  friend bool operator==(const WordEntry&, const WordEntry&) = default;
};

struct ShadowPin {
  std::string word;
  uint32_t position = 0;  // row in the whole list, 0 = first
  std::optional<std::string> cand_id;

  friend bool operator==(const ShadowPin&, const ShadowPin&) = default;
};

// Hidden and pinned candidates of one (scheme, code).
struct ShadowRecord {
  std::vector<std::string> deleted;
  std::vector<ShadowPin> pinned;

  friend bool operator==(const ShadowRecord&, const ShadowRecord&) = default;
};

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
                                                         uint32_t limit) = 0;
  virtual Result<std::vector<WordEntry>> lookup_temp_words(std::string_view scheme, std::string_view code) = 0;
  virtual Result<std::vector<WordEntry>> scan_temp_words(std::string_view scheme, std::string_view prefix,
                                                         uint32_t limit) = 0;
  // Words found through an abbreviation table (a prefix scan of the scheme's abbreviations for
  // `code`, then the word values they point to), at most `limit`.
  virtual Result<std::vector<WordEntry>> lookup_by_abbrev(std::string_view abbrev_table, std::string_view word_table,
                                                          std::string_view scheme, std::string_view code,
                                                          uint32_t limit) = 0;
};

// Resolves the escapes of one stored or source text field: "\\\\" gives a backslash, "\\n" a line
// feed, "\\t" a TAB; any other backslash (also one at the end) is kept as it is.
std::string unescape_field(std::string_view field);

}  // namespace kavelune::lexicon
