// kavelune/engine/pinyin/pinyin_engine.h: the engine of every pinyin scheme (full and double
// pinyin, and the pinyin half of a mixed scheme) behind the Engine interface.
//
// Construction: the builder loads the pieces (system dictionary, user-word set, grammar scorer,
// double-pinyin layout) and hands them to make_pinyin_engine; nothing here reads a file.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavelune/base/text_hash.h"

#include "kavelune/config/config_schema.h"
#include "kavelune/engine/engine.h"
#include "kavelune/engine/pinyin/fuzzy.h"
#include "kavelune/engine/pinyin/generate.h"
#include "kavelune/engine/pinyin/lattice.h"
#include "kavelune/engine/pinyin/pinyin_dict.h"
#include "kavelune/engine/pinyin/shuangpin_decode.h"
#include "kavelune/engine/pinyin/syllable.h"
#include "kavelune/engine/pinyin/viterbi.h"
#include "kavelune/lexicon/composite_dict.h"
#include "kavelune/lexicon/system_dict.h"

namespace kavelune::engine::pinyin {

// The engine's switches. The defaults are those of a pinyin scheme with the configuration's
// defaults.
struct PinyinEngineOptions {
  FuzzySwitches fuzzy;  // all off unless [schema.pinyin.fuzzy] is enabled
  uint32_t min_syllables = 4;
  uint32_t max_extra_syllables = 5;
  bool show_code_hint = true;
  bool smart_compose = true;
  bool abbrev_enabled = true;     // inside a mixed scheme: schema.mix.enable_pinyin_abbrev
  bool predict_tail = true;       // false inside a mixed scheme
  bool allow_full_pinyin = false;  // double pinyin only; false inside a mixed scheme
  uint32_t lattice_width = kLatticeWidth;
  friend bool operator==(const PinyinEngineOptions&, const PinyinEngineOptions&) = default;
};

// The fuzzy switches that reach the engine: all off unless the section is enabled.
FuzzySwitches fuzzy_switches(const config::PinyinFuzzy& fuzzy);

// Options from [schema.pinyin]. `mixed_abbrev` is set for the pinyin engine of a mixed scheme
// (the value of schema.mix.enable_pinyin_abbrev); it also turns off tail prediction and the
// full-pinyin reading of double-pinyin keys.
PinyinEngineOptions pinyin_engine_options(const config::PinyinGlobalConfig& config,
                                          std::optional<bool> mixed_abbrev = std::nullopt);

// The engine's view of a loaded system dictionary.
PinyinDict pinyin_dict_of(const lexicon::LoadedDictionary& loaded);

class PinyinEngine final : public Engine {
 public:
  PinyinEngine(PinyinDict dict, PinyinEngineOptions options, std::shared_ptr<const lexicon::CompositeDict> user_dicts,
               std::shared_ptr<const GrammarScorer> scorer);

  // Installs a double-pinyin layout (replacing any earlier one) and the code characters its
  // non-letter keys need. Call before the engine is shared.
  PinyinEngine& with_layout(CompiledLayout layout);

  Result<ConvertOutput> convert(std::string_view input, size_t wanted_count) const override;
  Result<ConvertOutput> convert_opts(std::string_view input, size_t wanted_count, bool whole_input_only,
                                     std::optional<bool> predict_tail) const override;
  EngineKind kind() const override { return EngineKind::pinyin; }
  std::optional<std::string> spell(std::string_view text) const override;
  uint64_t syllable_mask(std::string_view code, std::string_view text) const override;
  const config::CodeCharset* code_chars() const override { return code_chars_ ? &*code_chars_ : nullptr; }
  std::vector<Candidate> list_entries(size_t) const override { return {}; }
  bool is_pinyin_prefix(std::string_view text) const override;
  bool is_complete_pinyin(std::string_view text) const override;
  bool has_partial_syllable(std::string_view text) const override;
  size_t syllable_count(std::string_view text) const override;

  // The query without the Result wrapper: it never fails.
  ConvertOutput query(std::string_view input, size_t wanted_count, bool whole_input_only,
                      std::optional<bool> predict_tail) const;

  const PinyinDict& dict() const { return dict_; }
  const PinyinEngineOptions& options() const { return options_; }
  const SyllableTrie& syllables() const { return syllables_; }
  const std::optional<CompiledLayout>& layout() const { return layout_; }
  const std::shared_ptr<const lexicon::CompositeDict>& user_dicts() const { return user_dicts_; }
  const ScorerSlot& decoder() const { return decoder_; }
  // Built on the first call, once, whatever the number of threads asking.
  const CharReadingTable& reading_table() const;
  // The twelve best one-syllable completions of an unfinished syllable (prefix lookup with a
  // syllable limit of 1), asked on nearly every key: kept per node of the syllable trie, each
  // computed once. Null when the tail is not the leading part of a syllable.
  const std::vector<DictEntry>* tail_completions(std::string_view tail) const;
  // lookup_prefix(prefix, limit, max_syllables) for a prefix that leads a syllable: the short
  // inputs, whose searches range over the largest parts of the dictionary (and, under a syllable
  // limit, expand every longer word below them). Kept per node of the syllable trie and pair of
  // limits, each computed once; null for other prefixes, or when a node holds its share of pairs.
  const std::vector<DictEntry>* syllable_completions(std::string_view prefix, uint32_t limit,
                                                     uint32_t max_syllables) const;
  // lookup_prefix(prefix, limit, max_syllables) for the completion search: syllable_completions
  // where it answers, else the search. A search whose prefix extends the one asked before under
  // the same limits is answered from that one's list where the list holds the whole answer:
  // the entries below the longer prefix that it lists are the best of them (a compiled
  // dictionary's search gives the exact best, in one order), so they are all of them when the
  // list was not full, and enough when they fill it. Typing on at the end mostly narrows.
  std::shared_ptr<const std::vector<DictEntry>> completions_of(std::string_view prefix, uint32_t limit,
                                                               uint32_t max_syllables) const;
  // The lattice over `pinyin` (letters, no apostrophes) under the engine's width and fuzzy
  // switches, from reachable starts only, exactly what build_lattice gives, grown from the one
  // handed back last: keys are typed and erased at the end of the input, so most of it is shared.
  WordLattice sentence_lattice(std::string_view pinyin) const;
  // Hands back a lattice from sentence_lattice, unchanged, for the next query to grow.
  void keep_sentence_lattice(std::string pinyin, WordLattice lattice) const;
  // The lattice over `typed` from every start, with add_initials_nodes over it, exactly, grown from the one
  // handed back last with keep_initials_lattice: the words of a run of initials depend on the run
  // alone, so those ending within the letters shared with that input stand, and only the runs
  // that end past them are looked up.
  // `sentence`, where given, is a lattice sentence_lattice gave over the same letters: the words
  // of the reachable starts are taken from it.
  WordLattice initials_lattice(std::string_view typed, const WordLattice* sentence = nullptr) const;
  void keep_initials_lattice(std::string typed, WordLattice lattice) const;
  // The sentence decodes a query makes over lattices the next key's query grows; each keeps its
  // decoder's beams for the next one (DecodeMemo), which gives the same result faster.
  enum class GrownDecode : uint8_t { converted, tail, long_input };
  // initials_words of a run of initials, kept: the long-input sentence places the words of every
  // run of its input on each key, and the runs are mostly those of the key before.
  std::shared_ptr<const std::vector<InitialsWord>> initials_words_of(std::string_view abbrev) const;
  // The codes filed under an abbreviation key (at most 64, best first): what the mixed search
  // reads for a parse key. Kept: the searches of the input's prefixes read the keys the keys
  // typed before them read.
  std::shared_ptr<const std::vector<std::string>> abbrev_codes_of(std::string_view key) const;
  DecodeResult decode_grown(GrownDecode which, const WordLattice& lattice, uint32_t n) const;

 private:
  // The lattice over `input` grown from the one lattice_slots_[slot_index] holds, taken out, and
  // in `shared` the letters it shares with that one's input, whose nodes it kept (0 when built
  // afresh). The sentence's slot holds lattices from reachable starts only, the initials' from
  // every start.
  WordLattice grown_lattice(size_t slot_index, std::string_view input, uint32_t& shared,
                            const WordLattice* reachable_words = nullptr) const;
  // Keeps `lattice`, built for `input`, in the slot for the next key to grow.
  void keep_lattice(size_t slot_index, std::string input, WordLattice lattice) const;
  PinyinDict dict_;
  PinyinEngineOptions options_;
  std::shared_ptr<const lexicon::CompositeDict> user_dicts_;
  ScorerSlot decoder_;
  SyllableTrie syllables_;
  std::optional<CompiledLayout> layout_;
  std::optional<config::CodeCharset> code_chars_;
  mutable std::once_flag reading_once_;
  mutable CharReadingTable reading_table_;
  struct TailSlot {
    std::once_flag once;
    std::vector<DictEntry> entries;
  };
  std::unique_ptr<TailSlot[]> tail_slots_;
  struct CompletionList {
    uint32_t limit = 0;
    uint32_t max_syllables = 0;
    std::unique_ptr<const std::vector<DictEntry>> entries;
  };
  struct CompletionSlot {
    std::mutex mutex;
    std::vector<CompletionList> lists;
  };
  std::unique_ptr<CompletionSlot[]> completion_slots_;
  struct LastCompletions {
    std::mutex mutex;
    std::string prefix;
    uint32_t limit = 0;
    uint32_t max_syllables = 0;
    std::shared_ptr<const std::vector<DictEntry>> entries;
  };
  std::unique_ptr<LastCompletions> last_completions_;
  struct LatticeSlot {
    std::mutex mutex;
    std::string pinyin;
    std::optional<WordLattice> lattice;
  };
  // The sentence's lattice (reachable starts only) and the initials' (every start, with the
  // initials words).
  static constexpr size_t kSentenceSlot = 0, kInitialsSlot = 1, kLatticeSlots = 2;
  std::unique_ptr<LatticeSlot[]> lattice_slots_;
  struct MemoSlot {
    std::mutex mutex;
    std::optional<DecodeMemo> memo;
  };
  std::unique_ptr<MemoSlot[]> memo_slots_;  // by GrownDecode
  struct InitialsSlot {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const std::vector<InitialsWord>>, TextHash, std::equal_to<>> lists;
  };
  std::unique_ptr<InitialsSlot> initials_;
  struct AbbrevSlot {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const std::vector<std::string>>, TextHash, std::equal_to<>> lists;
  };
  std::unique_ptr<AbbrevSlot> abbrevs_;
};

// Everything a pinyin engine is made of, loaded by the caller.
struct PinyinEngineParts {
  PinyinDict dict;  // or pinyin_dict_of(loaded system dictionary)
  PinyinEngineOptions options;
  std::shared_ptr<const lexicon::CompositeDict> user_dicts;  // user and temporary words, optional
  std::shared_ptr<const GrammarScorer> scorer;               // optional
  std::optional<CompiledLayout> layout;                      // double pinyin only
};

// The entry point of the engine builder.
std::shared_ptr<PinyinEngine> make_pinyin_engine(PinyinEngineParts parts);

// The longest syllable at each position from the start until none begins; the syllables and
// the bytes they cover.
struct GreedySplit {
  std::vector<std::string> syllables;
  size_t covered = 0;
};
GreedySplit greedy_syllable_split(const SyllableTrie& trie, std::string_view text);

}  // namespace kavelune::engine::pinyin
