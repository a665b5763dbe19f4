#include "kavelune/webdata/data_params.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/rpc/params.h"
#include "kavelune/scheme/schema_load.h"
#include "kavelune/store/qdict.h"
#include "kavelune/store/store.h"
#include "kavelune/webdata/conventions.h"

namespace kavelune::webdata {

using nlohmann::json;

std::optional<std::string> read_opt_string(const json& params, std::string_view name) {
  const std::string* text = rpc::find_string_param(params, name);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

Result<SchemeKey> read_scheme_key(coordinator::Coordinator& c, const json& params) {
  auto id = read_required_string(params, "schemaId");
  if (!id) return std::unexpected(id.error());
  // The id names files below the schemes folders: a path part never reaches them.
  if (!scheme::is_plain_schema_id(*id)) return std::unexpected(schema_not_found_error(*id));
  std::string key = c.engines().storage_schema_id(*id);
  return SchemeKey{std::move(*id), std::move(key)};
}

Result<store::Store*> require_store(coordinator::Coordinator& c) {
  if (!c.store()) return fail("{}", kNoStoreError);
  return c.store().get();
}

json ok_object() { return json{{"ok", true}}; }

namespace {

// Code points without case: ASCII letters aside, lower-casing leaves them as they are.
bool caseless(char32_t c) {
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0x20000 && c <= 0x3134F);
}

// `text` lower-cased into `out` when it is valid UTF-8 of ASCII and caseless code points only,
// where that is an ASCII mapping; false otherwise, leaving `out` unspecified.
bool lower_simple_text(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : static_cast<char>(b));
      ++i;
      continue;
    }
    const size_t n = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : 0;
    if (n == 0 || i + n > text.size()) return false;
    char32_t c = b & (n == 4 ? 0x07 : 0x0F);
    for (size_t k = 1; k < n; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80) return false;
      c = (c << 6) | (cont & 0x3F);
    }
    if (!caseless(c)) return false;  // overlong forms fall outside the caseless ranges too
    out.append(text.substr(i, n));
    i += n;
  }
  return true;
}

}  // namespace

ListingQuery::ListingQuery(std::string_view query)
    : empty_(query.empty()),
      code_(store::split_syllable_code(query).code),
      lowered_query_(to_lower(query)),
      lowered_code_(to_lower(code_)) {}

bool ListingQuery::holds_lowered(std::string_view hay, std::string_view needle) {
  if (lower_simple_text(hay, scratch_)) return scratch_.find(needle) != std::string::npos;
  return to_lower(hay).find(needle) != std::string::npos;
}

std::optional<int> ListingQuery::group(std::string_view code, std::string_view text) {
  if (empty_ || code.starts_with(code_)) return 0;
  if (holds_lowered(text, lowered_query_) || (!lowered_code_.empty() && holds_lowered(code, lowered_code_))) {
    return 1;
  }
  return std::nullopt;
}

}  // namespace kavelune::webdata
