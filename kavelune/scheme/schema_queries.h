// kavelune/scheme/schema_queries.h: questions every part of the service must answer alike.
#pragma once

#include "kavelune/scheme/schema.h"

namespace kavelune::scheme {

// The engine type, lower-cased: "pinyin" yes, "codetable" and "mixed" no; anything else is
// decided by the first dictionary flagged `default` (else the first one): type "rime_pinyin".
bool is_pinyin_schema(const Schema& schema);

// False only for a pinyin scheme whose mode (lower-cased) is not "", "full" or "shuangpin".
bool is_supported_pinyin_mode(const Schema& schema);

}  // namespace kavelune::scheme
