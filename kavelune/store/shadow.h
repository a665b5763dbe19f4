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
#include "kavelune/lexicon/user_store.h"

namespace kavelune::store {

// The records are the lexicon's, which applies them to candidate lists.
using lexicon::ShadowPin;
using lexicon::ShadowRecord;
using lexicon::same_candidate;

// {"pinned":[{"word":..,"cand_id":..,"position":N}],"deleted":[..]}; fails only on text that is
// not UTF-8.
Result<std::string> encode_shadow_record(const ShadowRecord& record);
// Strict: duplicate keys, a pin without word or position, or trailing text make it invalid.
Result<ShadowRecord> parse_shadow_record(std::string_view text);
Result<ShadowRecord> shadow_record_from_json(const nlohmann::json& value);

}  // namespace kavelune::store
