// kavelune/coordinator/core_access.h: the one door into the core's own state and steps for the
// parts in the coordinator's sub-folders (modes, learning, menu, host services, resources, the
// command-bar hosts, the UI events). Nothing else is a friend of `Coordinator`.
//
// Locks, by section below:
//   - "No lock": fields fixed after construction, the atomics, and channels that take no
//     coordinator lock. Callable anywhere.
//   - "Own small lock": each takes one small lock of its own and releases it before returning;
//     callable with or without the input mutex held.
//   - "Take the input mutex": they lock it themselves, so never call them with it held (that ends
//     the process at once, see coordinator.h).
//   - "Input mutex held": they take the `InputState&` that `with_input` (or a seam) hands out and
//     never lock it.
// Pushes to a client are made after every coordinator lock the operation took is released.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/bridge/protocol.h"
#include "kavelune/coordinator/coordinator.h"

namespace kavelune::config {
struct ConfigFolders;
}
namespace kavelune::coordinator::host {
struct AppRuleState;
}

namespace kavelune::coordinator {

struct CoreAccess {
  // ---- No lock.
  static const CoordinatorParts& parts(Coordinator& c) { return c.parts_; }
  static store::Store* store(Coordinator& c) { return c.parts_.store.get(); }
  // The UI sink for work that holds no input state; work on the state uses `ui(c, s)`.
  static UiSink& ui(Coordinator& c) { return c.ui(); }
  static Seams& seams(Coordinator& c) { return c.seams_; }
  static engine::EngineManager& engines(Coordinator& c) { return *c.engines_; }
  static CoreResources& resources(Coordinator& c) { return *c.resources_; }
  static const std::shared_ptr<CoreResources>& shared_resources(Coordinator& c) { return c.resources_; }
  static host::HostState& host(Coordinator& c) { return *c.host_; }
  static std::weak_ptr<Coordinator> weak(Coordinator& c) { return c.self_weak_; }
  static std::chrono::steady_clock::time_point now(Coordinator& c) { return c.now(); }
  // The caller's clock drives the timers (tests); otherwise their threads do.
  static bool manual_clock(Coordinator& c) { return static_cast<bool>(c.parts_.clock); }
  // The system and user folders the coordinator reads its configuration from.
  static config::ConfigFolders config_folders(Coordinator& c);
  static const CommonChars& common_chars(Coordinator& c) { return *c.common_chars_; }
  // The recent commit texts (the history locks itself).
  static CommitHistory& commit_history(Coordinator& c) { return *c.commit_history_; }
  static std::vector<std::string> commit_history_texts(Coordinator& c);

  // To the client of the focused application; false when no client took it.
  static bool push_to_active(Coordinator& c, bridge::ByteView message);
  static uint64_t active_client(Coordinator& c);
  static platform::ForegroundQueries& desktop(Coordinator& c);

  // The text this service committed last: its length in UTF-16 units and the client it went to.
  // Taking it leaves nothing behind, so one commit is taken once.
  static void note_commit(Coordinator& c, std::string_view text, uint64_t client);
  struct LastCommit {
    uint64_t units = 0;
    uint64_t client = 0;
  };
  static LastCommit take_last_commit(Coordinator& c);

  // The display flags.
  static void set_hover(Coordinator& c, int32_t hover) { c.hover_.store(hover); }
  static uint8_t preedit_display(Coordinator& c) { return c.preedit_display_.load(); }
  static void set_preedit_display(Coordinator& c, uint8_t v) { c.preedit_display_.store(v); }
  static uint8_t advance_preedit_display(Coordinator& c);
  static void set_vertical(Coordinator& c, bool v) { c.vertical_.store(v); }
  static void set_hide_window(Coordinator& c, bool v) { c.hide_window_.store(v); }
  // When it becomes set the window is hidden.
  static bool flip_hide_window(Coordinator& c);
  static std::atomic<bool>& password_suppress(Coordinator& c) { return c.password_suppress_; }
  static std::atomic<bool>& password_field_english(Coordinator& c) { return c.password_field_english_; }
  static std::atomic<bool>& list_flipped(Coordinator& c) { return c.list_flipped_; }

  // ---- Own small lock.
  template <typename F>
  static decltype(auto) with_pairs(Coordinator& c, F&& f) {
    std::lock_guard lock(c.pairs_mutex_);
    return std::forward<F>(f)(*c.pairs_);
  }
  template <typename F>
  static decltype(auto) with_quotes(Coordinator& c, F&& f) {
    std::lock_guard lock(c.quote_mutex_);
    return std::forward<F>(f)(c.quote_state_);
  }
  // Records a pair typed by ime.pair for the jump-out keys; the first row names the owner.
  static void push_pair(Coordinator& c, std::string left, std::string right, int32_t jump, uint64_t owner);
  // The pairs waiting for their jump-out key and the client they belong to.
  static std::pair<size_t, uint64_t> pairs(Coordinator& c);
  // The rule of the focused application.
  static host::AppRuleState app_rule(Coordinator& c);
  static std::array<std::string, 3> host_texts(Coordinator& c);
  static void clear_mode_tip(Coordinator& c) {
    std::lock_guard lock(c.mode_tip_mutex_);
    c.mode_tip_text_.clear();
  }
  static std::shared_ptr<const Coordinator::SchemeFacts> scheme_facts(Coordinator& c) { return c.scheme_facts(); }
  static void save_app_state(Coordinator& c, bool chinese) { c.save_app_state(chinese); }
  static void sync_host_render_whitelist(Coordinator& c) { c.sync_host_render_whitelist(); }
  static void persist_window_position(Coordinator& c, bool candidate_window, int32_t x, int32_t y) {
    c.persist_window_position(candidate_window, x, y);
  }
  // The candidate window is hidden and the first-show gate reset; the input state is not touched.
  // With the state its holder hands over, the holder's marked view goes first.
  static void hide_candidates(Coordinator& c, const InputState& s) { c.hide_candidates_now(s); }
  // The same for work that holds no input state.
  static void hide_candidates(Coordinator& c) { c.hide_candidates_now(); }
  static void reset_transient_ui_state(Coordinator& c) { c.reset_transient_ui_state(); }

  // ---- Take the input mutex: never with it held.
  // Runs `f` on the input state under the input mutex, in a section with a record of its own
  // (`f` may take the record's snapshot as a second argument); the view it marked is sent at
  // the section's end.
  template <typename F>
  static decltype(auto) with_input(Coordinator& c, F&& f) {
    KeyTurn own = c.off_road();
    return c.with_input(own, std::forward<F>(f));
  }
  // The same for the key of `key`: what runs under it reads the key's snapshot, so a reload that
  // landed since the key came in is not seen half-way. A key that still holds its section hands
  // it over, and the section ends with `f`.
  template <typename F>
  static decltype(auto) with_input(Coordinator& c, KeyTurn& key, F&& f) {
    return c.with_input(key, std::forward<F>(f));
  }
  // A record for work off the key road that runs what a key's action runs (a menu, a bound
  // key action): the event given and the current snapshot.
  static KeyTurn turn_of(Coordinator& c, const bridge::KeyEvent& ev) { return c.begin_key(ev); }
  // A record for work off the key road: no event, the current snapshot.
  static KeyTurn off_road(Coordinator& c) { return c.off_road(); }
  static std::string composition(Coordinator& c);
  static bool chinese_mode(Coordinator& c);
  static bool toolbar_visible(Coordinator& c);
  static void notify_toolbar(Coordinator& c);
  static bool flip_toolbar(Coordinator& c);
  // The new value; the UI is told when it changed.
  static bool flip_vertical(Coordinator& c);
  static void sync_vertical_layout(Coordinator& c);
  // The mode tip with `text` at the caret.
  static void show_mode_indicator(Coordinator& c, const std::string& text);
  // The same for the key of `key`, at the caret read for it and on its snapshot.
  static void show_mode_indicator(Coordinator& c, const std::string& text, KeyTurn& key);
  // A mode flip: what it shows, read in its section, then sent with the modes it remembers.
  static ModeShown mode_shown_of(Coordinator& c, const InputState& s, const ConfigBundle& cfg) {
    return c.mode_shown_of(s, cfg);
  }
  static StatusUpdateData flip_mode_flag(Coordinator& c, ModeFlag flag, KeyTurn& key) {
    return c.flip_mode_flag(flag, key);
  }
  static void show_mode_change(Coordinator& c, const ModeShown& shown, const ConfigBundle& cfg) {
    c.show_mode_change(shown, cfg);
  }
  static void show_mode_flip(Coordinator& c, const ModeShown& shown, const ConfigBundle& cfg) {
    c.show_mode_flip(shown, cfg);
  }
  // Records the open menu (the UI reports picks and dismissals of it).
  static void mark_menu_open(Coordinator& c);
  // The handled mode changes of the menu; false when the command was not one.
  static bool menu_command(Coordinator& c, std::string_view command);
  static std::optional<bridge::KeyAction> mouse_select(Coordinator& c, int32_t row) { return c.mouse_select(row); }
  static void page_candidates_from_ui(Coordinator& c, int direction) { c.page_candidates_from_ui(direction); }
  static void hover_candidate(Coordinator& c, int32_t region) { c.hover_candidate(region); }
  // Fewer rows a page while the candidate window lacks room for more; the highlighted candidate
  // stays highlighted. 0 lifts the bound from the next page on.
  static void fit_page(Coordinator& c, uint32_t rows) { c.fit_page(rows); }
  // The mode tip of the focused client when the status shows always.
  static void show_status_if_always(Coordinator& c) { c.show_status_if_always(); }

  // ---- Input mutex held, on the state `with_input` or a seam hands out.
  // These read the configuration they are given: a key's own on the key road (its record), the
  // snapshot of the section's record for work off it (`with_input` hands it to a function that
  // takes it).
  static std::pair<size_t, size_t> page_range(Coordinator& c, const InputState& s, const ConfigBundle& cfg) {
    return c.page_range(s, cfg);
  }
  static RefreshOutcome refresh_candidates(Coordinator& c, InputState& s, const ConfigBundle& cfg) {
    return c.refresh_candidates(s, cfg);
  }
  // The query pipeline alone with the given fetch limit (its commit outcome dropped).
  static void query_candidates(Coordinator& c, InputState& s, size_t limit) { (void)c.query_candidates(s, limit); }
  static void refresh_and_show(Coordinator& c, InputState& s, const ConfigBundle& cfg) {
    (void)c.refresh_candidates(s, cfg);
    c.notify_ui_update(s);
  }
  static void notify_ui_update(Coordinator& c, const InputState& s) { c.notify_ui_update(s); }
  // The UI sink for the holder of `s`: its marked view goes first.
  static UiSink& ui(Coordinator& c, const InputState& s) { return c.ui(s); }
  static void reset_normal_state(Coordinator& c, InputState& s) { c.reset_normal_state(s); }
  static bridge::KeyAction cancel_composition(Coordinator& c, InputState& s) { return c.cancel_composition(s); }
  static void close_menu_if_open(Coordinator& c, InputState& s) { c.close_menu_if_open(s); }
  static std::string take_mode_text(Coordinator& c, InputState& s) { return c.take_mode_text(s); }
  // The session-action step of the key road; `include_symbol_keys`: every binding of the key.
  static std::optional<bridge::KeyAction> nav_key(Coordinator& c, InputState& s, const bridge::KeyEvent& ev,
                                                  bool include_symbol_keys, const ConfigBundle& cfg) {
    return c.handle_nav_key(s, ev, include_symbol_keys, cfg);
  }
  static bridge::KeyAction run_command_candidate(Coordinator& c, InputState& s, const Candidate& cand) {
    return c.run_command_candidate(s, cand);
  }
  static std::string commit_punct(Coordinator& c, InputState& s, char32_t ch, uint16_t preceding,
                                  const ConfigBundle& cfg) {
    return c.commit_punct(s, ch, preceding, cfg);
  }
  static std::optional<std::vector<std::pair<char32_t, char32_t>>> active_auto_pairs(Coordinator& c, bool chinese,
                                                                                      const ConfigBundle& cfg) {
    return c.active_auto_pairs(chinese, cfg);
  }
  static std::string convert_s2t_if(const Coordinator& c, bool convert, std::string_view text) {
    return c.convert_s2t_if(convert, text);
  }
  static std::string commit_text_of(Coordinator& c, std::string_view typed, const Candidate& cand) {
    return c.commit_text_of(typed, cand);
  }
  static void record_commit_stats(Coordinator& c, const ConfigBundle& cfg, std::string_view text, uint32_t code_len,
                                  int32_t position, uint8_t slot) {
    c.record_commit_stats(cfg, text, code_len, position, slot);
  }
  static void record_freq(Coordinator& c, std::optional<std::string_view> schema, std::string_view code,
                          std::string_view text, lexicon::CandidateSource source) {
    c.record_freq(schema, code, text, source);
  }
};

}  // namespace kavelune::coordinator
