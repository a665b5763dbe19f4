// kavelune/coordinator/mode_presentation.h: how the active exclusive mode shows in the candidate
// window: its label when there are no candidates, whether its list is vertical, which comment
// template its rows take, how mix-mode input is classed, and which texts the preedit caret is
// measured in. Each mode's answers sit in its row of one table; the functions here read the
// active mode's row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/config/config.h"
#include "kavelune/coordinator/exclusive_mode.h"

namespace kavelune::engine {
class EngineManager;
}

namespace kavelune::coordinator {

// The fields of the input state that the presentation reads; the views point into the state
// and are valid while the caller holds it.
struct ModeView {
  ExclusiveMode mode = ExclusiveMode::None;
  uint8_t exclusive_index = 0;  // the active special mode's scheme or mix mode's row of schema.mix_modes
  bool addword_active = false;
  std::optional<uint8_t> special_layout;  // the special state's layout byte, when the state exists
  std::string_view temp_pinyin_scheme;    // the scheme named in temporary pinyin's label
  std::string_view mode_text;
  // The mode's input (`ModeInput`).
  std::string_view buffer, lead, display;
  size_t cursor = 0;
  // The special mode's own comment templates (from its scheme's overlay), [0] horizontal.
  const std::array<std::optional<std::string>, 2>* special_comment_templates = nullptr;
};

struct InputState;
// The mode fields of the input state, copied for the functions below.
ModeView mode_view(const InputState& s);

// The label of the active mode, by `ui.mode_indicator.style` ("full", "none", else short);
// none without an exclusive mode, or for a special or mix index outside its list.
std::optional<std::string> exclusive_mode_label(const config::Config& config, engine::EngineManager& engines,
                                                const ModeView& view);

// The short name trimmed; else, when `allow_first_char`, the first character of the full name.
std::string short_label(std::string_view short_name, std::string_view full_name, bool allow_first_char);

// "五笔", "拼音", "双拼", "五笔拼音" for the four built-in ids; any other id unchanged.
std::string scheme_short_name(std::string_view id);

// The mode's own candidate_layout, or `vertical` (the global flag) when it says "follow".
bool is_vertical_layout(const config::Config& config, bool vertical, const ModeView& view);

// Stores `vertical_now` in `vertical_sent` and returns true when it changed: the caller, holding
// the mutex of `vertical_sent`, then sends SetCandidateVertical with the new value.
bool sync_vertical_layout(bool& vertical_sent, bool vertical_now);

// How mix-mode input is read.
enum class MixInputClass : uint8_t {
  Code = 0,        // letters typed as codes
  QuickInput = 1,  // a number or an expression for quick input: the labels become letters
  FreeText = 2,    // free text: the label gets "·自由"
};
MixInputClass classify_mix_input(const config::Config& config, const ModeView& view);

// Whether a mix row offers quick input (a member quick_input.number, .date or .calc).
bool mode_has_quick_input(const config::MixModeConfig& row);

// The texts the preedit caret of an exclusive mode is measured in.
struct ModePreedit {
  std::string prefix;         // shown ahead of the typed text
  std::string_view typed;     // the buffer as typed
  std::string_view display;   // the buffer as shown
  size_t cursor = 0;          // into `typed`
  friend bool operator==(const ModePreedit&, const ModePreedit&) = default;
};
std::optional<ModePreedit> mode_preedit_cursor(const ModeView& view);

// Where the rows of the active mode take their comment template from.
struct ModeComments {
  // Of the configuration's comment templates (ConfigBundle::comment_templates): 0 normal input,
  // 1 temporary pinyin, 2 temporary English, 3 URL.
  size_t slot = 0;
  // A mix mode's row of its own templates, used when the row exists.
  std::optional<size_t> mix_row;
  // The mode's own template texts, used for a side that has one.
  const std::array<std::optional<std::string>, 2>* own = nullptr;
  // The rows show code hints whatever the pinyin setting says.
  bool code_hints = false;
};
ModeComments mode_comments(const ModeView& view);

}  // namespace kavelune::coordinator
