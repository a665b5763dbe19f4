// kavelune/store/phrases.h: phrase rows (code, text) with their JSON value, and the system
// phrase list that the sync mirrors.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::store {

struct PhraseValue {
  int32_t weight = 0;
  int32_t position = 0;
  bool enabled = true;
  bool is_system = false;
  bool overrides_system = false;

  friend bool operator==(const PhraseValue&, const PhraseValue&) = default;
};

struct PhraseEntry {
  std::string code;
  std::string text;
  int32_t weight = 0;
  int32_t position = 0;
  bool enabled = true;
  bool is_system = false;
  bool overrides_system = false;

  friend bool operator==(const PhraseEntry&, const PhraseEntry&) = default;
};

// One item of the system phrases file, as the phrase component loads it.
struct SystemPhrase {
  std::string code;
  std::string text;
  int32_t weight = 0;
  int32_t position = 0;
};

struct PhraseSyncCounts {
  uint64_t added = 0;
  uint64_t updated = 0;
  uint64_t removed = 0;

  friend bool operator==(const PhraseSyncCounts&, const PhraseSyncCounts&) = default;
};

struct PhrasePage {
  std::vector<PhraseEntry> entries;
  uint64_t total = 0;
};

// Compact, all five keys in order.
std::string encode_phrase_value(const PhraseValue& value);
// Strict: integers in the 32-bit range only, booleans only true/false, no duplicate keys; an
// array of the values in order is accepted too.
Result<PhraseValue> parse_phrase_value(std::string_view text);

// The 16 lower-case hex digits of SipHash-1-3 (keys 0) over the count and every item, so that
// any change of the list, its order included, changes it.
std::string system_phrase_hash(std::span<const SystemPhrase> phrases);

}  // namespace kavelune::store
