// Candidate operations from the context menu, the popup menu and the keyboard: pin, move, hide,
// reset and delete against the user-data store, then the list is queried and drawn again; and
// the same menu's operations on quick-input formats, with the order they load into the core.
#include "kavelune/base/log.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/resources/quick_adjustments.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/menu/candidate_ops.h"
#include "kavelune/coordinator/menu/menu_feature.h"
#include "kavelune/coordinator/resources/phrases.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::menu {

bool is_array_phrase(const Candidate& c) {
  const std::string& command = c.command;
  return c.phrase && !has_mark(c, Mark::expansion) && (command.starts_with("$SS") || command.starts_with("$AA"));
}

bool word_recorded_under(store::Store& store, bool user, std::string_view schema, std::string_view code,
                         std::string_view text) {
  auto entries = user ? store.lookup_user_words(schema, code) : store.lookup_temp_words(schema, code);
  if (!entries) return false;
  for (const auto& e : *entries) {
    if (e.word == text) return true;
  }
  return false;
}

Result<void> delete_candidate(Coordinator& core, std::string_view schema, std::string_view typed,
                              const Candidate& c) {
  store::Store* store = CoreAccess::parts(core).store.get();
  if (!store) return {};
  engine::EngineManager& engines = core.engines();
  if (c.phrase) {
    const std::string code = c.command_input.empty() ? std::string(typed) : c.command_input.str();
    const std::string text = c.command.empty() ? c.text : c.command.str();
    auto stored = store->get_phrase(code, text);
    if (!stored) return std::unexpected(stored.error());
    store::PhraseValue value = stored->value_or(store::PhraseValue{});
    value.enabled = false;
    if (auto put = store->put_phrase(code, text, value); !put) return put;
    log::debug(kLogTarget, "delete_candidate: 分支=短语禁用 code_len={} text_len={}", code.size(), text.size());
    resources::reload_user_phrases(core.resources(), store);
    return {};
  }
  if (c.user_word || c.temp_word) {
    const bool user = c.user_word;
    const auto storage = engines.storage_schema_id_for_source(schema, static_cast<uint8_t>(c.source));
    if (!storage) {
      log::debug(kLogTarget, "delete_candidate: 无法归因存储方案，跳过 (text_len={})", c.text.size());
      return {};
    }
    const std::string code = c.code.empty() ? std::string(typed) : c.code;
    const bool hit = word_recorded_under(*store, user, *storage, code, c.text);
    Result<void> removed = user ? store->remove_user_word(*storage, code, c.text)
                                : store->remove_temp_word(*storage, code, c.text);
    log::debug(kLogTarget, "delete_candidate: 分支={} schema={} 删前命中={} 结果={}", user ? "用户词" : "临时词",
               *storage, hit, removed ? "ok" : removed.error().message);
    if (!hit) {
      // The word may sit under another key than the one it was shown with: say where, for the
      // next fix, but touch nothing.
      const std::string keys[] = {*storage, engines.storage_schema_id(schema), std::string(schema)};
      for (size_t k = 0; k < std::size(keys); ++k) {
        for (const std::string& probe : {code, std::string(typed)}) {
          if (k == 0 && probe == code) continue;
          if (keys[k] == *storage && probe == code) continue;
          if (word_recorded_under(*store, user, keys[k], probe, c.text)) {
            log::debug(kLogTarget, "delete_candidate: ⚠ 键错配——记录实际在 schema={}（本次删的是 schema={}）", keys[k],
                       *storage);
          }
        }
      }
    }
    return removed;
  }
  const std::string storage = engines.storage_schema_id(schema);
  log::debug(kLogTarget, "delete_candidate: 分支=shadow 隐藏 schema={}（该候选未被判为用户词/临时词）", storage);
  return store->hide_candidate(storage, typed, c.text);
}

std::optional<CandidateOpTarget> candidate_op_target(Coordinator& core, const InputState& s) {
  if (s.candidates.empty()) return std::nullopt;
  engine::EngineManager& engines = core.engines();
  CandidateOpTarget t;
  if (s.exclusive_mode == ExclusiveMode::None) {
    t.code = !s.preedit_d.empty() ? s.preedit_d : s.composition;
    if (t.code.empty() && s.composition.empty()) return std::nullopt;
    t.schema = engines.current_schema_id();
    t.input = s.composition;
    t.engine_kind = engines.current_engine_kind();
    return t;
  }
  if (s.exclusive_mode != ExclusiveMode::Special) return std::nullopt;
  const auto entry = engines.schema_entry(s.exclusive_index);
  if (!entry || entry->id.empty()) return std::nullopt;
  t.schema = entry->id;
  t.code = s.mode_input.buffer;
  t.input = s.mode_input.buffer;
  t.exclusive = true;
  t.engine_kind = engines.cached_engine_kind(t.schema);
  return t;
}

void run_candidate_op(Coordinator& core, InputState& s, const ConfigBundle& cfg, uint8_t op, size_t row) {
  if (s.candidates.empty() || op > 4) return;
  const auto target = candidate_op_target(core, s);
  if (!target) return;
  const auto [start, end] = CoreAccess::page_range(core, s, cfg);
  (void)end;
  const size_t index = start + row;
  if (index >= s.candidates.size()) return;
  const Candidate c = s.candidates[index];
  if (is_array_phrase(c)) return;
  const bool pinyin = target->engine_kind == static_cast<uint8_t>(engine::EngineKind::pinyin);
  if (op == 0 && index == 0) return;
  if ((op == 1 || op == 2) && pinyin && !is_command(c)) return;

  if (store::Store* store = CoreAccess::parts(core).store.get()) {
    engine::EngineManager& engines = core.engines();
    const std::string storage = engines.storage_schema_id(target->schema);
    const std::optional<std::string_view> id =
        c.cand_id.empty() ? std::nullopt : std::optional<std::string_view>(c.cand_id.view());
    Result<void> done;
    switch (op) {
      case 0: done = store->pin_candidate(storage, target->code, c.text, id, 0); break;
      case 1: done = store->pin_candidate(storage, target->code, c.text, id, index == 0 ? 0 : index - 1); break;
      case 2:
        done = store->pin_candidate(storage, target->code, c.text, id, std::min(s.candidates.size() - 1, index + 1));
        break;
      case 3: done = delete_candidate(core, target->schema, target->input, c); break;
      case 4: {
        // The whole record of the code goes: every pin and every hidden word of it.
        auto record = store->get_shadow(storage, target->code);
        if (!record) {
          done = std::unexpected(record.error());
        } else if (*record) {
          for (const auto& pin : (*record)->pinned) {
            if (!done) break;
            done = store->reset_shadow(storage, target->code, pin.word,
                                       pin.cand_id ? std::optional<std::string_view>(*pin.cand_id) : std::nullopt);
          }
          for (const std::string& word : (*record)->deleted) {
            if (!done) break;
            done = store->reset_shadow(storage, target->code, word, std::nullopt);
          }
        }
        break;
      }
      default: break;
    }
    if (!done) log::warn(kLogTarget, "candidate op failed: {}", done.error().message);
  }

  if (target->exclusive) {
    (void)CoreAccess::seams(core).modes->query_special_candidates(s, cfg);
  } else {
    CoreAccess::refresh_and_show(core, s, cfg);
  }
  if (op == 3 && log::enabled(log::Level::debug, kLogTarget)) {
    log::debug(kLogTarget, "candidate_op(Delete): 重建后候选仍在={}", slice_contains_str(s.candidates.contiguous(), c.text));
  }
  if (target->exclusive) CoreAccess::notify_ui_update(core, s);
}

void MenuFeature::candidate_op(uint8_t op, uint32_t row) {
  CoreAccess::with_input(core_,
                         [&](InputState& s, const ConfigBundle& cfg) { run_candidate_op(core_, s, cfg, op, row); });
}

void MenuFeature::candidate_op_locked(InputState& s, const ConfigBundle& cfg, uint8_t op, size_t row) {
  run_candidate_op(core_, s, cfg, op, row);
}

std::optional<CandidateOpTarget> MenuFeature::candidate_op_target(const InputState& s) {
  return menu::candidate_op_target(core_, s);
}

std::optional<QuickFormatPlace> MenuFeature::candidate_quick_format(const InputState& s, size_t index) const {
  if (index >= s.candidates.size()) return std::nullopt;
  const auto parsed = parse_quick_prefix(s.candidates[index].cand_id.view());
  if (!parsed) return std::nullopt;
  QuickFormatPlace place{parsed->first, parsed->second, 0};
  for (size_t i = 0; i < index; ++i) {
    const auto earlier = parse_quick_prefix(s.candidates[i].cand_id.view());
    if (earlier && earlier->first == place.kind) ++place.ordinal;
  }
  return place;
}

void MenuFeature::quick_format_op(uint8_t op, size_t row) {
  std::optional<QuickFormatPlace> place = CoreAccess::with_input(core_, [&](InputState& s, const ConfigBundle& cfg) {
    return candidate_quick_format(s, CoreAccess::page_range(core_, s, cfg).first + row);
  });
  if (!place) {
    candidate_op(op, static_cast<uint32_t>(row));
    return;
  }
  static constexpr std::array<std::string_view, 5> kOpNames{"MoveTop", "MoveUp", "MoveDown", "Disable", "ResetKind"};
  if (store::Store* store = CoreAccess::parts(core_).store.get(); store && op < kOpNames.size()) {
    const std::string kind(quick_kind_name_of(place->kind));
    Result<void> done;
    switch (op) {
      case 0: done = store->move_quick_format(kind, place->id, 0); break;
      case 1: done = store->move_quick_format(kind, place->id, place->ordinal == 0 ? 0 : place->ordinal - 1); break;
      case 2: done = store->move_quick_format(kind, place->id, place->ordinal + 1); break;
      case 3: done = store->set_quick_format_disabled(kind, place->id, false); break;
      case 4: done = store->reset_quick_format_kind(kind); break;
      default: break;
    }
    if (!done) {
      log::warn(kLogTarget, "快捷输入格式调整失败 kind={} id={} op={}: {}", kind, place->id, kOpNames[op],
                done.error().message);
    } else {
      load_quick_format_order();
    }
  }
  CoreAccess::with_input(core_, [&](InputState& s, const ConfigBundle& cfg) {
    if (s.exclusive_mode == ExclusiveMode::Mix && CoreAccess::seams(core_).modes->refresh_quick_input(s, cfg)) {
      CoreAccess::notify_ui_update(core_, s);
    } else {
      CoreAccess::refresh_and_show(core_, s, cfg);
    }
  });
}

void MenuFeature::load_quick_format_order() {
  if (!CoreAccess::parts(core_).store) return;
  // One copy of the adjustments, the core's: mix mode and the menu read the same.
  if (auto done = resources::reload_quick_adjustments(core_); !done) {
    log::warn(kLogTarget, "快捷输入格式调整: 读取失败，本次按出厂顺序: {}", done.error().message);
  }
}

quick::QuickAdjustments MenuFeature::quick_adjustments() const { return resources::quick_adjustments(core_); }

}  // namespace kavelune::coordinator::menu
