// kavelune/engine/pinyin/fuzzy.h: fuzzy pinyin, the forms of a syllable or a syllable sequence
// that a user who merges certain sounds may mean, each with the number of changed parts.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/engine/pinyin/pinyin_dict.h"

namespace kavelune::engine::pinyin {

struct FuzzySwitches {
  bool zh_z = false;
  bool ch_c = false;
  bool sh_s = false;
  bool n_l = false;
  bool f_h = false;
  bool r_l = false;
  bool an_ang = false;
  bool en_eng = false;
  bool in_ing = false;
  bool ian_iang = false;
  bool uan_uang = false;

  bool any() const {
    return zh_z || ch_c || sh_s || n_l || f_h || r_l || an_ang || en_eng || in_ing || ian_iang || uan_uang;
  }
  static FuzzySwitches all_on() { return {true, true, true, true, true, true, true, true, true, true, true}; }
  friend bool operator==(const FuzzySwitches&, const FuzzySwitches&) = default;
};

inline constexpr size_t kMaxFuzzyForms = 64;

struct FuzzyVariant {
  std::string code;
  uint64_t cost = 0;
  friend bool operator==(const FuzzyVariant&, const FuzzyVariant&) = default;
};

// A word found; its text is a view into the dictionary (its file or its syllable cache), valid
// for as long as the dictionary lives.
struct WordHit {
  std::string_view text;
  uint64_t mask = 0;  // the entry's mask for exact hits, 0 for fuzzy ones
  int32_t weight = 0;
  uint32_t order = 0;
  bool fuzzy = false;
  friend bool operator==(const WordHit&, const WordHit&) = default;
};

// The fuzzy forms of one syllable, without the syllable itself. For a valid syllable only forms
// that are syllables too; a partial syllable accepts any form.
std::vector<FuzzyVariant> syllable_variants(std::string_view syllable, const FuzzySwitches& switches);

// How many syllables a form of a sequence may change, so that there are at most 64 forms;
// `variant_counts` holds each syllable's number of fuzzy forms.
size_t fuzzy_change_limit(std::span<const size_t> variant_counts);

// The forms of a sequence, the unchanged one first (cost 0), at most 64 of them.
std::vector<FuzzyVariant> expand_fuzzy(std::span<const std::string> syllables, const FuzzySwitches& switches);

// The forms of expand_fuzzy in its order, walked syllable by syllable through the dictionary: a
// beginning that no code has ends every form that shares it without a lookup. `options` holds
// each syllable's forms, the unchanged one first; `limit` the syllables a form may change
// (fuzzy_change_limit). visit(form, at, cost) gets every form the walk reaches to its end.
using FormVisitor = std::function<void(std::string_view form, PinyinDict::CodeCursor at, uint64_t cost)>;
void walk_fuzzy_forms(const PinyinDict& dict, std::span<const std::vector<FuzzyVariant>* const> options, size_t limit,
                      const FormVisitor& visit);

// Weight of a word found through a form of cost `cost`: halved per change, at least 1.
int32_t fuzzy_weight(int32_t weight, uint64_t cost);

// Words of `code` (exact hits first, in stored order), then of its fuzzy forms, each text once.
std::vector<WordHit> lookup_words_fuzzy(const PinyinDict& dict, const FuzzySwitches& switches, std::string_view code,
                                        std::span<const std::string> syllables);

}  // namespace kavelune::engine::pinyin
