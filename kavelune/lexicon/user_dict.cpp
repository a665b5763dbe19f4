/*
 * Serves a user's stored words and temporary words as dictionary candidates, both through one
 * class whose kind picks the store calls. Each lookup reads words from the shared store, then
 * hands them to one conversion step that flags, sorts and cuts them. Without a store the lookups
 * answer empty.
 */
#include "kavelune/lexicon/user_dict.h"

#include "kavelune/base/utf8.h"

namespace kavelune::lexicon {

void sort_and_limit(std::vector<Candidate>& candidates, uint32_t limit) {
  sort_candidates(candidates);
  // Cutting comes after sorting so that the best remain; a limit of 0 keeps the whole list.
  if (limit != 0 && candidates.size() > limit) candidates.resize(limit);
}

// The name is built from the member scheme_, since the parameter has already been moved from, so
// scheme_ must be declared before name_.
StoreWordsDict::StoreWordsDict(DictionaryKind kind, std::shared_ptr<Store> store, std::string scheme,
                               CodeSpellings spellings)
    : kind_(kind),
      store_(std::move(store)),
      scheme_(std::move(scheme)),
      name_((kind == DictionaryKind::user_words ? "user:" : "temp:") + scheme_),
      spellings_(spellings) {}

std::vector<Candidate> StoreWordsDict::to_candidates(Result<std::vector<WordEntry>> words, bool prefix,
                                                     uint32_t limit) const {
  std::vector<Candidate> out;
  // A failed read becomes an empty answer, which callers cannot tell from no match.
  if (!words) return out;
  out.reserve(words->size());
  for (WordEntry& word : *words) {
    Candidate c;
    c.text = std::move(word.word);
    c.code = std::move(word.code);
    c.weight = word.weight;
    c.raw_weight = word.weight;
    c.syllable_mask = word.syllable_mask;
    c.user_word = kind_ == DictionaryKind::user_words;
    c.temp_word = kind_ == DictionaryKind::temp_words;
    c.prefix_match = prefix;
    out.push_back(std::move(c));
  }
  sort_and_limit(out, limit);
  return out;
}

std::vector<Candidate> StoreWordsDict::lookup(std::string_view code, uint32_t limit) const {
  if (!store_) return {};
  auto words = read_spellings(spellings_, code, false, [&](std::string_view spelling) {
    return kind_ == DictionaryKind::user_words ? store_->lookup_user_words(scheme_, spelling)
                                               : store_->lookup_temp_words(scheme_, spelling);
  });
  return to_candidates(std::move(words), false, limit);
}

std::vector<Candidate> StoreWordsDict::lookup_prefix(std::string_view code, uint32_t limit) const {
  if (!store_) return {};
  auto words = read_spellings(spellings_, code, true, [&](std::string_view spelling) {
    // The limit bounds the scan of a spelling here, and to_candidates applies it again to the
    // combined words.
    return kind_ == DictionaryKind::user_words ? store_->scan_user_words(scheme_, spelling, limit)
                                               : store_->scan_temp_words(scheme_, spelling, limit);
  });
  return to_candidates(std::move(words), true, limit);
}

std::vector<Candidate> StoreWordsDict::lookup_abbrev(std::string_view code, uint32_t limit) const {
  if (!store_) return {};
  auto words = kind_ == DictionaryKind::user_words
                   ? store_->lookup_by_abbrev(kUserAbbrevTable, kUserWordsTable, scheme_, code, limit)
                   : store_->lookup_by_abbrev(kTempAbbrevTable, kTempWordsTable, scheme_, code, limit);
  return to_candidates(std::move(words), false, limit);
}

bool StoreWordsDict::has_longer_code(std::string_view code) const {
  const size_t length = decode_utf8(code).size();
  for (const Candidate& c : lookup_prefix(code, 64)) {
    // Lengths are compared decoded, not in bytes, and strictly: for "ab", a stored "ab" does not
    // count but "abc" does.
    if (decode_utf8(c.code).size() > length) return true;
  }
  return false;
}

}  // namespace kavelune::lexicon
