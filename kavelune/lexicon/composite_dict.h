// kavelune/lexicon/composite_dict.h: all the dictionaries of a scheme asked as one.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "kavelune/lexicon/dictionary.h"

namespace kavelune::lexicon {

// Members are kept ordered by kind (user words, temporary words, system dictionaries), equal
// kinds in the order added. Shared among the engines of a scheme and safe to query from several
// threads; `add` excludes the readers.
class CompositeDict {
 public:
  void add(std::unique_ptr<Dictionary> member);

  // Asks every enabled member with the same code and limit, merges candidates of equal text
  // (the first member to return a text decides its flags), sorts and cuts to `limit`.
  std::vector<Candidate> lookup(std::string_view code, uint32_t limit, LookupMode mode) const;
  bool has_longer_code(std::string_view code) const;
  // Switches every member of that name; false when none has it.
  bool set_enabled(std::string_view name, bool enabled);

 private:
  mutable std::shared_mutex mutex_;
  std::vector<std::unique_ptr<Dictionary>> members_;
};

}  // namespace kavelune::lexicon
