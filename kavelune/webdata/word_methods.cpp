// The user-word methods: add, edit, remove, list, count and encode the words of a scheme.
#include <algorithm>
#include <shared_mutex>

#include <nlohmann/json.hpp>

#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/word_encoding.h"
#include "kavelune/lexicon/reverse_lookup.h"
#include "kavelune/scheme/schema_load.h"
#include "kavelune/store/qdict.h"
#include "kavelune/store/store.h"
#include "kavelune/webdata/conventions.h"
#include "kavelune/webdata/data_methods.h"
#include "kavelune/webdata/data_params.h"
#include "kavelune/webdata/sorted_page.h"

namespace kavelune::webdata {
namespace {

using nlohmann::json;
using store::WordEntry;

// The stored code and mask of a word the user typed: spaces typed win; otherwise the mask of
// the scheme's own spelling when it spells the same letters. The engine is asked under the
// request's scheme id, since a storage key such as "pinyin" need not be a scheme.
store::SyllableCode resolve_word_code(coordinator::Coordinator& c, std::string_view scheme_id, std::string_view code,
                                      std::string_view text) {
  store::SyllableCode typed = store::split_syllable_code(code);
  if (typed.syllable_mask != 0) return typed;
  std::optional<std::string> spelled = c.engines().spell_with(scheme_id, text);
  if (!spelled) return typed;
  store::SyllableCode own = store::split_syllable_code(*spelled);
  if (own.code == typed.code) typed.syllable_mask = own.syllable_mask;
  return typed;
}

engine::GuardedPinyinMap pinyin_map_of(coordinator::Coordinator& c) {
  auto& res = c.resources();
  return engine::GuardedPinyinMap{res.reverse_mutex, res.reverse.pinyin};
}

std::string generate_word_code(coordinator::Coordinator& c, std::string_view text) {
  if (auto code = c.engines().spell_with(c.engines().current_schema_id(), text)) return *code;
  if (auto code = c.engines().spell_with("pinyin", text)) return *code;
  auto& res = c.resources();
  std::shared_lock lock(res.reverse_mutex);
  return lexicon::pinyin_of_text(res.reverse.pinyin, text);
}

struct WordInput {
  SchemeKey scheme;
  std::string code;
  std::string text;  // unescaped
};

Result<WordInput> read_word_input(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  KV_TRY(code, read_required_string(params, "code"));
  KV_TRY(text, read_required_string(params, "text"));
  return WordInput{std::move(*scheme), std::move(*code), store::unescape_field(*text)};
}

}  // namespace

Result<json> dict_add(coordinator::Coordinator& c, const json& params) {
  KV_TRY(in, read_word_input(c, params));
  const int32_t weight = read_i32_param(params, "weight");
  KV_TRY(st, require_store(c));
  const store::SyllableCode code = resolve_word_code(c, in->scheme.id, in->code, in->text);
  if (auto r = (*st)->add_user_word(in->scheme.key, code.code, in->text, weight, code.syllable_mask); !r) {
    return std::unexpected(r.error());
  }
  return ok_object();
}

Result<json> dict_update(coordinator::Coordinator& c, const json& params) {
  KV_TRY(in, read_word_input(c, params));
  const int32_t weight = read_i32_param(params, "weight");
  KV_TRY(st, require_store(c));
  const store::SyllableCode code = resolve_word_code(c, in->scheme.id, in->code, in->text);
  KV_TRY(updated, (*st)->set_user_word_weight(in->scheme.key, code.code, in->text, weight));
  if (!*updated) {
    if (auto r = (*st)->add_user_word(in->scheme.key, code.code, in->text, weight, code.syllable_mask); !r) {
      return std::unexpected(r.error());
    }
  }
  return ok_object();
}

Result<json> dict_remove(coordinator::Coordinator& c, const json& params) {
  KV_TRY(in, read_word_input(c, params));
  KV_TRY(st, require_store(c));
  const std::string code = store::split_syllable_code(in->code).code;
  if (auto r = (*st)->remove_user_word(in->scheme.key, code, in->text); !r) return std::unexpected(r.error());
  return ok_object();
}

Result<json> dict_clear(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  KV_TRY(st, require_store(c));
  KV_TRY(n, (*st)->clear_user_words(scheme->key));
  return json(*n);
}

Result<json> dict_stats(coordinator::Coordinator& c, const json&) {
  json out = json::array();
  store::Store* st = c.store().get();
  if (!st) return out;
  for (const std::string& id : c.engines().available_schemas()) {
    const std::string key = c.engines().storage_schema_id(id);
    auto user = st->count_user_words(key);
    auto temp = st->count_temp_words(key);
    uint64_t rules = 0;
    if (auto shadow = st->list_shadow(key)) {
      for (const auto& [code, record] : *shadow) rules += record.deleted.size() + record.pinned.size();
    }
    out.push_back(json{{"name", c.engines().schema_name(id)},
                       {"schemaId", id},
                       {"shadowRules", rules},
                       {"tempWords", temp.value_or(0)},
                       {"userWords", user.value_or(0)}});
  }
  return out;
}

Result<json> dict_search(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  const std::string query = read_opt_string(params, "query").value_or("");
  const uint64_t limit = read_u64_param(params, "limit", 50);
  KV_TRY(st, require_store(c));
  KV_TRY(words, (*st)->scan_user_words(scheme->key, store::split_syllable_code(query).code, limit));
  json out = json::array();
  for (const WordEntry& w : *words) out.push_back(user_word_item(w.code, w.syllable_mask, w.word, w.weight));
  return out;
}

Result<json> dict_list_paged(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  std::string q = read_opt_string(params, "prefix").value_or(read_opt_string(params, "query").value_or(""));
  const uint64_t limit = read_u64_param(params, "limit", 50);
  const uint64_t offset = read_u64_param(params, "offset", 0);
  KV_TRY(st, require_store(c));
  ListingQuery query(q);
  static constexpr std::string_view kFields[] = {"code", "text", "weight"};
  const SortSpec sort = read_sort_spec(params, kFields);
  struct Row {
    WordEntry word;
    int group;
  };
  // The prefix matches before the other matches, each in key order, unless a field is chosen:
  // a stable sort of that list.
  auto field_less = [&](const WordEntry& a, const WordEntry& b) {
    if (sort.field == "code") return a.code < b.code;
    if (sort.field == "text") return a.word < b.word;
    return a.weight < b.weight;
  };
  auto less = [&](const Row& a, const Row& b) {
    if (!sort.field.empty()) {
      if (sort.descending ? field_less(b.word, a.word) : field_less(a.word, b.word)) return true;
      if (sort.descending ? field_less(a.word, b.word) : field_less(b.word, a.word)) return false;
    }
    return a.group < b.group;
  };
  SortedPage<Row, decltype(less)> page(offset, limit, less);
  Row row;
  auto visited = (*st)->visit_user_words(scheme->key, {}, [&](const WordEntry& e) {
    if (const std::optional<int> group = query.group(e.code, e.word)) {
      row.word = e;
      row.group = *group;
      page.offer(row);
    }
    return true;
  });
  if (!visited) return std::unexpected(visited.error());
  const uint64_t total = page.total();
  json items = json::array();
  for (const Row& r : std::move(page).take()) {
    items.push_back(user_word_item(r.word.code, r.word.syllable_mask, r.word.word, r.word.weight));
  }
  return json{{"items", std::move(items)}, {"total", total}};
}

Result<json> dict_encode(coordinator::Coordinator& c, const json& params) {
  KV_TRY(id, read_required_string(params, "schemaId"));
  if (!scheme::is_plain_schema_id(*id)) return std::unexpected(schema_not_found_error(*id));
  KV_TRY(text, read_required_string(params, "text"));
  const std::string word = store::unescape_field(*text);
  auto codes = engine::encode_words(c.engines(), pinyin_map_of(c), *id, std::span(&word, 1));
  return json(codes.empty() ? std::string() : codes.front());
}

Result<json> dict_encode_words(coordinator::Coordinator& c, const json& params) {
  KV_TRY(id, read_required_string(params, "schemaId"));
  if (!scheme::is_plain_schema_id(*id)) return std::unexpected(schema_not_found_error(*id));
  std::vector<std::string> words;
  if (const json* texts = find_array_param(params, "texts")) {
    for (const json& t : *texts) words.push_back(t.is_string() ? store::unescape_field(t.get<std::string>()) : "");
  }
  auto codes = engine::encode_words(c.engines(), pinyin_map_of(c), *id, words);
  codes.resize(words.size());
  return json{{"codes", codes}};
}

Result<json> dict_gen_pinyin(coordinator::Coordinator& c, const json& params) {
  KV_TRY(text, read_required_string(params, "text"));
  return json(generate_word_code(c, store::unescape_field(*text)));
}

}  // namespace kavelune::webdata
