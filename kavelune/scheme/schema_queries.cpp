// kavelune/scheme/schema_queries.cpp
#include "kavelune/scheme/schema_queries.h"

#include <algorithm>
#include <string>

#include "kavelune/base/utf8.h"

namespace kavelune::scheme {

// Case is ignored but blanks are not trimmed: " pinyin" falls through to the dictionaries. Their
// type is compared as written.
bool is_pinyin_schema(const Schema& schema) {
  const std::string type = to_lower(schema.engine.type);
  if (type == "pinyin") return true;
  if (type == "codetable" || type == "mixed") return false;
  const auto& dicts = schema.dictionaries;
  // front() below needs at least one dictionary.
  if (dicts.empty()) return false;
  auto flagged = std::find_if(dicts.begin(), dicts.end(), [](const DictSpec& d) { return d.default_; });
  const DictSpec& decisive = flagged != dicts.end() ? *flagged : dicts.front();
  return decisive.type == "rime_pinyin";
}

bool is_supported_pinyin_mode(const Schema& schema) {
  // Other schemes may carry any mode text, as it has no bearing on them.
  if (!is_pinyin_schema(schema)) return true;
  const std::string mode = to_lower(schema.engine.pinyin.scheme);
  return mode.empty() || mode == "full" || mode == "shuangpin";
}

}  // namespace kavelune::scheme
