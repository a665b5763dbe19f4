// The temporary words the service learned, and the selection counts behind re-ranking.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/engine/engine.h"
#include "kavelune/engine/engine_manager.h"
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

struct TempWordInput {
  SchemeKey scheme;
  std::string code;  // without spaces
  std::string text;  // unescaped
};

Result<TempWordInput> read_temp_word_input(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  KV_TRY(code, read_required_string(params, "code"));
  KV_TRY(text, read_required_string(params, "text"));
  KV_TRY(st, require_store(c));
  return TempWordInput{std::move(*scheme), store::split_syllable_code(*code).code, store::unescape_field(*text)};
}

// The engine of the request's scheme knows the syllables of its own entries; otherwise the
// user or temporary word of the same code and text lends its mask.
uint64_t freq_row_mask(store::Store& st, const SchemeKey& scheme,
                       const std::shared_ptr<engine::Engine>& engine, const store::FreqRow& row) {
  if (engine) {
    if (uint64_t mask = engine->syllable_mask(row.code, row.text); mask != 0) return mask;
  }
  if (auto user = st.lookup_user_words(scheme.key, row.code)) {
    for (const WordEntry& w : *user) {
      if (w.word == row.text) return w.syllable_mask;
    }
  }
  if (auto temp = st.lookup_temp_words(scheme.key, row.code)) {
    for (const WordEntry& w : *temp) {
      if (w.word == row.text) return w.syllable_mask;
    }
  }
  return 0;
}

}  // namespace

Result<json> temp_list(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  KV_TRY(st, require_store(c));
  KV_TRY(words, (*st)->scan_temp_words(scheme->key, {}, 0));
  json out = json::array();
  for (const WordEntry& w : *words) {
    out.push_back(json{{"code", store::join_syllable_code(w.code, w.syllable_mask)},
                       {"count", w.count},
                       {"text", store::escape_field(w.word)}});
  }
  return out;
}

// Clearing and promoting all are one transaction each: a failure part-way leaves every word
// where it was.
Result<json> temp_clear(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  KV_TRY(st, require_store(c));
  uint64_t found = 0;
  auto done = (*st)->apply_in_one_transaction([&]() -> Result<void> {
    KV_TRY(words, (*st)->scan_temp_words(scheme->key, {}, 0));
    found = words->size();
    for (const WordEntry& w : *words) {
      if (auto r = (*st)->remove_temp_word(scheme->key, w.code, w.word); !r) return r;
    }
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return json(found);
}

Result<json> temp_promote_all(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  KV_TRY(st, require_store(c));
  uint64_t promoted = 0;
  auto done = (*st)->apply_in_one_transaction([&]() -> Result<void> {
    promoted = 0;
    KV_TRY(words, (*st)->scan_temp_words(scheme->key, {}, 0));
    for (const WordEntry& w : *words) {
      KV_TRY(moved, (*st)->promote_temp_word(scheme->key, w.code, w.word));
      if (*moved) ++promoted;
    }
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return json(promoted);
}

Result<json> temp_remove(coordinator::Coordinator& c, const json& params) {
  KV_TRY(in, read_temp_word_input(c, params));
  if (auto r = c.store()->remove_temp_word(in->scheme.key, in->code, in->text); !r) return std::unexpected(r.error());
  return ok_object();
}

Result<json> temp_promote(coordinator::Coordinator& c, const json& params) {
  KV_TRY(in, read_temp_word_input(c, params));
  KV_TRY(moved, c.store()->promote_temp_word(in->scheme.key, in->code, in->text));
  return ok_object();
}

Result<json> freq_clear(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  KV_TRY(st, require_store(c));
  KV_TRY(n, (*st)->clear_freq(scheme->key));
  return json(*n);
}

Result<json> freq_delete(coordinator::Coordinator& c, const json& params) {
  KV_TRY(in, read_temp_word_input(c, params));
  if (auto r = c.store()->remove_freq(in->scheme.key, in->code, in->text); !r) return std::unexpected(r.error());
  return ok_object();
}

Result<json> freq_list_paged(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  const std::string q = read_opt_string(params, "prefix").value_or("");
  const uint64_t offset = read_u64_param(params, "offset", 0);
  const uint64_t limit = read_u64_param(params, "limit", 50);
  KV_TRY(st, require_store(c));
  static constexpr std::string_view kFields[] = {"code", "text", "count", "lastUsed"};
  const SortSpec sort = read_sort_spec(params, kFields);
  std::vector<store::FreqRow> page;
  uint64_t total = 0;
  if (q.empty() && sort.field.empty()) {
    // A limit of 0 answers no rows, as in every other page, not all of them.
    if (limit == 0) {
      KV_TRY(counted, (*st)->scan_freq(scheme->key, {}, 0, 1));
      total = counted->total;
    } else {
      KV_TRY(read, (*st)->scan_freq(scheme->key, {}, offset, limit));
      total = read->total;
      page = std::move(read->rows);
    }
  } else {
    struct Row {
      store::FreqRow freq;
      int group;
    };
    auto field_less = [&](const store::FreqRow& a, const store::FreqRow& b) {
      if (sort.field == "code") return a.code < b.code;
      if (sort.field == "text") return a.text < b.text;
      if (sort.field == "count") return a.count < b.count;
      return a.last_used < b.last_used;
    };
    // The prefix matches before the other matches, each in key order, then stably sorted.
    auto less = [&](const Row& a, const Row& b) {
      if (!sort.field.empty()) {
        if (sort.descending ? field_less(b.freq, a.freq) : field_less(a.freq, b.freq)) return true;
        if (sort.descending ? field_less(a.freq, b.freq) : field_less(b.freq, a.freq)) return false;
      }
      return a.group < b.group;
    };
    ListingQuery query(q);
    SortedPage<Row, decltype(less)> kept(offset, limit, less);
    Row row;
    auto visited = (*st)->visit_freq(scheme->key, {}, [&](const store::FreqRow& r) {
      if (const std::optional<int> group = query.group(r.code, r.text)) {
        row.freq = r;
        row.group = *group;
        kept.offer(row);
      }
      return true;
    });
    if (!visited) return std::unexpected(visited.error());
    total = kept.total();
    for (Row& r : std::move(kept).take()) page.push_back(std::move(r.freq));
  }
  std::shared_ptr<engine::Engine> engine;
  if (!page.empty() && c.engines().engine_for(scheme->id)) engine = c.engines().cached_engine(scheme->id);
  json items = json::array();
  for (const store::FreqRow& row : page) {
    items.push_back(json{{"code", store::join_syllable_code(row.code, freq_row_mask(**st, *scheme, engine, row))},
                         {"count", row.count},
                         {"lastUsed", row.last_used},
                         {"text", store::escape_field(row.text)}});
  }
  return json{{"items", std::move(items)}, {"total", total}};
}

}  // namespace kavelune::webdata
