// kavelune/coordinator/seams.h: the features the key road calls that later parts of the core
// bring (hotkey and lead-key actions, exclusive modes, association, learning, phrases, the
// command bar, smart symbols, the first-show gate). Each is a small interface whose own methods
// are the neutral implementation: exactly what the system does while that feature is off. A
// later part derives from the interface and installs its object in `Seams`.
//
// Every method that takes an `InputState&` is called with the input mutex held and must not
// take it; none may call back into an operation of the coordinator that locks it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/bridge/handler.h"
#include "kavelune/coordinator/host/menu_seam.h"
#include "kavelune/coordinator/input_state.h"

namespace kavelune::coordinator {

using bridge::KeyAction;
using bridge::KeyEvent;

// Hotkey actions of the key-down list and the Ctrl+digit candidate operations.
class HotkeySeam {
 public:
  virtual ~HotkeySeam() = default;
  // Runs a matched key-down hotkey action; none: not handled, the road goes on. Called without
  // the input mutex held.
  virtual std::optional<KeyAction> run_hotkey(std::string_view action, const KeyEvent&) {
    (void)action;
    return std::nullopt;
  }
  // Ctrl+digit candidate operations (pin, delete); true when the key was one.
  virtual bool candidate_op_key(InputState&, const KeyEvent&) { return false; }
};

// Lead keys, modifier key actions and the exclusive modes (temporary pinyin and English, URL,
// special and mix modes). While off no mode is ever entered, so `exclusive_key` is never asked.
class ModesSeam {
 public:
  virtual ~ModesSeam() = default;
  virtual KeyAction exclusive_key(InputState&, const KeyEvent&) { return bridge::Consumed{}; }
  virtual std::optional<KeyAction> rewind_hijack(InputState&) { return std::nullopt; }
  // Whether a hijack record matches the active mode's buffer.
  virtual bool hijack_matches(const InputState&) { return false; }
  virtual std::optional<KeyAction> enter_temp_english(InputState&, const KeyEvent&) { return std::nullopt; }
  virtual std::optional<KeyAction> enter_url_mode(InputState&, std::string_view) { return std::nullopt; }
  virtual std::optional<KeyAction> z_fallback(InputState&, char32_t) { return std::nullopt; }
  // The lead-key action of a key on the character path (configured key actions and the
  // default letter action); none: the key is an ordinary character.
  virtual std::optional<KeyAction> key_action(InputState&, const KeyEvent&) { return std::nullopt; }
  // The action bound to a modifier-only key on key-down, and its run; the run may lock the
  // input itself, so the road calls it with the input released.
  virtual std::optional<std::string> modifier_key_action(const InputState&, const KeyEvent&) { return std::nullopt; }
  virtual std::optional<KeyAction> dispatch_key_action(std::string_view action, uint32_t vk) {
    (void)action;
    (void)vk;
    return std::nullopt;
  }
  // The key action of a released side modifier (and the return of a temporary scheme switch);
  // called with no lock held. None: nothing bound, the road goes on.
  virtual std::optional<KeyAction> modifier_key_up(const KeyEvent&) { return std::nullopt; }
  virtual void reset_exclusive_modes(InputState&) {}
};

// Association after a commit.
class AssociationSeam {
 public:
  virtual ~AssociationSeam() = default;
  // Starts association with `prefix`; true when it found candidates (they are in the state).
  virtual bool try_start(InputState&, std::string_view prefix) {
    (void)prefix;
    return false;
  }
  virtual void exit(InputState&, int reason) { (void)reason; }
  virtual bool space_commits() { return true; }
};

// Automatic learning: temporary words from segment lists, the temporary-word bump.
class LearningSeam {
 public:
  virtual ~LearningSeam() = default;
  // The code of the word it learned, or none.
  virtual std::optional<std::string> auto_learn(const InputState&, const Candidate& chosen) {
    (void)chosen;
    return std::nullopt;
  }
  virtual void bump_temp_word(const Candidate&, std::string_view code) { (void)code; }
  // Automatic phrase runs over committed single characters.
  virtual bool auto_phrase_enabled() { return false; }
  virtual void auto_phrase_commit(std::string_view text) { (void)text; }
  virtual void auto_phrase_terminate(std::string_view reason) { (void)reason; }
};

// Phrases of the phrase index and command-bar candidates.
class PhraseSeam {
 public:
  virtual ~PhraseSeam() = default;
  // Phrases whose code is exactly `code`, as candidates.
  virtual std::vector<Candidate> exact_phrases(std::string_view code) {
    (void)code;
    return {};
  }
  // Phrases whose code is longer than `code` and starts with it.
  virtual std::vector<Candidate> phrase_completions(std::string_view code) {
    (void)code;
    return {};
  }
  virtual bool has_longer_phrase(std::string_view code) {
    (void)code;
    return false;
  }
  // Runs a command candidate's command; the reply clears the composition either way.
  virtual void run_command(const Candidate&) {}
};

// The smart symbol after a digit and the hold-composition method.
class SmartSymbolSeam {
 public:
  virtual ~SmartSymbolSeam() = default;
  virtual std::optional<KeyAction> key(InputState&, char32_t, uint16_t preceding) {
    (void)preceding;
    return std::nullopt;
  }
  virtual void disarm() {}
};

// The first-show gate of the candidate window: show at once while off. When `gated`, the core's
// own gate decides (it needs the caret and the application's rule, which the core keeps).
class FirstShowSeam {
 public:
  virtual ~FirstShowSeam() = default;
  virtual bool gated() const { return false; }
  virtual bool should_wait(const InputState&) { return false; }
  virtual void reset_transient() {}
};

// The core's first-show gate on.
class GatedFirstShow final : public FirstShowSeam {
 public:
  bool gated() const override { return true; }
};

struct Seams {
  std::shared_ptr<HotkeySeam> hotkeys = std::make_shared<HotkeySeam>();
  std::shared_ptr<ModesSeam> modes = std::make_shared<ModesSeam>();
  std::shared_ptr<AssociationSeam> association = std::make_shared<AssociationSeam>();
  std::shared_ptr<LearningSeam> learning = std::make_shared<LearningSeam>();
  std::shared_ptr<PhraseSeam> phrases = std::make_shared<PhraseSeam>();
  std::shared_ptr<SmartSymbolSeam> smart_symbol = std::make_shared<SmartSymbolSeam>();
  std::shared_ptr<FirstShowSeam> first_show = std::make_shared<FirstShowSeam>();
  std::shared_ptr<host::MenuSeam> menu = std::make_shared<host::MenuSeam>();
};

}  // namespace kavelune::coordinator
