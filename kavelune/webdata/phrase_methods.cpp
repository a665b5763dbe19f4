// Phrases: list, add, edit, remove, export and import them, and reset them to the shipped system
// phrases. Every change rebuilds the phrase index the candidate query reads.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "kavelune/base/log.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/resources/phrases.h"
#include "kavelune/store/qdict.h"
#include "kavelune/store/store.h"
#include "kavelune/webdata/conventions.h"
#include "kavelune/webdata/data_methods.h"
#include "kavelune/webdata/data_params.h"
#include "kavelune/webdata/sorted_page.h"

namespace kavelune::webdata {
namespace {

using nlohmann::json;
using store::PhraseEntry;
using store::PhraseValue;
namespace res = coordinator::resources;

constexpr std::string_view kTargetPhraseMethods = "kavelune::webdata";

// The handlers call this after their store writes, because the index is reloaded from what the
// store then holds. The store pointer may be null here: phrase_reset_default gets this far without
// a store.
void rebuild_phrase_index(coordinator::Coordinator& c) { res::reload_user_phrases(c.resources(), c.store().get()); }

// Code and text together identify one stored phrase, so changing either of them is a move to
// another row and not an edit in place.
struct PhraseKey {
  std::string code;
  std::string text;  // unescaped
};

// Fails if either parameter cannot be read. Only the text is unescaped, which mirrors the
// escape_field call in the list replies, so a client can send back a text just as it received it.
Result<PhraseKey> read_phrase_key(const json& params) {
  KV_TRY(code, read_required_string(params, "code"));
  KV_TRY(text, read_required_string(params, "text"));
  return PhraseKey{std::move(*code), store::unescape_field(*text)};
}

json phrase_list_item(const PhraseEntry& e) {
  return json{{"code", e.code},       {"enabled", e.enabled},
              {"isSystem", e.is_system}, {"position", e.position},
              {"text", store::escape_field(e.text)}, {"weight", e.weight}};
}

}  // namespace

Result<json> phrase_add(coordinator::Coordinator& c, const json& params) {
  KV_TRY(key, read_phrase_key(params));
  const int32_t weight = read_opt_i32_param(params, "weight").value_or(1800);
  const int32_t position = read_opt_i32_param(params, "position").value_or(0);
  KV_TRY(st, require_store(c));
  KV_TRY(stored, (*st)->get_phrase(key->code, key->text));
  // An existing row under this key is replaced whole, and its old weight, position and switch are
  // not kept. Adding over a system phrase without a weight or position stores {1800, 0, true,
  // false, true}: enabled, owned by the user and marked as overriding a system phrase.
  const PhraseValue value{weight, position, true, false, *stored && (*stored)->is_system};
  if (auto r = (*st)->put_phrase(key->code, key->text, value); !r) return std::unexpected(r.error());
  rebuild_phrase_index(c);
  return ok_object();
}

Result<json> phrase_list(coordinator::Coordinator& c, const json&) {
  KV_TRY(st, require_store(c));
  KV_TRY(all, (*st)->list_phrases());
  json out = json::array();
  for (const PhraseEntry& e : *all) out.push_back(phrase_list_item(e));
  return out;
}

// A move is one transaction, so a failure never loses the phrase. A system phrase that is moved
// leaves its own row behind switched off and the moved row becomes the user's: the next sync
// with the system phrase file then neither deletes the user's edit (a system row the file does
// not list) nor brings the original back switched on.
Result<json> phrase_update(coordinator::Coordinator& c, const json& params) {
  KV_TRY(key, read_phrase_key(params));
  std::optional<std::string> new_code = read_opt_string(params, "newCode");
  std::optional<std::string> new_text = read_opt_string(params, "newText");
  const std::optional<int32_t> position = read_opt_i32_param(params, "position");
  const std::optional<int32_t> weight = read_opt_i32_param(params, "weight");
  const std::optional<bool> enabled = read_opt_bool_param(params, "enabled");
  KV_TRY(st, require_store(c));
  // The new text needs the same unescaping that read_phrase_key gave the old one. Otherwise the
  // comparison below would set an escaped text against an unescaped one and could take an
  // unchanged phrase for a move.
  if (new_text) new_text = store::unescape_field(*new_text);
  // A part that is not sent keeps its old value, so a request with only newCode moves the same
  // text to another code. Sending newCode equal to the present code is no move.
  const PhraseKey target{new_code.value_or(key->code), new_text.value_or(key->text)};
  const bool moves = target.code != key->code || target.text != key->text;
  auto done = (*st)->apply_in_one_transaction([&]() -> Result<void> {
    KV_TRY(stored, (*st)->get_phrase(key->code, key->text));
    // A phrase that is not stored is created from these defaults. With only a weight of 50 sent,
    // the row written is {50, 0, true, false, false}.
    PhraseValue value = stored->value_or(PhraseValue{0, 0, true, false, false});
    if (weight) value.weight = *weight;
    if (position) value.position = *position;
    if (enabled) value.enabled = *enabled;
    if (moves) {
      if (*stored && (*stored)->is_system) {
        // Copied from the stored row and not from value, so a new weight or position goes to the
        // moved row only and the row left behind keeps its own.
        PhraseValue left = **stored;
        left.enabled = false;
        if (auto r = (*st)->put_phrase(key->code, key->text, left); !r) return r;
        value.is_system = false;
        value.overrides_system = false;
      } else if (auto r = (*st)->remove_phrase(key->code, key->text); !r) {
        return r;
      }
    }
    // Without a move the target equals the old key, so this overwrites the row in place and a
    // system phrase keeps its is_system flag.
    return (*st)->put_phrase(target.code, target.text, value);
  });
  if (!done) return std::unexpected(done.error());
  // Runs once the transaction has succeeded and before the rebuild, so that the index also takes
  // in whatever seeding changes in the store.
  res::seed_system_phrases(c.resources(), *st, "编辑短语");
  rebuild_phrase_index(c);
  return ok_object();
}

Result<json> phrase_remove(coordinator::Coordinator& c, const json& params) {
  KV_TRY(key, read_phrase_key(params));
  KV_TRY(st, require_store(c));
  if (auto r = (*st)->remove_phrase(key->code, key->text); !r) return std::unexpected(r.error());
  res::seed_system_phrases(c.resources(), *st, "删除短语");
  rebuild_phrase_index(c);
  return ok_object();
}

Result<json> phrase_export(coordinator::Coordinator& c, const json&) {
  KV_TRY(st, require_store(c));
  KV_TRY(content, store::export_user_phrases(**st, ""));
  return json{{"content", std::move(*content)}};
}

Result<json> phrase_import(coordinator::Coordinator& c, const json& params) {
  KV_TRY(st, require_store(c));
  KV_TRY(content, read_required_string(params, "content"));
  KV_TRY(counts, store::import_phrases(**st, *content));
  rebuild_phrase_index(c);
  return json{{"imported", counts->imported}, {"skipped", counts->skipped}};
}

// Reports through the count and not through an error: no store, an empty system list and a failed
// sync each answer with changed 0.
Result<json> phrase_reset_system(coordinator::Coordinator& c, const json&) {
  store::Store* st = c.store().get();
  auto changed_object = [](uint64_t n) { return json{{"changed", n}, {"ok", true}}; };
  if (!st) return changed_object(0);
  const std::vector<store::SystemPhrase> list = res::system_phrases_snapshot(c.resources(), "恢复默认");
  if (list.empty()) return changed_object(0);
  uint64_t claimed = 0;
  bool claim_failed = false;
  // Takes back rows that have a system phrase's key but belong to the user. This has to precede
  // the enabling pass below, which skips rows without is_system. Weight, position and switch stay
  // as the user left them at this point.
  for (const store::SystemPhrase& p : list) {
    auto stored = st->get_phrase(p.code, p.text);
    // A default Result<void> holds success, so a phrase that needs no claim does not count as a
    // failed put below.
    Result<void> put;
    if (stored && *stored && !(*stored)->is_system) {
      PhraseValue v = **stored;
      v.is_system = true;
      v.overrides_system = false;
      put = st->put_phrase(p.code, p.text, v);
      if (put) ++claimed;
    }
    // A failure ends only the claiming. Rows already claimed stay so, and the sync and the
    // enabling pass still run.
    if (!stored || !put) {
      log::warn(kTargetPhraseMethods, "恢复默认：系统短语认领失败: {}", (!stored ? stored.error() : put.error()).message);
      claim_failed = true;
      break;
    }
  }
  if (!claim_failed && claimed > 0) log::info(kTargetPhraseMethods, "恢复默认：认领回 {} 条被降级的系统短语", claimed);
  if (auto synced = st->sync_system_phrases(list); !synced) {
    log::warn(kTargetPhraseMethods, "恢复默认：系统短语同步失败: {}", synced.error().message);
    return changed_object(0);
  }
  (void)st->set_phrase_sys_hash(store::system_phrase_hash(list));
  uint64_t enabled = 0;
  bool enable_failed = false;
  // Covers every system row in the store, not just those in the list, so the enabled count can
  // exceed the list size.
  if (auto all = st->list_phrases()) {
    for (const PhraseEntry& e : *all) {
      if (!e.is_system || e.enabled) continue;
      auto stored = st->get_phrase(e.code, e.text);
      if (!stored) {
        enable_failed = true;
        break;
      }
      PhraseValue v = stored->value_or(PhraseValue{0, 0, true, false, false});
      v.enabled = true;
      if (!st->put_phrase(e.code, e.text, v)) {
        enable_failed = true;
        break;
      }
      ++enabled;
    }
  } else {
    enable_failed = true;
  }
  rebuild_phrase_index(c);
  // With 200 listed phrases and 5 switched on the answer is 200; with 210 switched on it is 210.
  // If enabling failed part way, the list size is reported.
  return changed_object(enable_failed ? list.size() : std::max<uint64_t>(list.size(), enabled));
}

Result<json> phrase_reset_default(coordinator::Coordinator& c, const json&) {
  if (store::Store* st = c.store().get()) {
    if (auto r = st->clear_user_phrases(); !r) return std::unexpected(r.error());
    res::seed_system_phrases(c.resources(), st, "清空用户短语");
  }
  rebuild_phrase_index(c);
  return ok_object();
}

Result<json> phrase_list_user(coordinator::Coordinator& c, const json& params) {
  KV_TRY(st, require_store(c));
  const std::optional<std::string> prefix = read_opt_string(params, "prefix");
  const uint64_t offset = read_u64_param(params, "offset", 0);
  const uint64_t limit = read_u64_param(params, "limit", 100);
  static constexpr std::string_view kFields[] = {"code", "text", "weight", "position", "enabled"};
  const SortSpec sort = read_sort_spec(params, kFields);
  std::optional<std::string_view> filter;
  // The filter is a view into prefix, which therefore has to outlive both queries below.
  if (prefix) filter = *prefix;
  store::PhrasePage page;
  if (sort.field.empty()) {
    KV_TRY(read, (*st)->list_user_phrases(filter, offset, limit));
    page = std::move(*read);
  } else {
    // The final line serves "enabled", the one field of kFields not tested by name, and puts
    // disabled phrases before enabled ones.
    auto field_less = [&](const PhraseEntry& a, const PhraseEntry& b) {
      if (sort.field == "code") return a.code < b.code;
      if (sort.field == "text") return a.text < b.text;
      if (sort.field == "weight") return a.weight < b.weight;
      if (sort.field == "position") return a.position < b.position;
      return !a.enabled && b.enabled;
    };
    auto less = [&](const PhraseEntry& a, const PhraseEntry& b) {
      // Descending order swaps the arguments instead of negating the result. Negation would make
      // two phrases of equal weight each less than the other, which is not a valid ordering.
      return sort.descending ? field_less(b, a) : field_less(a, b);
    };
    SortedPage<PhraseEntry, decltype(less)> kept(offset, limit, less);
    // Sorting by a field needs every matching row to be seen, whereas the unsorted branch lets the
    // store cut the page itself.
    auto visited = (*st)->visit_user_phrases(filter, [&](const PhraseEntry& e) {
      kept.offer(e);
      return true;
    });
    if (!visited) return std::unexpected(visited.error());
    // The total is read first because take() consumes the collector.
    page.total = kept.total();
    page.entries = std::move(kept).take();
  }
  json items = json::array();
  for (const PhraseEntry& e : page.entries) {
    items.push_back(json{{"code", e.code},
                         {"enabled", e.enabled},
                         {"isSystem", false},
                         {"overridesSystem", e.overrides_system},
                         {"position", e.position},
                         {"text", store::escape_field(e.text)},
                         {"weight", e.weight}});
  }
  return json{{"items", std::move(items)}, {"total", page.total}};
}

Result<json> phrase_list_system(coordinator::Coordinator& c, const json&) {
  KV_TRY(st, require_store(c));
  KV_TRY(all, (*st)->list_system_phrases());
  json out = json::array();
  for (const PhraseEntry& e : *all) {
    json item = phrase_list_item(e);
    // Set outright, so the reply does not depend on the flag carried by the entry.
    item["isSystem"] = true;
    out.push_back(std::move(item));
  }
  return out;
}

Result<json> phrase_set_enabled(coordinator::Coordinator& c, const json& params) {
  KV_TRY(key, read_phrase_key(params));
  const bool enabled = read_bool_param(params, "enabled", true);
  KV_TRY(st, require_store(c));
  KV_TRY(stored, (*st)->get_phrase(key->code, key->text));
  // A phrase that is not stored gets a row with weight 0 and position 0; an existing one keeps
  // everything but its switch, including is_system.
  PhraseValue v = stored->value_or(PhraseValue{0, 0, enabled, false, false});
  v.enabled = enabled;
  if (auto r = (*st)->put_phrase(key->code, key->text, v); !r) return std::unexpected(r.error());
  rebuild_phrase_index(c);
  return ok_object();
}

}  // namespace kavelune::webdata
