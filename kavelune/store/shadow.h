// kavelune/store/shadow.h: hidden and pinned candidates of one (scheme key, code), stored as
// compact JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"

namespace kavelune::store {

struct ShadowPin {
  std::string word;
  std::optional<std::string> cand_id;
  uint64_t position = 0;  // 0-based place in the candidate list

  friend bool operator==(const ShadowPin&, const ShadowPin&) = default;
};

struct ShadowRecord {
  std::vector<ShadowPin> pinned;     // most recently pinned first
  std::vector<std::string> deleted;  // in the order hidden

  // True when a pin denotes the candidate (W, I), or when W is hidden.
  bool has_pin(std::string_view word, std::optional<std::string_view> cand_id) const;

  friend bool operator==(const ShadowRecord&, const ShadowRecord&) = default;
};

// Same candidate: equal non-empty ids when both have one, otherwise equal words.
bool same_candidate(const ShadowPin& pin, std::string_view word, std::optional<std::string_view> cand_id);

// {"pinned":[{"word":..,"cand_id":..,"position":N}],"deleted":[..]}; fails only on text that is
// not UTF-8.
Result<std::string> encode_shadow_record(const ShadowRecord& record);
// Strict: duplicate keys, a pin without word or position, or trailing text make it invalid.
Result<ShadowRecord> parse_shadow_record(std::string_view text);
Result<ShadowRecord> shadow_record_from_json(const nlohmann::json& value);

}  // namespace kavelune::store
