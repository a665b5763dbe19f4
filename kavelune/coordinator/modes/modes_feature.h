// kavelune/coordinator/modes/modes_feature.h: the key actions and the exclusive input modes
// (temporary pinyin, temporary English, URL, special and mix modes), the z-key hand-over,
// scheme toggling and the key road's own hotkey actions, installed in a coordinator's seams.
//
// Every method that takes an `InputState&` or a key-down `ModeKey&` runs with the input mutex
// held by its caller; the others (hotkeys, released side modifiers, dispatched actions) take it
// themselves. The state
// kept here beside the input state (hijack record, temporary scheme id, special record, inline
// add-word picks) is guarded by the input mutex as well; the toggle source has a small mutex of
// its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/coordinator/mode_entries.h"
#include "kavelune/coordinator/modes/key_actions.h"
#include "kavelune/coordinator/seams.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::coordinator {
class Coordinator;
struct ConfigBundle;
}  // namespace kavelune::coordinator

namespace kavelune::coordinator::modes {

// The composition a hand-over replaced and the buffer the mode started with.
struct HijackRecord {
  std::string composition;
  std::string buffer;
};

// Where a scheme toggle came from, so that the same binding can return.
struct ToggleSource {
  std::string source;
  uint64_t generation = 0;
  uint32_t trigger_vk = 0;
};

class ModesFeature final : public ModesSeam, public HotkeySeam {
 public:
  explicit ModesFeature(Coordinator& core) : core_(core) {}

  // The feature's steps at their places in the key roads (`install` puts them there); each
  // answers for its own keys and "not mine" for the rest.
  std::optional<KeyAction> exclusive_step(ModeKey& key);   // ExclusiveMode
  std::optional<KeyAction> modifier_step(ModeKey& key);    // ModifierKeyAction
  std::optional<KeyAction> idle_key_step(ModeKey& key);    // TempEnglish
  std::optional<KeyAction> url_step(ModeKey& key);         // UrlEntry
  std::optional<KeyAction> z_fallback_step(ModeKey& key);  // ZFallback
  std::optional<KeyAction> modifier_up_step(ModeKey& key); // KeyUpModifier

  // What the steps do once the key is theirs.
  std::optional<KeyAction> rewind_hijack(InputState& s, const ConfigBundle& cfg);
  bool hijack_matches(const InputState& s);
  std::optional<KeyAction> enter_url_mode(InputState& s, std::string_view text, const ConfigBundle& cfg);
  std::optional<KeyAction> z_fallback(InputState& s, char32_t ch, const ConfigBundle& cfg);
  std::optional<KeyAction> dispatch_key_action(std::string_view action, uint32_t vk, KeyTurn& key);

  // ModesSeam.
  std::optional<KeyAction> key_action(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) override;
  void reset_exclusive_modes(InputState& s) override;
  KeyAction select_key_up(InputState& s, size_t row, const ConfigBundle& cfg) override;

  // HotkeySeam.
  std::optional<KeyAction> run_hotkey(std::string_view action, KeyTurn& key) override;
  // The same off the key road (a bound key action, a test): a record of its own for `ev`.
  std::optional<KeyAction> run_hotkey(std::string_view action, const KeyEvent& ev);
  bool candidate_op_key(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) override;
  KeyAction addword_key(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) override;

  // Inline add-word from the latest committed characters (the hotkey "add_word").
  KeyAction begin_add_word_from_commits(InputState& s, const ConfigBundle& cfg);
  size_t addword_count() const { return addword_count_; }
  const std::string& addword_code() const { return addword_text_; }

  // Key action resolution, over the bindings of `cfg` (the key's snapshot on the key road).
  std::optional<LetterKeyBinding> letter_key_action(uint32_t vk, const ConfigBundle& cfg);
  KeyActionResolution resolve_key_action(uint32_t vk, const ConfigBundle& cfg);
  std::optional<KeyActionKind> modifier_key_action(bool composing, uint32_t vk, uint32_t modifiers,
                                                   const ConfigBundle& cfg);
  std::optional<std::string> z_repeat_text();
  bool code_has_matches(std::string_view code);

  // Key action execution.
  // For the key of `key`, on the key's snapshot (a key that still holds its section has the action
  // take it over).
  std::optional<bridge::StatusUpdateData> dispatch_key_actions(const KeyActionKind& kind, uint32_t vk, KeyTurn& key);
  std::optional<KeyAction> apply_key_action(InputState& s, const KeyActionKind& kind, uint32_t vk, const ConfigBundle& cfg);
  std::optional<KeyAction> start_mode_on_idle_key(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg);
  std::optional<KeyAction> handle_mode_key_action(InputState& s, const KeyActionKind& kind, uint32_t vk, const ConfigBundle& cfg);
  std::optional<KeyAction> default_letter_action(InputState& s, uint32_t vk, const ConfigBundle& cfg);
  KeyAction build_commit_then_mode_reply(std::string commit, std::string composition, const ConfigBundle& cfg);
  // What a lead key typed while composing commits ahead of its mode: the partial selections and
  // the highlighted candidate (its choice recorded, and its commit counted when `counted`); none
  // when there are neither.
  std::optional<std::string> take_pending_commit(InputState& s, bool counted, const ConfigBundle& cfg);
  // That commit and the mode `enter` starts, in one reply; a highlighted command runs instead.
  KeyAction commit_and_enter(InputState& s, bool counted, const ConfigBundle& cfg, const std::function<KeyAction()>& enter);
  bool key_opens_mode(uint32_t vk, const ConfigBundle& cfg);

  // Scheme toggling and activation.
  // The status the switch showed; none when it made none.
  std::optional<bridge::StatusUpdateData> toggle_schema(const std::string& target, uint32_t trigger_vk, KeyTurn& key);
  std::optional<ToggleSource> toggle_source();

  // Shared operations of the exclusive modes.
  // One row per exclusive mode, indexed by the mode: what the key road and the operations the
  // modes share ask of the active mode. Every key of a mode goes through one dispatcher
  // (`mode_key`) in one order: Ctrl, Alt or Win; navigation; the caret keys; the mode's lead key
  // again; Backspace, Delete, Enter, Escape, Space; then by the key's kind, letters, digits, the
  // keypad, the select keys and the rest (punctuation and any other key). The hooks are where the
  // modes differ; a null hook takes the common answer, or lets the key go on to the next kind.
  // A row names only where its mode differs from these: no hook, the common answer.
  struct ModeOps {
    // The row `row` of the page shown, the candidate `index` of the list, is taken.
    KeyAction (*select)(ModesFeature& f, InputState& s, size_t index, size_t row, const ConfigBundle& cfg) = nullptr;
    // The list and the preedit for the mode's input as it stands.
    void (*refresh)(ModesFeature& f, InputState& s, const ConfigBundle& cfg) = nullptr;
    // The scheme the mode's candidates come from; none when it has none.
    std::optional<std::string> (*scheme)(ModesFeature& f, const InputState& s, const ConfigBundle& cfg) = nullptr;
    // Navigation takes every binding of the key, the symbol keys as well.
    bool (*navigates_symbols)(const ModesFeature& f, const InputState& s, const KeyEvent& ev,
                              const ConfigBundle& cfg) = nullptr;
    // The mode holds partial selections (`mode_text`, `mode_list`): they count as its input,
    // Backspace over them (and a Delete that empties the buffer) gives the last one back, and
    // leaving the mode drops them and its page.
    bool holds_selections = false;
    // A commit of no text (a punctuation that gives none) answers a cleared composition, as
    // every commit of the mode's own does; else an empty commit.
    bool empty_commit_clears = false;
    // Navigation comes before the caret keys; else after the mode's typing (`types`).
    bool navigates_first = true;
    // The key is the mode's own lead key, which typed again on an empty input commits its
    // punctuation and leaves; none where the lead key types into the mode.
    bool (ModesFeature::*lead_key)(const InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) = nullptr;
    // Enter by the common rule: the buffer, after a letter lead where `enter_keeps_letter_lead`,
    // is committed and counted in `enter_slot`, converted to traditional where
    // `enter_converts`; an empty input commits the lead; under `input.enter_behavior` "clear" the
    // input is dropped. `enter` replaces the rule, that setting included.
    uint8_t enter_slot = 0;
    bool enter_keeps_letter_lead = false;
    bool enter_converts = false;
    KeyAction (ModesFeature::*enter)(ModeKey& key) = nullptr;
    // Space; none: the highlighted candidate is taken, or with no list the mode is left.
    KeyAction (ModesFeature::*space)(ModeKey& key) = nullptr;
    // The mode types the key into its buffer before navigation and the select keys see it.
    std::optional<KeyAction> (ModesFeature::*types)(ModeKey& key) = nullptr;
    // A letter A to Z; null: the rest's.
    KeyAction (ModesFeature::*letter)(ModeKey& key) = nullptr;
    // A digit of the main row; none goes on.
    std::optional<KeyAction> (ModesFeature::*digit)(ModeKey& key) = nullptr;
    // A key of the numeric keypad, with its character; null: it goes on to the select keys.
    KeyAction (ModesFeature::*keypad)(ModeKey& key, char32_t ch) = nullptr;
    // A select key (without Shift) takes the row of its group when the page has one; null: the
    // select keys are the rest's.
    bool (*select_keys)(const ModesFeature& f, const InputState& s, const KeyEvent& ev,
                        const ConfigBundle& cfg) = nullptr;
    // Every key no earlier hook took.
    KeyAction (ModesFeature::*rest)(ModeKey& key) = nullptr;
  };
  // The row of an active mode.
  static const ModeOps& ops(ExclusiveMode mode);
  // The mode's start: what it takes from the normal composition, the lead shown ahead, and the
  // special scheme or mix row.
  struct ModeStart {
    ExclusiveMode mode = ExclusiveMode::None;
    std::string typed;
    std::string lead;
    uint8_t index = 0;
    std::string scheme;  // temporary pinyin's
    std::optional<uint8_t> special_layout;
    std::array<std::optional<std::string>, 2> special_comment_templates;
  };
  // Starts a mode afresh: the composition and the list are dropped (a hand-over saved what it
  // took before), the mode's input holds only `start`, and its list and preedit are shown. The
  // mode's own state beside the input state (the special record) is set before.
  KeyAction enter_mode(InputState& s, ModeStart start, const ConfigBundle& cfg);
  // Leaves the active mode: its input and list are dropped, and with them its partial
  // selections where it holds them; normal input is untouched.
  void leave_mode(InputState& s);
  // The same with the candidate window hidden, answering `reply`.
  KeyAction leave_mode_with(InputState& s, KeyAction reply);
  // The same answering a commit of `text`, or a cleared composition when it is empty.
  KeyAction leave_committing(InputState& s, std::string text);
  // The active mode's list and preedit refreshed after an edit of its input, and shown.
  KeyAction refresh_mode(InputState& s, const ConfigBundle& cfg);
  // The mode's lead key typed again on an empty input: its punctuation is committed and the
  // mode left.
  KeyAction commit_lead_punct(InputState& s, char32_t ch, const ConfigBundle& cfg);
  // A punctuation key ends the input: `text` (what the mode took before it, counted by the
  // caller) is committed with the punctuation of `ch` after it, which is counted as typed, and
  // the mode is left.
  KeyAction end_with_punct(InputState& s, std::string text, char32_t ch, const ConfigBundle& cfg);
  // The row `row` of the page shown is taken; nothing past the page's end.
  KeyAction pick_row(InputState& s, size_t row, const ConfigBundle& cfg);
  // The active mode takes candidate `index` (on the page shown), as a pick of its row would.
  KeyAction take_candidate(InputState& s, size_t index, const ConfigBundle& cfg);
  // The candidate at `row` of the page shown; none past the page's end.
  std::optional<size_t> page_index(const InputState& s, size_t row, const ConfigBundle& cfg) const;
  // The row of the page shown that candidate `index` (on that page) is on.
  size_t page_row(const InputState& s, size_t index, const ConfigBundle& cfg) const;
  // The active mode's answer to a key, by the order and the hooks of its row.
  KeyAction mode_key(ModeKey& key);
  // The road's navigation for the key, with the symbol keys as the active mode allows them.
  std::optional<KeyAction> exclusive_nav_key(ModeKey& key);
  // The mode's input: its buffer, and its partial selections where it holds them.
  bool mode_has_input(const InputState& s) const;
  // `ch` typed at the caret, and the list refreshed.
  KeyAction insert_at_caret(InputState& s, char32_t ch, const ConfigBundle& cfg);
  std::optional<KeyAction> move_preedit_cursor(InputState& s, uint32_t vk);
  uint32_t preedit_cursor_position(const InputState& s) const;
  bool enter_behavior_is_clear(const ConfigBundle& cfg) const;
  std::optional<std::string> exclusive_mode_schema(const InputState& s, const ConfigBundle& cfg);
  void hide_candidates_now(const InputState& s);
  // A punctuation or keypad key ends the input rather than picking the highlighted candidate: a
  // command there gives the text it shows, none when it would act (the key is then eaten and the
  // command stays listed until it is picked).
  std::optional<std::string> shown_command_text(const Candidate& c, std::string_view input);

  // Temporary pinyin.
  bool temp_pinyin_lead_key(const InputState& s, const KeyEvent& ev, const ConfigBundle& cfg);
  KeyAction temp_pinyin_letter(ModeKey& key);
  std::optional<KeyAction> temp_pinyin_digit(ModeKey& key);
  KeyAction temp_pinyin_keypad(ModeKey& key, char32_t ch);
  KeyAction temp_pinyin_rest(ModeKey& key);
  KeyAction select_temp_pinyin_candidate(InputState& s, Candidate c, size_t position, const ConfigBundle& cfg);
  KeyAction commit_and_enter_temp_pinyin(InputState& s, uint32_t trigger_vk, const std::string& scheme, const ConfigBundle& cfg);
  void query_temp_pinyin_candidates(InputState& s, const ConfigBundle& cfg);
  // Backspace over a partial selection gives its code back to the buffer.
  KeyAction undo_partial_selection(InputState& s, const ConfigBundle& cfg);

  // Temporary English.
  KeyAction temp_english_enter(ModeKey& key);
  KeyAction temp_english_space(ModeKey& key);
  KeyAction temp_english_letter(ModeKey& key);
  std::optional<KeyAction> temp_english_digit(ModeKey& key);
  KeyAction temp_english_keypad(ModeKey& key, char32_t ch);
  KeyAction temp_english_rest(ModeKey& key);
  void query_temp_english_candidates(InputState& s, const ConfigBundle& cfg);
  KeyAction commit_temp_english(InputState& s, std::string text, const ConfigBundle& cfg);
  KeyAction take_temp_english_candidate(InputState& s, size_t index, const ConfigBundle& cfg);
  bool is_temp_english_symbol(char32_t ch, const ConfigBundle& cfg) const;

  // URL mode: Enter and Space commit the address as typed; every other key types its character.
  KeyAction url_commit(ModeKey& key);
  KeyAction url_rest(ModeKey& key);

  // Special mode.
  KeyAction enter_special_mode(InputState& s, uint8_t index, uint32_t trigger_vk, const ConfigBundle& cfg);
  KeyAction commit_and_enter_special(InputState& s, uint8_t index, uint32_t trigger_vk, const ConfigBundle& cfg);
  bool special_lead_key(const InputState& s, const KeyEvent& ev, const ConfigBundle& cfg);
  KeyAction special_letter(ModeKey& key);
  std::optional<KeyAction> special_digit(ModeKey& key);
  KeyAction special_rest(ModeKey& key);
  KeyAction select_special_candidate(InputState& s, size_t index, const ConfigBundle& cfg);
  std::optional<Candidate> query_special_candidates(InputState& s, const ConfigBundle& cfg) override;
  std::optional<uint8_t> special_index_for_key(uint32_t vk, const ConfigBundle& cfg);

  // Mix mode.
  std::optional<uint8_t> find_mix_mode_index(std::string_view id, const ConfigBundle& cfg);
  std::optional<uint8_t> mix_index_for_key(uint32_t vk, const ConfigBundle& cfg);
  std::vector<std::string> mix_mode_members(uint8_t index, const ConfigBundle& cfg);
  bool mix_mode_has_quick_input(uint8_t index, const ConfigBundle& cfg);
  std::vector<std::string> mix_mode_loadable_members(uint8_t index, const ConfigBundle& cfg);
  bool mix_mode_enterable(uint8_t index, const ConfigBundle& cfg);
  // A special scheme can be entered where it is listed and its engine builds.
  bool special_enterable(size_t index);
  KeyAction enter_mix_mode(InputState& s, uint8_t index, uint32_t vk, const ConfigBundle& cfg);
  KeyAction commit_and_enter_mix(InputState& s, uint8_t index, uint32_t vk, const ConfigBundle& cfg);
  bool mix_lead_key(const InputState& s, const KeyEvent& ev, const ConfigBundle& cfg);
  KeyAction mix_space(ModeKey& key);
  std::optional<KeyAction> mix_types(ModeKey& key);
  KeyAction mix_letter(ModeKey& key);
  std::optional<KeyAction> mix_digit(ModeKey& key);
  KeyAction mix_rest(ModeKey& key);
  // Candidate `index` of the list, on row `position` of the page shown, is taken.
  KeyAction select_mix_candidate(InputState& s, size_t index, size_t position, const ConfigBundle& cfg);
  void quick_input_candidates(InputState& s, const ConfigBundle& cfg);
  bool refresh_quick_input(InputState& s, const ConfigBundle& cfg) override;

  // The core's named hotkey actions, answered with the status when the name is one of them.
  std::optional<KeyAction> run_hotkey_action(std::string_view action, KeyTurn& key);

  // With traditional output on, single characters also offer their further traditional forms
  // from the core's simplified-to-traditional chain (nothing without its tables).
  void apply_s2t_to_candidates(InputState& s);

  // Test and diagnostic views.
  std::optional<HijackRecord> hijack() const { return hijack_; }
  bool special_info_present() const { return special_info_.has_value(); }

 private:
  // The active mode's own state dropped (its input, preedit and list, the hand-over and special
  // records); what leaving and the reset both drop.
  void drop_mode_state(InputState& s);
  KeyAction leave_with(InputState& s, KeyAction reply);
  KeyAction run_command_and_leave(InputState& s, const Candidate& c, std::string_view fallback_arg);
  // A chosen row that is not a word: an expansion opens its input in the mode, a command runs
  // and leaves the mode. None for a word.
  std::optional<KeyAction> open_mark_or_command(InputState& s, const Candidate& c, const ConfigBundle& cfg);
  std::optional<size_t> highlighted(const InputState& s, const ConfigBundle& cfg) const;
  void record_choice(const InputState& s, std::string_view buffer, const Candidate& c,
                     std::optional<std::string_view> schema);
  void update_addword_code();
  KeyAction finish_add_word(InputState& s);
  void show_add_word_panel(const InputState& s, const ConfigBundle& cfg);
  bool mix_select_keys_select(uint8_t index, const ConfigBundle& cfg);
  uint8_t mix_free_input(uint8_t index, const ConfigBundle& cfg) const;
  uint8_t mix_class(const InputState& s, const KeyEvent& ev, const ConfigBundle& cfg);

  Coordinator& core_;
  // Guarded by the input mutex.
  std::optional<HijackRecord> hijack_;
  std::optional<engine::OverlaySchemaEntry> special_info_;
  std::vector<std::string> addword_chars_;  // the offered characters, oldest first
  size_t addword_count_ = 0;
  std::string addword_text_;
  uint64_t addword_mask_ = 0;

  std::mutex toggle_mutex_;
  std::optional<ToggleSource> toggle_;
  // The lead keys' bindings; locks itself, the modifier keys ask without the input mutex.
  resources::LeadKeys lead_keys_;
};

// Puts one `ModesFeature` in the coordinator's modes and hotkeys seams; call once, before the
// coordinator handles its first key.
std::shared_ptr<ModesFeature> install(Coordinator& core);

}  // namespace kavelune::coordinator::modes
