// kavelune/coordinator/seams.h: the features the key road calls that other parts of the core
// bring (hotkey and lead-key actions, exclusive modes, association, learning, phrases, the
// command bar, smart symbols, the first-show gate, the resources' steps). Each is a small
// interface; where its methods have bodies they are the neutral implementation, exactly what the
// system does while that feature is off. A part derives from the interface and installs its object in `Seams`.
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
#include "kavelune/coordinator/menu_seam.h"
#include "kavelune/coordinator/input_state.h"
#include "kavelune/coordinator/resource_seam.h"

namespace kavelune::coordinator {

using bridge::KeyAction;
using bridge::KeyEvent;
struct ConfigBundle;
struct KeyTurn;

// Hotkey actions of the key-down list and the Ctrl+digit candidate operations.
class HotkeySeam {
 public:
  virtual ~HotkeySeam() = default;
  // Runs a matched key-down hotkey action; none: not handled, the road goes on. Called with the
  // key's lock released: what the action locks for the key (`CoreAccess::with_input` with its
  // record) reads the key's snapshot, not one a reload swapped in since.
  virtual std::optional<KeyAction> run_hotkey(std::string_view action, KeyTurn& key) {
    (void)action;
    (void)key;
    return std::nullopt;
  }
  // Ctrl+digit candidate operations (pin, delete); true when the key was one.
  virtual bool candidate_op_key(InputState&, const KeyEvent&, const ConfigBundle&) { return false; }
  // Every key while inline add-word is open.
  virtual KeyAction addword_key(InputState&, const KeyEvent&, const ConfigBundle&) { return bridge::Consumed{}; }
};

// Lead keys on the character path and the exclusive modes' operations the core asks for outside
// the road's own places (a mode feature puts its key steps at their places in the roads:
// mode_entries.h). While off no mode is ever entered.
class ModesSeam {
 public:
  virtual ~ModesSeam() = default;
  // The lead-key action of a key on the character path (configured key actions and the
  // default letter action); none: the key is an ordinary character.
  virtual std::optional<KeyAction> key_action(InputState&, const KeyEvent&, const ConfigBundle&) { return std::nullopt; }
  virtual void reset_exclusive_modes(InputState&) {}
  // A side modifier bound as a select key, released while an exclusive mode shows candidates:
  // row `row` of the current page is taken by that mode's own selection.
  virtual KeyAction select_key_up(InputState&, size_t row, const ConfigBundle&) {
    (void)row;
    return bridge::Consumed{};
  }
  // The special mode's candidates queried again after a candidate operation changed them.
  virtual std::optional<Candidate> query_special_candidates(InputState&, const ConfigBundle&) { return std::nullopt; }
  // Mix mode's quick-input candidates built again; false when no mode feature did it.
  virtual bool refresh_quick_input(InputState&, const ConfigBundle&) { return false; }
};

// Association after a commit. Association, learning and the smart symbols have no neutral
// form here: their features (learning/) decide from the settings, and `learning::install`
// puts them into every core before it takes keys.
class AssociationSeam {
 public:
  virtual ~AssociationSeam() = default;
  // Starts association with `prefix`; true when it found candidates (they are in the state).
  virtual bool try_start(InputState&, std::string_view prefix, const ConfigBundle&) = 0;
  // Leaves the association state: 0 dismissed, 1 another key, 2 a mode switch, 3 the timer.
  virtual void exit(InputState&, int reason) = 0;
  virtual bool space_commits(const ConfigBundle&) = 0;
};

// Automatic learning: temporary words from segment lists, the temporary-word bump.
class LearningSeam {
 public:
  virtual ~LearningSeam() = default;
  // Learns the held segments of `s.mode_list` as one temporary word; the code learned, or none.
  virtual std::optional<std::string> auto_learn(const InputState&, const Candidate& chosen) = 0;
  // A chosen candidate that is already a temporary word counts once more (and may be promoted).
  virtual void bump_temp_word(const Candidate&, std::string_view code) = 0;
  // Automatic phrase runs over committed single characters.
  virtual bool auto_phrase_enabled() = 0;
  // `cfg`: the snapshot of the key that committed `text`.
  virtual void auto_phrase_commit(std::string_view text, const ConfigBundle& cfg) = 0;
  virtual void auto_phrase_terminate(std::string_view reason) = 0;
};

// Whether `text` holds a '$' or a '{', the bytes that may start a template or a program: the
// dictionary words eval_dict_candidates may change. Read eight bytes at a time, as it is asked
// of every dictionary word of every key, nearly all of them a few Chinese characters.
bool has_template_byte(std::string_view text);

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
  // Dictionary words of a finished list whose text is a "$" template or a program (has a
  // template byte), expanded for `code` as phrases are; phrases and commands pass unchanged.
  virtual std::vector<Candidate> eval_dict_candidates(std::vector<Candidate> list, std::string_view code) {
    (void)code;
    return list;
  }
  // Runs a command candidate's command with `argument` (its own input text, else what was
  // typed) on a thread of its own; the reply clears the composition either way.
  virtual void run_command(const Candidate&, std::string_view argument) { (void)argument; }
  // The text a command candidate gives without side effects, for a commit the user did not pick
  // (an automatic commit, the key that begins the next code); none for an action or an error.
  virtual std::optional<std::string> command_text(const Candidate&, std::string_view input) {
    (void)input;
    return std::nullopt;
  }
  // What picking a command candidate will do, as source text, shown with it; empty for nothing.
  virtual std::string command_actions(const Candidate&) { return {}; }
};

// Smart symbols (a second press of a punctuation key gives its other form) and the keys of
// English mode that the service takes: full width, custom punctuation and pairing.
class SmartSymbolSeam {
 public:
  virtual ~SmartSymbolSeam() = default;
  // A punctuation key in Chinese mode, before the road commits it; none: commit normally.
  virtual std::optional<KeyAction> key(InputState&, char32_t, uint16_t preceding, const ConfigBundle&) = 0;
  // A mode trigger key typed with nothing composed: only the second-press check.
  virtual std::optional<KeyAction> on_trigger(InputState&, char32_t, uint16_t preceding, const ConfigBundle&) = 0;
  // An exclusive mode committed `text` for the key `trigger` itself.
  virtual void arm_after_commit(InputState&, char32_t trigger, std::string_view text, const ConfigBundle&) = 0;
  // A key-down in English mode without Ctrl, Alt or Win, read with the key's configuration;
  // none: it passes to the application.
  virtual std::optional<KeyAction> english_key(InputState&, const KeyEvent&, const ConfigBundle&) = 0;
  virtual void disarm() = 0;
  // The hold method while composing: press 1 armed and asks the road to commit the composition
  // and hold this symbol (none: commit the key with it). Then the held symbol is pending: the
  // application shows it until the time-out, and a commit meanwhile must carry it in front.
  virtual std::optional<std::string> hold_request() { return std::nullopt; }
  virtual void hold_pending(std::string_view text) { (void)text; }
  virtual std::optional<std::string> pending_text(const ConfigBundle& cfg) {
    (void)cfg;
    return std::nullopt;
  }
  virtual void drop_pending() {}
};

struct Seams {
  std::shared_ptr<HotkeySeam> hotkeys = std::make_shared<HotkeySeam>();
  std::shared_ptr<ModesSeam> modes = std::make_shared<ModesSeam>();
  std::shared_ptr<AssociationSeam> association;  // learning::install
  std::shared_ptr<LearningSeam> learning;        // learning::install
  std::shared_ptr<PhraseSeam> phrases = std::make_shared<PhraseSeam>();
  std::shared_ptr<SmartSymbolSeam> smart_symbol;  // learning::install
  // The first-show gate of the candidate window: off, it shows at once; on, the core's own gate
  // decides (it needs the caret and the application's rule, which the core keeps).
  bool first_show_gated = false;
  std::shared_ptr<host::MenuSeam> menu = std::make_shared<host::MenuSeam>();
  // Run while the core is built, so it comes with the parts (make_coordinator brings it); none:
  // the neutral steps.
  std::shared_ptr<ResourceSeam> resources;
};

}  // namespace kavelune::coordinator
