// kavelune/lexicon/user_dict.h: the user's own words and the automatically learned temporary
// words of a scheme, read through the user-data store.
#pragma once

#include <memory>
#include <string>

#include "kavelune/lexicon/dictionary.h"
#include "kavelune/lexicon/user_store.h"

namespace kavelune::lexicon {

// Named "user:<scheme>" or "temp:<scheme>"; always enabled. A store that answers with an error
// (paused) gives empty lists, silently.
class StoreWordsDict : public Dictionary {
 public:
  const std::string& name() const override { return name_; }
  DictionaryKind kind() const override { return kind_; }
  std::vector<Candidate> lookup(std::string_view code, uint32_t limit) const override;
  std::vector<Candidate> lookup_prefix(std::string_view code, uint32_t limit) const override;
  std::vector<Candidate> lookup_abbrev(std::string_view code, uint32_t limit) const override;
  // Looks only at the first 64 prefix matches.
  bool has_longer_code(std::string_view code) const override;
  bool is_enabled() const override { return true; }
  void set_enabled(bool) override {}
  int32_t order() const override { return kind_ == DictionaryKind::user_words ? -3 : -2; }

  const std::string& scheme() const { return scheme_; }

 protected:
  StoreWordsDict(DictionaryKind kind, std::shared_ptr<Store> store, std::string scheme, CodeSpellings spellings);

 private:
  std::vector<Candidate> to_candidates(Result<std::vector<WordEntry>> words, bool prefix, uint32_t limit) const;

  DictionaryKind kind_;
  std::shared_ptr<Store> store_;
  std::string scheme_;
  std::string name_;
  CodeSpellings spellings_;
};

class UserWordsDict final : public StoreWordsDict {
 public:
  UserWordsDict(std::shared_ptr<Store> store, std::string scheme, CodeSpellings spellings = {})
      : StoreWordsDict(DictionaryKind::user_words, std::move(store), std::move(scheme), spellings) {}
};

class TempWordsDict final : public StoreWordsDict {
 public:
  TempWordsDict(std::shared_ptr<Store> store, std::string scheme, CodeSpellings spellings = {})
      : StoreWordsDict(DictionaryKind::temp_words, std::move(store), std::move(scheme), spellings) {}
};

}  // namespace kavelune::lexicon
