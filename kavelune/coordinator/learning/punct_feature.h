// kavelune/coordinator/learning/punct_feature.h: smart symbols (the second press of the same
// punctuation key within a short time gives the key's other form) and the keys of English mode
// that the service takes (full width, custom punctuation, pairs and their jump-out).
//
// Lock order: the input mutex (held by every caller), then the smart-symbol state, then the
// quote flags; the pair stack is never locked together with the smart-symbol state.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/config/config_input.h"
#include "kavelune/coordinator/seams.h"

namespace kavelune::coordinator {
class Coordinator;
struct ConfigBundle;
struct QuoteState;
}  // namespace kavelune::coordinator

namespace kavelune::coordinator::learning {

// What the first press committed or holds, and what the second must match.
struct SmartSymbolState {
  std::string press1;
  std::optional<std::string> held;  // while a HoldComposition is outstanding
  std::optional<std::chrono::steady_clock::time_point> at;
  char32_t trigger = 0;
  bool chinese_mode = false;
  bool chinese_punct = false;
  bool armed = false;
  bool reverse = false;  // press 1 gave the ASCII form, so press 2 gives the Chinese one
  // Press 1 of the hold method came while composing: the road commits the composition and holds
  // `held` behind it.
  bool hold_requested = false;
  // What that commit left held in the application, and since when.
  std::optional<std::string> pending;
  std::optional<std::chrono::steady_clock::time_point> pending_at;
};

// The form a key takes, without touching the quote flags: the user's mapping for the column,
// else the built-in Chinese form (none for a key without one) or the key itself, converted to
// full width at full width.
std::optional<std::string> punct_form(const config::PunctConfig& punct, const QuoteState& quotes, bool full_width,
                                      char32_t ch, bool chinese);
// The ASCII form of a key: at full width the full-width form, else the user's half-width
// mapping or the key itself.
std::optional<std::string> ascii_punct_form(const config::PunctConfig& punct, const QuoteState& quotes, bool full_width,
                                            char32_t ch);
// The one character a pair's character becomes in the output column (1 full width, 3 half);
// none when that is not exactly one character.
std::optional<char32_t> map_english_pair_char(const config::PunctConfig& punct, const QuoteState& quotes,
                                              bool full_width, char32_t ch, size_t column);

class PunctFeature final : public SmartSymbolSeam {
 public:
  explicit PunctFeature(Coordinator& core) : core_(core) {}

  // SmartSymbolSeam.
  std::optional<KeyAction> key(InputState& s, char32_t ch, uint16_t preceding, const ConfigBundle& cfg) override;
  std::optional<KeyAction> on_trigger(InputState& s, char32_t ch, uint16_t preceding, const ConfigBundle& cfg) override;
  void arm_after_commit(InputState& s, char32_t trigger, std::string_view text, const ConfigBundle& cfg) override;
  std::optional<KeyAction> english_key(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) override;
  void disarm() override;
  std::optional<std::string> hold_request() override;
  void hold_pending(std::string_view text) override;
  std::optional<std::string> pending_text(const ConfigBundle& cfg) override;
  void drop_pending() override;

  // English mode.
  std::optional<KeyAction> english_full_width_punct(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg);
  std::optional<KeyAction> english_custom_punct(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg);
  std::optional<std::vector<std::pair<char32_t, char32_t>>> english_output_pairs(const InputState& s,
                                                                               const ConfigBundle& cfg);
  std::optional<KeyAction> english_mode_smart_symbol(InputState& s, char32_t ch, uint16_t preceding,
                                                     std::string_view text, const ConfigBundle& cfg);

  // Pushes a pair on the stack; the first pair names the focused client as the stack's owner.
  void push_auto_pair(char32_t open, char32_t close);
  // The text, or none when it is one character that opens or closes an active pair of the kind.
  std::optional<std::string> exclude_auto_pair_chars(bool chinese, std::string text, const ConfigBundle& cfg);
  config::SmartMethod effective_smart_method(const ConfigBundle& cfg);

  SmartSymbolState state_for_test() {
    std::lock_guard lock(mutex_);
    return state_;
  }

 private:
  std::optional<KeyAction> second_press(InputState& s, char32_t ch, uint16_t preceding, config::SmartMethod method,
                                        uint32_t timeout_ms, const ConfigBundle& cfg);
  std::optional<KeyAction> english_tail(InputState& s, const KeyEvent& ev, char32_t ch, std::string text,
                                        const std::optional<std::vector<std::pair<char32_t, char32_t>>>& pairs,
                                        const ConfigBundle& cfg);
  void disarm_locked();
  // Whether a held symbol is pending and its time-out still runs (state locked).
  bool pending_locked(uint32_t timeout_ms);

  Coordinator& core_;
  std::mutex mutex_;
  SmartSymbolState state_;
};

}  // namespace kavelune::coordinator::learning
