// kavelune/coordinator/input_state.h: the state of input for the whole process, whichever
// client is focused. It lives behind the coordinator's input mutex; every function that takes
// an `InputState&` runs with that mutex held by its caller and never takes it itself.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/coordinator/candidate_list.h"
#include "kavelune/coordinator/exclusive_mode.h"
#include "kavelune/lexicon/candidate.h"

namespace kavelune::coordinator {

using lexicon::Candidate;

// One committed step of the current composition (a partial selection), oldest first.
struct CommitSegment {
  std::string consumed;  // the part of the composition it covered
  std::string code;
  std::string text;
  uint8_t source = 0;
  uint64_t syllable_mask = 0;
};

// A code prefix and the single character that led the list for it (short-code yield).
struct PrefixRecord {
  std::string code;
  std::string text;
};

// What an exclusive mode types into. One mode is active at a time, so one record serves them
// all: entering a mode starts it afresh and leaving it empties it, so nothing one mode typed is
// seen by the next.
struct ModeInput {
  std::string buffer;         // as typed
  size_t cursor = 0;          // byte offset inside `buffer`, on a character boundary
  std::string lead;           // shown ahead of it: the lead key's character, "z" after the z hand-over
  std::string display;        // the buffer as the mode's scheme spells it (temporary pinyin, mix)
  std::string scheme;         // the scheme temporary pinyin converts with, as its label names it
  std::optional<uint8_t> special_layout;  // a special mode's candidate layout, from its scheme's overlay
  // A special mode's comment templates from its scheme's overlay, [0] horizontal, [1] vertical;
  // an absent one leaves the candidate window's.
  std::array<std::optional<std::string>, 2> special_comment_templates;
  bool repeat_shown = false;  // mix mode: the list offers the last commit again
};

struct CaretState {
  int32_t x = 0;
  int32_t y = 0;
  int32_t height = 0;
  uint32_t source = 0;
};

struct InputState {
  // Normal input.
  std::string composition;  // the typed code
  std::string raw_input;    // as typed, only while it differs from `composition` in letter case
  std::string preedit;      // the composition as shown; rebuilt after every query
  std::string preedit_a, preedit_b, preedit_c, preedit_d;  // the engine's display forms
  CandidateList candidates;  // what the query listed (positions in its answer) or a mode's list
  std::string queried_code;
  std::string mode_text;                 // text held in front of the input (partial selections)
  std::vector<CommitSegment> mode_list;  // the held segments behind `mode_text`
  std::array<std::optional<PrefixRecord>, 3> prefix_cache;  // for prefixes of 1, 2 and 3 characters

  // The active exclusive mode's input (`exclusive_mode`, `exclusive_index`).
  ModeInput mode_input;

  std::optional<std::chrono::steady_clock::time_point> menu_opened_at;
  size_t cursor = 0;  // byte offset inside `composition`, on a character boundary
  size_t highlight = 0;
  size_t page = 0;
  size_t fetch_limit = 0;
  CaretState caret;
  ExclusiveMode exclusive_mode = ExclusiveMode::None;
  uint8_t exclusive_index = 0;  // the scheme of special mode, the row of schema.mix_modes of mix mode

  bool chinese_mode = true;
  bool full_width = false;
  bool chinese_punct = true;
  bool s2t = false;
  bool scope_relaxed = false;
  bool toolbar_visible = true;
  bool ime_active = false;
  bool has_edit_ctx = false;
  bool caps_lock = false;
  bool more_available = false;
  bool menu_open = false;
  bool addword_active = false;
  uint8_t filter_mode = 2;  // 0 "gb18030", 1 "general", 2 anything else
};

// An association list is one whose first candidate came from association.
inline bool is_association_list(const InputState& s) {
  return !s.candidates.empty() && s.candidates.front().source == lexicon::CandidateSource::association;
}

// A widened scope ends with the input it was widened for.
inline void end_scope_relax_if_idle(InputState& s) {
  const std::string& active = s.exclusive_mode == ExclusiveMode::TempPinyin ? s.mode_input.buffer : s.composition;
  if (s.scope_relaxed && active.empty()) s.scope_relaxed = false;
}

// Something is composed: a composition, held text or candidates.
inline bool has_pending_input(const InputState& s) {
  return !s.composition.empty() || !s.mode_text.empty() || !s.candidates.empty();
}

}  // namespace kavelune::coordinator
