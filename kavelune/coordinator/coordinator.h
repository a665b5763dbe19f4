// kavelune/coordinator/coordinator.h: the service core. One per process, shared by reference
// counting; the bridge reaches it through the `Handler` operations.
//
// Locks. The input state has one mutex, held across the handling of one key, engine query
// included. Operations that take it themselves are the public ones below (and the Handler
// operations); the private steps of the key road take the locked `InputState&` as a parameter
// and never lock. Taking the input mutex on a thread that already holds it ends the process at
// once with a message, so a path that would deadlock fails loudly in the first test that
// drives it. Every other lock is small, guards one field and is never held while another
// coordinator lock is taken, except the few short ones taken inside the input mutex.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kavelune/bridge/handler.h"
#include "kavelune/config/app_compat.h"
#include "kavelune/config/config.h"
#include "kavelune/config/config_schema.h"
#include "kavelune/coordinator/input_state.h"
#include "kavelune/coordinator/key_turn.h"
#include "kavelune/coordinator/mode_entries.h"
#include "kavelune/coordinator/punct_rules.h"
#include "kavelune/coordinator/seams.h"
#include "kavelune/platform/keyboard_hook.h"
#include "kavelune/view/ui_sink.h"

namespace kavelune::bridge {
class PushRegistry;
class HostRenderRegistry;
}
namespace kavelune::platform {
class ForegroundQueries;
class Registry;
}
namespace kavelune::keys {
class KeyInjector;
}
namespace kavelune::engine {
class EngineManager;
class Engine;
struct EngineSettings;
}
namespace kavelune::store {
class Store;
class StatCollector;
}  // namespace kavelune::store

namespace kavelune::coordinator {
// What the core says to the windows, in the view module's words.
using view::AddWordPanel;
using view::CandidateMinSize;
using view::CandidateRow;
using view::CandidateView;
using view::DiagSnapshot;
using view::GlobalHotkey;
using view::MenuItem;
using view::MenuRequest;
using view::NullUiSink;
using view::StatusTip;
using view::Toast;
using view::ToastKind;
using view::ToastPosition;
using view::ToolbarState;
using view::UiSink;

namespace host {
struct HostState;
struct CaretRecord;
}  // namespace host
class Coordinator;
struct CoreAccess;
struct CoreResources;

struct ConfigBundle;
class CommonChars;
class CommitHistory;

using bridge::StatusUpdateData;

// What construction needs; everything optional may be absent and then degrades one feature.
struct CoordinatorParts {
  config::Config config;  // read while the core is built, then dropped: the snapshot takes over
  std::optional<std::filesystem::path> system_data_dir;  // holds "schemas" and the resources
  std::optional<std::filesystem::path> user_data_dir;    // the user's own "schemas" win
  std::optional<std::filesystem::path> local_data_dir;   // state.toml and "cache"
  std::shared_ptr<bridge::PushRegistry> push;            // none: nothing is pushed
  std::shared_ptr<UiSink> ui;                            // none: a sink that drops everything
  std::shared_ptr<store::Store> store;                   // none: nothing persists
  Seams seams;
  // Host interaction. Rules: none reads compat.toml from the data folders.
  std::optional<config::AppCompat> app_rules;
  std::shared_ptr<bridge::HostRenderRegistry> host_render;  // none: no host-drawn lists
  std::shared_ptr<platform::ForegroundQueries> desktop;    // none: the system's
  std::function<std::string(uint32_t pid)> process_names;  // none: the system's image names
  std::shared_ptr<const keys::KeyInjector> keys;           // none: the system's key input
  std::shared_ptr<platform::Registry> registry;            // none: the system's registry
  // Starts the low-level keyboard hook; none: the system's (resources/capslock_hook.h).
  platform::KeyboardHookStarter keyboard_hook;
  // A clock of the caller's: the first-show timer and the coalesced saves then run only when
  // the caller asks (`run_due_timers`), so tests never sleep.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

class Coordinator;

// Builds the engine manager over the data folders, the compiled settings, the input state and
// the statistics collector (with a store). Never fails. The core takes no keys before the
// features every core carries are in its seams: `make_coordinator` (assembly/) is the entry
// point that adds them.
std::shared_ptr<Coordinator> make_core(CoordinatorParts parts);

// The engine manager's settings from a configuration and the core's folders.
engine::EngineSettings engine_settings(const config::Config& config, const CoordinatorParts& parts);

// The result of a normal-mode candidate query.
struct RefreshNone {};
struct RefreshAutoCommit {
  std::string text;
};
struct RefreshRunCommand {
  Candidate candidate;
};
struct RefreshClear {};
using RefreshOutcome = std::variant<RefreshNone, RefreshAutoCommit, RefreshRunCommand, RefreshClear>;

// The code under which the use of a candidate is recorded: the typed code for code-table
// candidates (and English ones when `input_scope`), and whenever the candidate has no code.
std::string candidate_commit_text(std::string_view typed, const Candidate& c, bool input_scope);

// The mode flags a hotkey, the menu or the toolbar flips.
enum class ModeFlag : uint8_t { full_width, punct, s2t };

// What a change of the modes shows, read in the section of the input mutex that made it and sent
// after the section (the broadcast takes the mutex for the language-bar icon).
struct ModeShown {
  StatusUpdateData status;
  std::string tip;  // the mode tip's text
  CaretState caret;
};

// The input state's mutex. It knows its holder, so a second lock on the same thread is caught,
// and it points at the holder's record (`InputHold`): every holder takes it with a record of its
// own (`Coordinator::lock_input`), a key's or one made for work off the key road. It sends
// nothing: the holder sends the view it marked when it ends its section (`end_section`).
class InputMutex {
 public:
  explicit InputMutex(Coordinator& core) : core_(core) {}
  void lock();
  // Publishes the input mode and releases the mutex; a view still marked is a holder that ended
  // its section without sending it, which is logged.
  void unlock();
  // The holder's record; by the holder only, which took the mutex with one.
  InputHold& hold() { return *holder_; }
  // How many times the mutex has been taken: a test counts the sections of one key by it.
  uint64_t sections() const { return sections_.load(std::memory_order_relaxed); }

 private:
  friend class Coordinator;
  Coordinator& core_;
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  std::atomic<uint64_t> sections_{0};  // written by the holder only
  InputHold* holder_ = nullptr;        // the holder's record; touched only by the holder
};

class Coordinator final : public bridge::Handler {
 public:
  explicit Coordinator(CoordinatorParts parts);
  ~Coordinator() override;

  // Handler operations.
  bridge::KeyAction handle_key_event(const bridge::KeyEvent& event) override;
  bool preedit_in_candidate_window() override;
  bridge::KeyAction on_key_event(const bridge::KeyEvent& event) override;
  void on_client_connected(uint32_t pid) override;
  bridge::FocusGainedResult handle_focus_gained(const bridge::FocusGainedEvent& event) override;
  void handle_focus_lost(uint64_t token, uint8_t reason) override;
  std::optional<StatusUpdateData> handle_focus_process(uint64_t token) override;
  void handle_ime_deactivated(uint64_t token) override;
  void set_context_flags(uint32_t flags) override;
  bridge::ModeChange toggle_mode() override;
  bridge::ModeChange set_chinese_mode(bool chinese) override;
  std::optional<StatusUpdateData> handle_menu_command(std::string_view command) override;
  void reset_input_state() override;
  void handle_caret_update(const bridge::CaretReport& caret) override;
  void handle_focus_gained_caret(const bridge::CaretReport& caret) override;
  void caret_pending() override;
  void caret_probe(const bridge::CaretReport& caret) override;
  void selection_changed(uint16_t value) override;
  std::optional<bridge::CommitReply> handle_commit_request(const bridge::CommitRequest& request) override;
  void report_host_render_failure(uint32_t reason) override;
  void show_menu_at(int32_t x, int32_t y) override;
  void record_host_commit_stats(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) override;
  void handle_candidate_click(int32_t index) override;
  void handle_candidate_scroll(int32_t wheel_delta) override;
  void handle_candidate_hover(int32_t index) override;
  void handle_menu_action_id(uint32_t menu_id) override;
  void handle_candidate_context_menu(uint32_t index, std::string_view action) override;
  void set_host_diag_text(std::string_view first, std::string_view second, std::string_view third) override;
  bridge::FocusState focus_initial_state(uint64_t token) override;
  void set_input_scope(uint32_t pid, bool disabled, uint8_t reserved, uint64_t scope) override;
  void update_host_diag(const bridge::HostDiagRecord& record) override;
  void handle_extension(std::string_view kind, std::span<const uint8_t> data) override;

  // With a caller's clock: fires the first-show fallback and writes the client-triggered saves
  // that are due now; without one their threads do it.
  void run_due_timers();
  // Writes every client-triggered save still pending.
  size_t flush_client_saves();
  // Whether the toolbar is hidden for a fullscreen foreground window (last probe).
  bool foreground_fullscreen() const;

  // The configuration snapshot: a reference taken under the read lock, which is released at once.
  // The key road never asks for it: a key reads the snapshot its `KeyTurn` took when it came in.
  std::shared_ptr<const ConfigBundle> config_snapshot() const;
  // Replaces the snapshot; readers holding the old one keep it until they drop it.
  void swap_config(std::shared_ptr<const ConfigBundle> bundle);
  // A new snapshot from the current one with `edit` applied, built and swapped under the write
  // lock: a reload that lands meanwhile is never overwritten by an older copy.
  void update_config(const std::function<void(config::Config&)>& edit);
  // The same as an edit of the key's own: the key reads the new snapshot at once, where a
  // reload or an edit from anywhere else is the next key's to see.
  void update_config(const std::function<void(config::Config&)>& edit, KeyTurn& key);

  // The resources loaded at start-up and remounted while running (resources/).
  CoreResources& resources() { return *resources_; }

  engine::EngineManager& engines() { return *engines_; }
  // The user-data store; none when it did not open at start.
  const std::shared_ptr<store::Store>& store() const { return parts_.store; }
  // Today's usage counters; none without a store.
  const std::shared_ptr<store::StatCollector>& stat_collector() const { return stats_; }

  // These take the input mutex themselves: never call them with it held.
  // The status from the current snapshot, in a section of its own.
  StatusUpdateData build_status_update();
  // The same for the key of `key`, from its snapshot: read in the key's section while it still
  // holds it (the key keeps it), else with the mutex taken for the key.
  StatusUpdateData build_status_update(KeyTurn& key);
  // The toggle a key's action makes, on the key's snapshot (taking the key's section over while
  // it still holds it).
  bridge::ModeChange toggle_mode(KeyTurn& key);
  // The input mode alone, for polls that need no more than that (the settings pipe's status):
  // the mode as the input mutex's last holder left it, read without waiting for the mutex.
  bool chinese_mode() const { return chinese_mode_published_.load(std::memory_order_acquire); }
  // The status as `build_status_update()` builds it, to every client.
  void broadcast_status();
  void refresh_mode_indicator();
  // The indicator as the configuration `cfg` shows it (a key's action: the key's snapshot).
  void refresh_mode_indicator(const ConfigBundle& cfg);

  // Configuration items for the text-service clients (push_config.cpp); token 0 is every
  // client. None reports a failure: an item for a token without a client is dropped.
  void push_en_pairs(uint64_t token);
  void push_jump_out_keys(uint64_t token);
  void push_custom_en_punct(uint64_t token);
  void push_pair_state_ttl(uint64_t token);
  // The six items of a registration and of a reload, in their fixed order.
  void push_config_items(uint64_t token);
  // A client finished the push handshake: its items, then, for a host-drawn application, the
  // activation status. A token without a process gets nothing.
  void on_push_client_registered(uint64_t token);
  // The modes, hotkeys and icon label for that client (never broadcast in its stead), or for
  // every client with 0. Takes the input mutex.
  void push_activation_status(uint64_t token);

  // Recent commit texts, newest first (at most 16).
  std::vector<std::string> snapshot_commit_history();

  // A copy of the input state for tests and diagnostics (takes the input mutex).
  InputState input_snapshot();

 private:
  // The parts in the sub-folders reach the state and the steps below through this one door.
  friend struct CoreAccess;
  // The key-down road's steps (key_steps.h).
  friend struct KeySteps;
  // The candidate query's passes and what they share (query_pipeline.cpp).
  friend struct QueryPasses;
  friend struct QueryWork;
  // A mode's entry hands the key back to the road's steps through it.
  friend class ModeKey;
  friend class InputMutex;

  using InputLock = std::unique_lock<InputMutex>;
  // The input mutex, taken into `turn` for the key (it must not hold it): what runs under it
  // reads the key's snapshot, and the key's view mark is the holder's.
  void lock_input(KeyTurn& turn);
  // The input mutex for `key` as `lock_input` takes it, or the key's own section while it still
  // holds it (the key's record then leaves it to the returned lock, which ends the section).
  InputLock input_lock(KeyTurn& key);
  // Runs `f` on the input state under `input_lock(key)`, and ends the section after it: the view
  // `f` marked is sent. `f` takes the state, or the state and the snapshot of the key's record.
  template <typename F>
  decltype(auto) with_input(KeyTurn& key, F&& f) {
    InputLock lock = input_lock(key);
    if constexpr (std::is_invocable_v<F, InputState&, const ConfigBundle&>) {
      return ended(key, lock, [&] { return std::forward<F>(f)(input_, key.cfg()); });
    } else {
      return ended(key, lock, [&] { return std::forward<F>(f)(input_); });
    }
  }
  // `f`'s answer, with the section `lock` holds for `key` ended after it.
  template <typename F>
  decltype(auto) ended(KeyTurn& key, InputLock& lock, F&& f) {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      f();
      flush_view(key.hold);
      lock.unlock();
    } else {
      std::invoke_result_t<F> result = f();
      flush_view(key.hold);
      lock.unlock();
      return result;
    }
  }
  // Ends the section `turn` holds: the view it marked is sent, then the mutex is let go.
  void end_section(KeyTurn& turn);
  // A record for work off the key road that holds the input mutex: no event, the current
  // snapshot.
  KeyTurn off_road();
  // Builds and swaps in the edited snapshot (see `update_config`) and returns it.
  std::shared_ptr<const ConfigBundle> edited_config(const std::function<void(config::Config&)>& edit);

  struct QueryResult {
    size_t delivered = 0;
    bool cut_at_limit = false;  // the engine had more than the limit let it give
    RefreshOutcome outcome;
  };

  // Key road (key_road.cpp). A key event enters as one `KeyTurn` (begin_key) that every step
  // of the road reads.
  KeyTurn begin_key(const bridge::KeyEvent& event);
  bridge::KeyAction key_road(KeyTurn& turn);
  // A client's key (`on_key_event`): the road, then the bookkeeping after it.
  bridge::KeyAction answer_key(KeyTurn& turn);
  bridge::KeyAction key_down(KeyTurn& turn);
  bridge::KeyAction key_up(KeyTurn& turn);
  std::optional<bridge::KeyAction> handle_nav_key(InputState& s, const bridge::KeyEvent& ev, bool include_symbol_keys,
                                                  const ConfigBundle& cfg);
  std::optional<bridge::KeyAction> input_code_char(InputState& s, const bridge::KeyEvent& ev, const ConfigBundle& cfg);

  // Normal-mode key switch and punctuation (normal_keys.cpp).
  bridge::KeyAction normal_key(InputState& s, const bridge::KeyEvent& ev, const ConfigBundle& cfg);
  bridge::KeyAction character_path(InputState& s, const bridge::KeyEvent& ev, const ConfigBundle& cfg);
  // The composition (and the text held in front of it) goes out and `held`, the smart symbol of
  // the key, stays held in the application for the smart-symbol time-out.
  bridge::KeyAction commit_and_hold(InputState& s, const std::string& held, const ConfigBundle& cfg);
  // The punctuation key commits, after `pending` and whatever is composed, and may open a pair.
  bridge::KeyAction commit_punct_key(InputState& s, const bridge::KeyEvent& ev, char32_t ch,
                                     const std::string& pending, bool composing, const ConfigBundle& cfg);
  // The highlighted candidate (its use recorded) or else the typed text; the composition and the
  // candidates are emptied. `skip_association`: an association list's candidate is not taken.
  std::string take_composition_text(InputState& s, bool skip_association, const ConfigBundle& cfg);
  bridge::KeyAction after_edit(InputState& s, const ConfigBundle& cfg);
  bridge::KeyAction commit_as_typed(InputState& s, bool trailing_space, const ConfigBundle& cfg);
  bridge::KeyAction clear_everything(InputState& s);
  bridge::KeyAction commit_with_char(InputState& s, char32_t ch, bool hide, const ConfigBundle& cfg);
  // A punctuation or keypad key ends the code rather than picking the highlighted candidate: a
  // highlighted command becomes the text it shows, and one that acts stays listed with the key
  // eaten (the reply) until the user picks it.
  std::optional<bridge::KeyAction> settle_highlighted_command(InputState& s, const ConfigBundle& cfg);
  bridge::KeyAction leave_association_by_key(InputState& s);
  bridge::KeyAction reopen_last_segment(InputState& s, const ConfigBundle& cfg);
  bridge::KeyAction space_key(InputState& s, const ConfigBundle& cfg);
  bridge::KeyAction digit_key(InputState& s, const bridge::KeyEvent& ev, const ConfigBundle& cfg);
  bridge::KeyAction caret_move_key(InputState& s, uint32_t vk, const ConfigBundle& cfg);
  std::string take_mode_text(InputState& s);
  std::string raw_commit_text(const InputState& s) const;
  uint32_t composition_caret(const InputState& s, const ConfigBundle& cfg) const;
  void preedit_cursor_of(InputState& s) const;
  std::optional<std::vector<std::pair<char32_t, char32_t>>> active_auto_pairs(bool chinese, const ConfigBundle& cfg);
  bool quote_pair_reset(InputState& s, char32_t ch, const ConfigBundle& cfg);
  bool english_schema_active(const ConfigBundle& cfg);
  bool auto_pair_state_stale(const ConfigBundle& cfg);
  void clear_auto_pairs();

  // Punctuation forms (punct_commit.cpp).
  std::string commit_punct(InputState& s, char32_t ch, uint16_t preceding, const ConfigBundle& cfg);

  // Normal-mode input and the candidate refresh (normal_input.cpp).
  bridge::KeyAction input_char(InputState& s, char32_t code, char32_t typed, const ConfigBundle& cfg);
  RefreshOutcome refresh_candidates(InputState& s, const ConfigBundle& cfg);
  // Acts on a refresh after a typed character: redraw, auto-commit, run or clear.
  bridge::KeyAction finish_input(InputState& s, RefreshOutcome outcome, const ConfigBundle& cfg);
  std::string take_commit_text(InputState& s, std::string_view text, std::optional<std::string_view> override_text,
                               lexicon::CandidateSource source, std::string_view record_code, const ConfigBundle& cfg);
  bridge::KeyAction commit_and_continue(InputState& s, std::string_view code, std::string_view commit_text,
                                        std::string_view remainder, lexicon::CandidateSource source, const ConfigBundle& cfg);
  bridge::KeyAction run_command_candidate(InputState& s, const Candidate& c);

  // The candidate query pipeline (query_pipeline.cpp).
  QueryResult query_candidates(InputState& s, size_t limit);
  RefreshOutcome command_auto_commit(const Candidate& c, std::string_view input);

  // Resets, paging and the preedit (input_ops.cpp).
  std::string_view display_form(const InputState& s, const ConfigBundle& cfg) const;
  void rebuild_preedit(InputState& s, const ConfigBundle& cfg);
  bool next_page(InputState& s, const ConfigBundle& cfg);
  bool highlight_next(InputState& s, const ConfigBundle& cfg);
  bool highlight_previous(InputState& s, const ConfigBundle& cfg);
  void fetch_more_candidates(InputState& s, const ConfigBundle& cfg);
  void reset_normal_state(InputState& s);
  bridge::KeyAction cancel_composition(InputState& s);
  // The candidate window hidden: by the holder of `s` (its marked view goes first), or by work
  // that holds no input state.
  void hide_candidates_now(const InputState& s) { hide_candidates_from(&s); }
  void hide_candidates_now() { hide_candidates_from(nullptr); }
  void hide_candidates_from(const InputState* s);
  void reset_transient_ui_state();

  // The candidate view (candidate_view.cpp). On the input state, which only the holder of the
  // input mutex hands over, `notify_ui_update` marks the holder's view dirty: the view is built
  // once, from the state as the holder left it, and sent before the holder's next UI call or at
  // the end of its section (`end_section`), whichever comes first.
  void notify_ui_update(const InputState& s);
  void send_view(const InputState& s, const std::shared_ptr<const ConfigBundle>& cfg);
  // Sends the view `hold` marked now; the input mutex is held here, with that record.
  void flush_view(InputHold& hold);
  // The sink for every UI call but the view's own, for work on the held state `s`: the holder's
  // marked view goes first, so the UI sees the calls of a key in the order the steps made them.
  UiSink& ui(const InputState& s);
  // The same for work that holds no input state (and so has no marked view to send).
  UiSink& ui() { return *ui_; }
  // The current page and the number of pages at the page size of `cfg`.
  std::pair<size_t, size_t> page_range(const InputState& s, const ConfigBundle& cfg) const;
  size_t page_count(const InputState& s, const ConfigBundle& cfg) const;
  // Candidates on a full page: the settings' number, or fewer when the window has no room for it.
  size_t page_size(const InputState& s, const ConfigBundle& cfg) const;
  std::string convert_s2t_if(bool convert, std::string_view text) const;
  std::string candidate_output_text(const InputState& s, const Candidate& c) const;
  std::string commit_text_of(std::string_view typed, const Candidate& c);
  struct PlacedCaret {
    int32_t x, y, height;
    bool valid;
  };
  PlacedCaret place_caret(int32_t x, int32_t y, int32_t height);
  void sync_vertical_layout(const InputState& s, const ConfigBundle& cfg);

  // Selection and commit (selection.cpp).
  bridge::KeyAction select_normal_candidate(InputState& s, Candidate c, size_t position, const ConfigBundle& cfg);
  bridge::KeyAction select_by_number(InputState& s, size_t number, const ConfigBundle& cfg);
  bridge::KeyAction select_key_beyond_page(InputState& s, char32_t key_char, uint16_t preceding,
                                           const ConfigBundle& cfg);
  bridge::KeyAction select_char_of_highlighted(InputState& s, size_t index, uint32_t vk, uint16_t preceding,
                                               const ConfigBundle& cfg);
  std::optional<size_t> highlighted_index(const InputState& s, const ConfigBundle& cfg) const;

  // Facts of the active scheme read from its file, kept while the active engine is the same
  // object (a switch, an invalidation or a reload builds a new one).
  struct SchemeFacts {
    std::string id;
    std::weak_ptr<engine::Engine> engine;
    config::CodetableGlobal codetable;
    std::string hint_scheme;
    std::string secondary_schema;  // of the mixed-engine section: the rest of a pinyin-led input
  };
  std::shared_ptr<const SchemeFacts> scheme_facts();
  // What the list a query left in `s` commits by itself (query_pipeline.cpp): the engine's
  // automatic commit (`auto_commit`, or the one it finds in the list) when the list has it, a
  // clear where the longest code is covered by no candidate (`clear_at_max`), the only phrase
  // at the scheme's full length, or nothing.
  RefreshOutcome commit_decision(InputState& s, std::optional<std::string> auto_commit, bool clear_at_max,
                                 const engine::Engine* engine, const SchemeFacts& facts);

  // Commit bookkeeping (bookkeeping.cpp).
  // Counts a commit in today's statistics when `cfg` has them on, and marks it counted in the
  // record of the input mutex's holder, which the caller is: a key's reply whose text was counted
  // on its road is not counted again by the bookkeeping after it.
  void record_commit_stats(const ConfigBundle& cfg, std::string_view text, uint32_t code_len, int32_t position,
                           uint8_t slot);
  // The count alone, for a caller that does not hold the input mutex; true when it counted.
  bool count_commit(const ConfigBundle& cfg, std::string_view text, uint32_t code_len, int32_t position,
                    uint8_t slot);
  void record_freq(std::optional<std::string_view> schema, std::string_view code, std::string_view text,
                   lexicon::CandidateSource source);

  // Modes and status (modes.cpp).
  // The switch made for `key` (a key's action, or a record off the road): it reads the key's
  // snapshot. The input is read and changed in one section of the mutex (the key's own while it
  // still holds it), and the status built there is both the one broadcast and the one returned.
  bridge::ModeChange switch_mode(std::optional<bool> target, KeyTurn& key);
  std::string commit_text_on_switch(InputState& s, bool to_english, const ConfigBundle& cfg);
  // What temporary pinyin or mix mode has typed, committed by a switch to English.
  std::string typed_text_on_switch(InputState& s, const ConfigBundle& cfg);
  StatusUpdateData status_of(const InputState& s, const ConfigBundle& cfg);
  std::string indicator_text_of(const InputState& s, const ConfigBundle& cfg);
  void show_mode_indicator(const std::string& text, const CaretState& caret, const ConfigBundle& cfg);
  // The same unless the tip shows `text` already.
  void show_mode_indicator_if_new(const std::string& text, const CaretState& caret, const ConfigBundle& cfg);
  // What a change of the modes shows, read in the changer's section of the input mutex (the
  // toolbar is told there), and sent after it: the broadcast and the tip.
  ModeShown mode_shown_of(const InputState& s, const ConfigBundle& cfg);
  void show_mode_change(const ModeShown& shown, const ConfigBundle& cfg);
  // The same after a flip of the modes clients keep: the flipped modes are remembered first.
  void show_mode_flip(const ModeShown& shown, const ConfigBundle& cfg);
  // Flips `flag` and reads what it shows in one section (for `key`, on its snapshot), then shows
  // it; punctuation flips only in Chinese mode without Caps Lock, and the simplified-to-traditional
  // switch is kept as a setting with only the tip showing it. The status after it.
  StatusUpdateData flip_mode_flag(ModeFlag flag, KeyTurn& key);
  // The indicator's text for the present modes and where the caret is, read under the input mutex.
  std::pair<std::string, CaretState> mode_indicator_now(const ConfigBundle& cfg);
  // The modes kept for the next start, when `cfg` (the current snapshot without one) says so.
  void persist_mode_state(std::array<bool, 3> modes, const ConfigBundle& cfg);
  // To every client, and the language-bar icon.
  void publish_status(const StatusUpdateData& status);
  void close_menu_if_open(InputState& s);
  void notify_toolbar(const InputState& s);
  void reset_quote_state();

  // Host interaction (host/): rules of the focused process, focus, caret, first show,
  // host-drawn lists and extension messages.
  friend std::shared_ptr<Coordinator> make_core(CoordinatorParts parts);
  std::chrono::steady_clock::time_point now() const;
  std::string cached_process_name(uint64_t token);
  std::string process_name_of_pid(uint32_t pid);
  void apply_compat_rule(uint64_t token);
  void apply_initial_state_for_process(uint64_t token, bool force);
  void start_fullscreen_probe();
  void record_focus_window(uint32_t pid, bool disabled, uint64_t scope);
  bool is_stale_focus_token(uint64_t token, std::string_view reason);
  void drop_input_locked(InputState& s);
  void after_input_dropped(std::string_view reason);
  void show_focus_mode_tip();
  void menu_close_on_focus_change(std::string_view reason);
  void hide_popup_ui();
  void show_status_if_always();
  void save_app_state(bool chinese);
  bool english_pairs_allowed(uint64_t token);
  void push_config_item(uint64_t token, std::string_view name, std::string_view value);
  void persist_modes_coalesced(std::array<bool, 3> modes);
  host::CaretRecord adjust_caret_for_app(const host::CaretRecord& record);
  void update_caret(const host::CaretRecord& record, std::string_view reason);
  void caret_update(const host::CaretRecord& record);
  bool first_show_waits(bool label_only, const ConfigBundle& cfg);
  void note_first_shown();
  void reset_first_show_state();
  uint64_t first_show_fallback_ms(const ConfigBundle& cfg);
  uint64_t first_show_arm_ms(const ConfigBundle& cfg);
  void arm_first_show_timer(uint64_t ms);
  void first_show_timer_fired(uint64_t generation);
  std::optional<bridge::KeyAction> mouse_select(int32_t index);
  void page_candidates_from_ui(int direction);
  void hover_candidate(int32_t index);
  void fit_page(uint32_t rows);
  void persist_window_position(bool candidate_window, int32_t x, int32_t y);
  void sync_host_render_whitelist();

  CoordinatorParts parts_;
  std::shared_ptr<CoreResources> resources_;
  std::shared_ptr<UiSink> ui_;
  std::unique_ptr<engine::EngineManager> engines_;
  std::shared_ptr<store::StatCollector> stats_;
  Seams seams_;
  // The modes' steps at their places in the key roads (set before the first key, read-only after).
  ModeEntries mode_entries_;

  mutable std::shared_mutex config_mutex_;
  std::shared_ptr<const ConfigBundle> config_;

  InputMutex input_mutex_{*this};
  InputState input_;
  // `input_.chinese_mode`, published each time the input mutex is released.
  std::atomic<bool> chinese_mode_published_{true};

  std::mutex facts_mutex_;
  std::shared_ptr<const SchemeFacts> facts_;
  std::mutex pairs_mutex_;
  std::unique_ptr<PairStack> pairs_;
  std::mutex quote_mutex_;
  QuoteState quote_state_;
  std::unique_ptr<CommonChars> common_chars_;
  std::unique_ptr<CommitHistory> commit_history_;

  std::mutex last_key_mutex_;
  std::optional<std::chrono::steady_clock::time_point> last_key_at_;
  std::mutex last_key_interval_mutex_;
  std::optional<uint64_t> last_key_interval_ms_;
  std::mutex last_commit_mutex_;
  std::optional<std::chrono::steady_clock::time_point> last_self_commit_time_;
  std::atomic<uint64_t> last_commit_utf16_len_{1};
  std::atomic<uint64_t> last_commit_client_{0};  // the push client focused at that commit
  std::mutex caret_mutex_;
  int32_t last_good_x_ = 0, last_good_y_ = 0, last_good_height_ = 0;
  std::mutex persisted_mutex_;
  std::array<bool, 3> persisted_modes_{};
  std::mutex mode_tip_mutex_;
  std::string mode_tip_text_;
  std::mutex host_texts_mutex_;
  std::array<std::string, 3> host_context_texts_;

  std::atomic<int32_t> hover_{-1};
  std::atomic<uint8_t> preedit_display_{0};
  std::atomic<bool> hide_window_{false};
  std::atomic<bool> vertical_{false};
  std::mutex vertical_sent_mutex_;
  bool vertical_sent_ = false;
  std::atomic<bool> list_flipped_{false};
  std::atomic<uint32_t> page_fit_{0};  // the most rows a page the candidate window has room for; 0: no bound
  std::atomic<bool> password_field_english_{false};
  std::atomic<bool> password_suppress_{false};
  std::unique_ptr<host::HostState> host_;
  std::weak_ptr<Coordinator> self_weak_;
};

}  // namespace kavelune::coordinator
