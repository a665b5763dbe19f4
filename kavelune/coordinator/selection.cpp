// Choosing a candidate of normal input: the commit, the partial commit that keeps the rest of
// the composition, and the keys that point past the current page.
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/key_classify.h"
#include "kavelune/coordinator/preedit_cursor.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::coordinator {

using lexicon::CandidateSource;

KeyAction Coordinator::select_normal_candidate(InputState& s, Candidate c, size_t position, const ConfigBundle& cfg) {
  if (has_mark(c, Mark::expansion)) {
    s.composition = std::string(c.command_input.view());
    s.cursor = s.composition.size();
    (void)refresh_candidates(s, cfg);
    notify_ui_update(s);
    return bridge::UpdateComposition{s.preedit, static_cast<uint32_t>(decode_utf8(s.preedit).size())};
  }
  if (is_command(c)) return run_command_candidate(s, c);

  const bool association = c.source == CandidateSource::association;
  const std::string code = c.code.empty() ? s.composition : c.code;
  const bool partial = c.consumed_len != 0 && c.consumed_len < s.composition.size() &&
                       is_utf8_boundary(s.composition, c.consumed_len);
  if (!association) record_freq(std::nullopt, commit_text_of(s.composition, c), c.text, c.source);
  record_commit_stats(cfg, c.text, static_cast<uint32_t>(code.size()), static_cast<int32_t>(position), 0);

  const std::string consumed = partial ? s.composition.substr(0, c.consumed_len) : s.composition;
  if (partial) {
    s.mode_list.push_back({consumed, code, c.text, static_cast<uint8_t>(c.source), c.syllable_mask});
    s.mode_text += c.text;
    s.composition.erase(0, consumed.size());
    s.cursor = s.composition.size();
    retain_raw_suffix(s.composition, s.raw_input);
    (void)refresh_candidates(s, cfg);
    const uint32_t caret = preedit_caret_utf16(s.mode_text, s.composition, display_form(s, cfg), s.cursor);
    notify_ui_update(s);
    return bridge::UpdateComposition{s.preedit, caret};
  }

  if (!association) s.mode_list.push_back({consumed, code, c.text, static_cast<uint8_t>(c.source), c.syllable_mask});
  const std::string full = s.mode_text + (c.output_text && association ? *c.output_text : c.text);
  std::optional<std::string> learned;
  if (!association) learned = seams_.learning->auto_learn(s, c);
  if (!c.phrase && (!learned || *learned != code)) seams_.learning->bump_temp_word(c, code);

  std::string commit;
  if (c.output_text && !association) {
    commit = convert_s2t_if(s.s2t, s.mode_text) + *c.output_text;
  } else {
    commit = convert_s2t_if(s.s2t, full);
  }
  if (c.source == CandidateSource::english && english_schema_active(cfg)) commit += ' ';
  reset_normal_state(s);

  const bool continuous = cfg.config.input.association.mode == "continuous";
  if ((!association || continuous) && seams_.association->try_start(s, association ? c.text : full, cfg)) {
    notify_ui_update(s);
    if (cfg.config.input.top_commit_mode == config::TopCommitMode::direct_commit) {
      return bridge::CommitThenDeferComposition{commit, " ", 150};
    }
    return bridge::InsertText{commit, std::string(" "), false, true, true};
  }
  hide_candidates_now(s);
  return bridge::InsertText{std::move(commit), std::nullopt, false, true, false};
}

KeyAction Coordinator::select_by_number(InputState& s, size_t number, const ConfigBundle& cfg) {
  const auto [start, end] = page_range(s, cfg);
  const size_t target = start + number - 1;
  if (target < end) return select_normal_candidate(s, s.candidates[target], number - 1, cfg);
  const size_t hi = start + s.highlight;
  if (s.candidates.empty() || hi >= s.candidates.size()) return bridge::Consumed{};
  const std::string& policy = cfg.config.keys.overflow.number_key;
  if (policy != "commit" && policy != "commit_and_input") return bridge::Consumed{};
  KeyAction reply = select_normal_candidate(s, s.candidates[hi], s.highlight, cfg);
  if (policy == "commit_and_input") {
    if (auto* insert = std::get_if<bridge::InsertText>(&reply)) {
      const char32_t digit = static_cast<char32_t>((s.full_width ? 0xFF10 : '0') + number % 10);
      append_utf8(insert->text, digit);
    }
  }
  return reply;
}

KeyAction Coordinator::select_key_beyond_page(InputState& s, char32_t key_char, uint16_t preceding,
                                              const ConfigBundle& cfg) {
  const std::string& policy = cfg.config.keys.overflow.select_key;
  const bool commit = policy == "commit", and_input = policy == "commit_and_input";
  if (!s.candidates.empty()) {
    const size_t hi = page_range(s, cfg).first + s.highlight;
    if (hi >= s.candidates.size() || !(commit || and_input)) return bridge::Consumed{};
    KeyAction reply = select_normal_candidate(s, s.candidates[hi], s.highlight, cfg);
    if (and_input) {
      if (auto* insert = std::get_if<bridge::InsertText>(&reply)) insert->text += commit_punct(s, key_char, preceding, cfg);
    }
    return reply;
  }
  if (!(commit || and_input)) return bridge::Consumed{};
  reset_normal_state(s);
  hide_candidates_now(s);
  if (commit) return bridge::ClearComposition{};
  return bridge::InsertText{commit_punct(s, key_char, preceding, cfg), std::nullopt, false, s.chinese_mode, false};
}

KeyAction Coordinator::select_char_of_highlighted(InputState& s, size_t index, uint32_t vk, uint16_t preceding,
                                                  const ConfigBundle& cfg) {
  const size_t hi = page_range(s, cfg).first + s.highlight;
  if (!s.candidates.empty() && !s.composition.empty() && hi < s.candidates.size()) {
    const Candidate& c = s.candidates[hi];
    if (has_mark(c, Mark::expansion)) return bridge::Consumed{};
    const std::u32string chars = decode_utf8(c.text);
    if (index < chars.size()) {
      std::string ch;
      append_utf8(ch, chars[index]);
      if (c.segments.empty()) record_freq(std::nullopt, commit_text_of(s.composition, c), ch, c.source);
      std::string commit = convert_s2t_if(s.s2t, s.mode_text + ch);
      const bool chinese = s.chinese_mode;
      reset_normal_state(s);
      hide_candidates_now(s);
      return bridge::InsertText{std::move(commit), std::nullopt, false, chinese, false};
    }
  }
  const std::string& policy = cfg.config.keys.overflow.select_char_key;
  const bool commit = policy == "commit", and_input = policy == "commit_and_input";
  const auto key = oem_key_char(vk, false);
  if (!s.candidates.empty()) {
    if (hi >= s.candidates.size() || !(commit || and_input)) return bridge::Consumed{};
    KeyAction reply = select_normal_candidate(s, s.candidates[hi], s.highlight, cfg);
    if (and_input && key) {
      if (auto* insert = std::get_if<bridge::InsertText>(&reply)) insert->text += commit_punct(s, *key, preceding, cfg);
    }
    return reply;
  }
  if (!(commit || and_input)) return bridge::Consumed{};
  reset_normal_state(s);
  hide_candidates_now(s);
  if (commit) return bridge::ClearComposition{};
  return bridge::InsertText{key ? commit_punct(s, *key, preceding, cfg) : std::string(), std::nullopt, false,
                            s.chinese_mode, false};
}

}  // namespace kavelune::coordinator
