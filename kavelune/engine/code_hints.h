// kavelune/engine/code_hints.h: how a text is typed in a code-table scheme. The reverse code
// index of one scheme's dictionaries, the two questions asked of it, and the cache that keeps
// the index asked for last beside the primary code table's.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavelune/base/text_hash.h"
#include "kavelune/lexicon/reverse_code_index.h"
#include "kavelune/lexicon/system_dict.h"

namespace kavelune::engine {

using CodeHintIndex = std::shared_ptr<const lexicon::ReverseCodeIndex>;

// A loaded dictionary held without keeping it alive.
class WeakDictionary {
 public:
  explicit WeakDictionary(const lexicon::LoadedDictionary& dict);
  // The dictionary while something else still holds it.
  std::optional<lexicon::LoadedDictionary> lock() const;

 private:
  std::weak_ptr<const lexicon::QdatFile> mapped_;
  std::weak_ptr<const lexicon::MemDict> in_memory_;
};

// Every (text, code, weight) of the dictionary. Entries that would take either pool of the
// index past its 32-bit offsets are left out, with one warning naming `label`.
lexicon::ReverseCodeIndex reverse_index_of(const lexicon::LoadedDictionary& dict, std::string_view label);

// The reverse index of a scheme's loaded dictionary. A compiled dictionary keeps its index in a
// file beside it ("<cache>.hints"), stamped with the fingerprint of the sources it was compiled
// from: a later start maps that file instead of building the index again, and reads only the pages
// its lookups reach. Anything else, or a file for other sources, builds it (writing the file
// for a compiled dictionary). `mapped` tells which happened.
struct LoadedHintIndex {
  CodeHintIndex index;
  bool mapped = false;
};
LoadedHintIndex load_hint_index(const lexicon::LoadedDictionary& dict, std::string_view label);

// All codes of `text`, shortest first and equal lengths in byte order, joined with "/"; empty
// when the text is not in the index.
std::string joined_codes(const lexicon::ReverseCodeIndex& index, std::string_view text);

// The last of those codes: the longest, the greatest in byte order among equally long ones.
std::string longest_code(const lexicon::ReverseCodeIndex& index, std::string_view text);

// The answers of one index for the texts asked before. A candidate view asks for the codes of
// every row on every key, and most rows of one key come back on the next; the index never
// changes, so an answer holds for as long as this object (made for that index) lives.
// Thread-safe.
class CodeHintAnswers {
 public:
  explicit CodeHintAnswers(CodeHintIndex index);
  const CodeHintIndex& index() const { return index_; }
  // joined_codes and longest_code of the index.
  std::string joined(std::string_view text);
  std::string longest(std::string_view text);

 private:
  struct Answer {
    std::optional<std::string> joined, longest;
  };
  Answer& answer_of(std::string_view text);  // with mutex_ held

  CodeHintIndex index_;
  std::mutex mutex_;
  std::unordered_map<std::string, Answer, TextHash, std::equal_to<>> answers_;
};

// Keeps at most two indexes: the one asked for last and the primary code table's.
//
// A build runs outside the cache's lock, so building a large table's index on one thread never
// holds up a lookup of an index already cached (the key thread asks for hints on every
// candidate refresh). Requests for an index that is being built wait for that one build rather
// than starting another. An index whose build began before a `clear` is handed to the requests
// that waited for it but is not kept, so a cleared cache never takes back an index built from
// dictionaries as they were before.
class CodeHintCache {
 public:
  using Build = std::function<CodeHintIndex()>;

  // The cached index of `id`, or the one `build` makes (a null answer counts as empty). After a
  // build, entries other than `id` and `primary` leave the cache.
  CodeHintIndex get(const std::string& id, const std::string& primary, const Build& build);
  // The answers kept for the index `get` gives, kept and forgotten with that index.
  std::shared_ptr<CodeHintAnswers> answers(const std::string& id, const std::string& primary, const Build& build);
  void clear();
  // Ids of the cached indexes in byte order.
  std::vector<std::string> cached_ids() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, CodeHintIndex> indexes_;
  std::unordered_map<std::string, std::shared_future<CodeHintIndex>> building_;
  std::unordered_map<std::string, std::shared_ptr<CodeHintAnswers>> answers_;  // of ids in indexes_
  uint64_t generation_ = 0;  // advanced by clear
};

}  // namespace kavelune::engine
