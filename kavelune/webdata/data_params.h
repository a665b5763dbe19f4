// kavelune/webdata/data_params.h: what the user-data methods share beyond conventions.h: the
// optional readers, a scheme's storage key, the store and the plain answer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"
#include "kavelune/store/word_record.h"
#include "kavelune/webdata/conventions.h"

namespace kavelune::coordinator {
class Coordinator;
}
namespace kavelune::store {
class Store;
}

// Binds `var` to the result of `expr`, or returns its error from the calling method.
#define KV_TRY(var, expr)  \
  auto var = (expr);       \
  if (!var) return std::unexpected(var.error())

namespace kavelune::webdata {

// The numeric, sort and section readers and the user word's item are in conventions.h.
// The member when it is a JSON text.
std::optional<std::string> read_opt_string(const nlohmann::json& params, std::string_view name);

// The request's scheme id (a plain id, else "方案不存在: ") and the key its user data is kept under.
struct SchemeKey {
  std::string id;
  std::string key;
};
Result<SchemeKey> read_scheme_key(coordinator::Coordinator& c, const nlohmann::json& params);

// The store, or the no-store error.
Result<store::Store*> require_store(coordinator::Coordinator& c);

nlohmann::json ok_object();

// The query of the paged word and selection-count listings. With a query, the rows whose code
// begins with its code (spaces dropped) come first (group 0), then those whose lower-cased text
// holds the lower-cased query or whose lower-cased code holds its code (group 1); without one,
// every row is in group 0.
class ListingQuery {
 public:
  explicit ListingQuery(std::string_view query);
  // The code prefix of group 0.
  const std::string& code() const { return code_; }
  // Nothing when the row is not listed.
  std::optional<int> group(std::string_view code, std::string_view text);

 private:
  bool holds_lowered(std::string_view hay, std::string_view needle);

  bool empty_;
  std::string code_;
  std::string lowered_query_;
  std::string lowered_code_;
  std::string scratch_;
};

}  // namespace kavelune::webdata
