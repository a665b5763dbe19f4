// Candidate rules: hidden and pinned candidates of a code. Codes and words are used as sent.
#include <nlohmann/json.hpp>

#include "kavelune/coordinator/coordinator.h"
#include "kavelune/store/store.h"
#include "kavelune/webdata/conventions.h"
#include "kavelune/webdata/data_methods.h"
#include "kavelune/webdata/data_params.h"

namespace kavelune::webdata {
namespace {

using nlohmann::json;

struct ShadowInput {
  SchemeKey scheme;
  std::string code;
  std::string word;
  std::optional<std::string> cand_id;
};

Result<ShadowInput> read_shadow_input(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  KV_TRY(code, read_required_string(params, "code"));
  KV_TRY(word, read_required_string(params, "word"));
  return ShadowInput{std::move(*scheme), std::move(*code), std::move(*word), read_opt_string(params, "candId")};
}

Result<json> pin_with(coordinator::Coordinator& c, const ShadowInput& in, const json& params) {
  const uint64_t position = read_u64_param(params, "position", 0);
  KV_TRY(st, require_store(c));
  std::optional<std::string_view> cand;
  if (in.cand_id) cand = *in.cand_id;
  if (auto r = (*st)->pin_candidate(in.scheme.key, in.code, in.word, cand, position); !r) {
    return std::unexpected(r.error());
  }
  return ok_object();
}

Result<json> hide_with(coordinator::Coordinator& c, const ShadowInput& in) {
  KV_TRY(st, require_store(c));
  if (auto r = (*st)->hide_candidate(in.scheme.key, in.code, in.word); !r) return std::unexpected(r.error());
  return ok_object();
}

}  // namespace

Result<json> shadow_pin(coordinator::Coordinator& c, const json& params) {
  KV_TRY(in, read_shadow_input(c, params));
  return pin_with(c, *in, params);
}

Result<json> shadow_delete(coordinator::Coordinator& c, const json& params) {
  KV_TRY(in, read_shadow_input(c, params));
  return hide_with(c, *in);
}

Result<json> shadow_add_rule(coordinator::Coordinator& c, const json& params) {
  KV_TRY(in, read_shadow_input(c, params));
  if (read_opt_string(params, "type") == "hide") return hide_with(c, *in);
  return pin_with(c, *in, params);
}

Result<json> shadow_remove_rule(coordinator::Coordinator& c, const json& params) {
  KV_TRY(in, read_shadow_input(c, params));
  KV_TRY(st, require_store(c));
  std::optional<std::string_view> cand;
  if (in->cand_id) cand = *in->cand_id;
  if (auto r = (*st)->reset_shadow(in->scheme.key, in->code, in->word, cand); !r) return std::unexpected(r.error());
  return ok_object();
}

Result<json> shadow_list(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  KV_TRY(st, require_store(c));
  KV_TRY(records, (*st)->list_shadow(scheme->key));
  json out = json::array();
  for (const auto& [code, record] : *records) {
    for (const auto& pin : record.pinned) {
      out.push_back(json{{"candId", pin.cand_id ? json(*pin.cand_id) : json(nullptr)},
                         {"code", code},
                         {"position", pin.position},
                         {"type", "pin"},
                         {"word", pin.word}});
    }
    for (const std::string& word : record.deleted) {
      out.push_back(json{{"candId", nullptr}, {"code", code}, {"type", "delete"}, {"word", word}});
    }
  }
  return out;
}

}  // namespace kavelune::webdata
