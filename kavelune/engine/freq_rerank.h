// kavelune/engine/freq_rerank.h: moving candidates the user chooses often and recently towards
// the top of the list, by the selection counts of the store's `freq` table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavelune/engine/engine.h"
#include "kavelune/lexicon/user_store.h"

namespace kavelune::engine {

class EngineManager;

inline constexpr std::string_view kFreqRerankTarget = "kavelune_engine::freq_rerank";

enum class FreqStrategy : uint8_t { top = 0, step = 1, position = 2 };
enum class PromotePrefix : uint8_t { none = 0, single = 1, all = 2 };

// "top" and "position" as written; every other text is `step`.
FreqStrategy parse_freq_strategy(std::string_view text);
// "none" and "all" as written; every other text (the empty one too) is `single`.
PromotePrefix parse_promote_prefix(std::string_view text);

// A scheme's re-ranking settings, resolved once per scheme id by the manager.
struct FreqRerankSettings {
  uint64_t protect_top_n_len1 = 0;
  uint64_t protect_top_n_len2 = 0;
  uint64_t protect_top_n_len3 = 0;
  uint64_t protect_top_n = 0;  // codes of 4 or more characters
  FreqStrategy strategy = FreqStrategy::step;
  PromotePrefix promote_prefix = PromotePrefix::single;
  bool enabled = false;
  bool code_scope_input = false;
  friend bool operator==(const FreqRerankSettings&, const FreqRerankSettings&) = default;
};

// Hours; a half-life not greater than 0 (or not a number) stands for 72 hours.
double effective_half_life(double hours);

// Words of a text: each CJK (and private-use) character is one, each run of other
// non-white-space characters is one.
size_t freq_word_count(std::string_view text);

// The coarse order shared with the coordinator's candidate order: 0 exact code-table and pinned
// phrase, 1 whole-input common pinyin, 2 other code-table, 3 other phrases and sources, 4 the
// rest of pinyin and English.
uint8_t candidate_class(const Candidate& c, std::string_view code);

// The code a candidate's selection is counted under; the coordinator records with the same.
std::string freq_key_code(std::string_view code, const Candidate& c, bool code_scope_input);

// Candidate text to its record; of two candidates with one text, the later one's record.
using FreqRecordMap = std::unordered_map<std::string, lexicon::FreqRecord>;

// The decayed selection score in [0, 64]; `now` in Unix seconds, `half_life` in hours.
double freq_score(const Candidate& c, const FreqRecordMap& records, int64_t now, double half_life,
                  PromotePrefix promote_prefix);

// Which storage keys a re-ranking reads under. A mixed scheme has one per source kind; either
// may be missing, and its candidates are then not looked up.
struct FreqStorageKeys {
  bool mixed = false;
  std::optional<std::string> single;     // every candidate, when not mixed
  std::optional<std::string> codetable;  // mixed: source 1
  std::optional<std::string> pinyin;     // mixed: source 2
};

// Looks the list's candidates up in one read transaction. A paused or failing store gives no
// records, silently.
FreqRecordMap collect_freq_records(lexicon::Store& store, const FreqStorageKeys& keys,
                                   const FreqRerankSettings& settings, const std::vector<Candidate>& candidates,
                                   std::string_view code);

// How the records move the list once they are known.
struct FreqOrderInputs {
  bool pinyin_path = false;  // the active engine is a pinyin engine
  double half_life = 72.0;   // hours, already through effective_half_life
  int64_t now = 0;           // Unix seconds
};

// Reorders the list by the records (stable; nothing moves without a record).
void reorder_by_freq(std::vector<Candidate>& candidates, std::string_view code, const FreqRecordMap& records,
                     const FreqRerankSettings& settings, const FreqOrderInputs& inputs);

// The candidate pipeline's step: the scheme `scheme`, with its `settings` as the caller looked
// them up, re-ranks the list of the typed `code`. Never fails; without a store, settings that
// are off, an empty code or fewer than two candidates the list stays as it is.
void apply_freq_rerank(EngineManager& manager, lexicon::Store* store, std::string_view scheme,
                       const FreqRerankSettings& settings, std::vector<Candidate>& candidates, std::string_view code);

}  // namespace kavelune::engine
