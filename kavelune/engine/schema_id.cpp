#include "kavelune/engine/schema_id.h"

#include <algorithm>

#include "kavelune/scheme/schema_load.h"

namespace kavelune::engine {

bool is_valid_schema_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  const bool plain_chars = std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
  return plain_chars && scheme::is_plain_schema_id(id);
}

}  // namespace kavelune::engine
