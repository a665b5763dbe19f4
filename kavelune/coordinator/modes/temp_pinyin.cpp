// Temporary pinyin: one word typed in pinyin inside a code-table scheme, with partial selection
// like normal pinyin input.
#include <algorithm>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/common_chars.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/key_classify.h"
#include "kavelune/coordinator/key_steps.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/modes/mode_util.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/coordinator/query_order.h"
#include "kavelune/lexicon/s2t.h"

namespace kavelune::coordinator::modes {

using bridge::ClearComposition;
using bridge::Consumed;
using bridge::InsertText;
using bridge::UpdateComposition;

namespace {

// Earlier first; ties keep the engine's order.
bool temp_pinyin_before(const Candidate& a, const Candidate& b, size_t buffer_len, bool keep_engine_order) {
  const uint64_t ca = a.consumed_len == 0 ? buffer_len : a.consumed_len;
  const uint64_t cb = b.consumed_len == 0 ? buffer_len : b.consumed_len;
  if (ca != cb) return ca > cb;
  const auto ka = engine::pinyin_class_keys(a), kb = engine::pinyin_class_keys(b);
  if (ka != kb) return ka < kb;
  if (engine::extra_syllables(a) != engine::extra_syllables(b)) return engine::extra_syllables(a) < engine::extra_syllables(b);
  const bool pa = has_mark(a, Mark::preferred), pb = has_mark(b, Mark::preferred);
  if (pa != pb) return pa;
  if (!keep_engine_order && a.weight != b.weight) return a.weight > b.weight;
  if (a.dict_order != b.dict_order) return a.dict_order < b.dict_order;
  return a.entry_order < b.entry_order;
}

}  // namespace

void ModesFeature::query_temp_pinyin_candidates(InputState& s, const ConfigBundle& cfg) {
  s.candidates.clear();
  s.page = 0;
  s.highlight = 0;
  CoreAccess::set_hover(core_, -1);
  const auto scheme = exclusive_mode_schema(s, cfg);
  if (!scheme || s.mode_input.buffer.empty()) {
    s.preedit = s.mode_input.lead + s.mode_text + s.mode_input.buffer;
    s.mode_input.display = s.mode_input.buffer;
    return;
  }
  auto& engines = core_.engines();
  const size_t limit = engines.cached_engine_kind(*scheme) == 0 ? 5000 : 50;
  engine::ConvertOutput out = engines.convert_with(*scheme, s.mode_input.buffer, limit);
  s.mode_input.display = out.input.empty() ? s.mode_input.buffer : out.input;
  s.preedit = s.mode_input.lead + s.mode_text + s.mode_input.display;
  const auto engine = engines.cached_engine(*scheme);
  const bool keep_order = engine && engine->base_sort() == engine::BaseSort::natural;
  const size_t len = s.mode_input.buffer.size();
  std::stable_sort(out.candidates.begin(), out.candidates.end(), [&](const Candidate& a, const Candidate& b) {
    return temp_pinyin_before(a, b, len, keep_order);
  });
  if (out.candidates.size() > limit) out.candidates.resize(limit);
  out.candidates = CoreAccess::seams(core_).phrases->eval_dict_candidates(std::move(out.candidates), s.mode_input.buffer);
  if (!CoreAccess::common_chars(core_).empty()) {
    for (Candidate& c : out.candidates) {
      engine::set_flag(c, engine::CandidateFlag::all_common, CoreAccess::common_chars(core_).covers(c.text));
    }
  }
  apply_scope_filter(out.candidates, s.scope_relaxed, s.filter_mode, !CoreAccess::common_chars(core_).empty());
  s.candidates = std::move(out.candidates);
  apply_s2t_to_candidates(s);
}

KeyAction ModesFeature::select_temp_pinyin_candidate(InputState& s, Candidate c, size_t position, const ConfigBundle& cfg) {
  if (auto reply = open_mark_or_command(s, c, cfg)) return std::move(*reply);
  const std::string buffer = s.mode_input.buffer;
  const bool partial = takes_part_of(buffer, c.consumed_len);
  const std::string code = c.code.empty() ? buffer : c.code;
  record_choice(s, buffer, c, std::nullopt);
  CoreAccess::record_commit_stats(core_, cfg, c.text, static_cast<uint32_t>(code.size()), static_cast<int32_t>(position), 4);
  const std::string consumed = partial ? buffer.substr(0, c.consumed_len) : buffer;
  s.mode_list.push_back(CommitSegment{consumed, code, c.text, static_cast<uint8_t>(c.source), c.syllable_mask});
  if (partial) {
    s.mode_text += c.text;
    s.mode_input.buffer = buffer.substr(c.consumed_len);
    s.mode_input.cursor = s.mode_input.buffer.size();
    query_temp_pinyin_candidates(s, cfg);
    CoreAccess::notify_ui_update(core_, s);
    return UpdateComposition{s.preedit, static_cast<uint32_t>(decode_utf8(s.preedit).size())};
  }
  (void)CoreAccess::seams(core_).learning->auto_learn(s, c);
  std::string text;
  if (c.output_text) {
    text = CoreAccess::convert_s2t_if(core_, s.s2t, s.mode_text) + *c.output_text;
  } else {
    text = CoreAccess::convert_s2t_if(core_, s.s2t, s.mode_text + c.text);
  }
  return leave_with(s, InsertText{std::move(text), std::nullopt, false, true, false});
}

KeyAction ModesFeature::commit_and_enter_temp_pinyin(InputState& s, uint32_t trigger_vk, const std::string& scheme, const ConfigBundle& cfg) {
  return commit_and_enter(s, true, cfg, [&] {
    std::string lead = trigger_vk == 0 ? std::string() : lead_text(trigger_vk, "`");
    return enter_mode(s, {.mode = ExclusiveMode::TempPinyin, .lead = std::move(lead), .scheme = scheme}, cfg);
  });
}

bool ModesFeature::temp_pinyin_lead_key(const InputState&, const KeyEvent& ev, const ConfigBundle& cfg) {
  const auto binding = letter_key_action(ev.vk, cfg);
  return binding && binding->kind.tag == KeyTag::TempPinyin;
}

KeyAction ModesFeature::temp_pinyin_letter(ModeKey& key) {
  return insert_at_caret(key.state(), static_cast<char32_t>(key.ev().vk - 'A' + 'a'), key.cfg());
}

// Shift leaves the digits to the rest of the keys.
std::optional<KeyAction> ModesFeature::temp_pinyin_digit(ModeKey& key) {
  const KeyEvent& ev = key.ev();
  if (ev.vk < '1' || has_shift(ev)) return std::nullopt;
  return pick_row(key.state(), ev.vk - '1', key.cfg());
}

// The highlighted candidate, then the keypad's character, end the word.
KeyAction ModesFeature::temp_pinyin_keypad(ModeKey& key, char32_t pad) {
  InputState& s = key.state();
  const std::string& buf = s.mode_input.buffer;
  std::string pending = s.mode_text;
  if (auto i = highlighted(s, key.cfg()); i && is_command(s.candidates[*i])) {
    auto shown = shown_command_text(s.candidates[*i], buf);
    if (!shown) return Consumed{};
    pending += *shown;
  } else if (i) {
    const Candidate c = s.candidates[*i];
    record_choice(s, buf, c, std::nullopt);
    CoreAccess::record_commit_stats(core_, key.cfg(), c.text, static_cast<uint32_t>(buf.size()),
                                    static_cast<int32_t>(page_row(s, *i, key.cfg())), 4);
    pending += c.text;
  }
  std::string typed;
  append_utf8(typed, pad);
  CoreAccess::record_commit_stats(core_, key.cfg(), typed, 0, -1, 2);
  std::string text =
      CoreAccess::convert_s2t_if(core_, s.s2t, pending) + (s.full_width ? lexicon::to_full_width(typed) : typed);
  return leave_mode_with(s, InsertText{std::move(text), std::nullopt, false, true, false});
}

// Any other key takes the highlighted candidate and is not typed.
KeyAction ModesFeature::temp_pinyin_rest(ModeKey& key) {
  InputState& s = key.state();
  auto i = highlighted(s, key.cfg());
  if (!i) return leave_mode_with(s, ClearComposition{});
  return take_candidate(s, *i, key.cfg());
}

}  // namespace kavelune::coordinator::modes
