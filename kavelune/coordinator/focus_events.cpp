// Focus and process events of the text-service clients, and the per-application rule of the
// focused process that they apply: activation flags, the input dropped when focus really
// leaves, the mode tip on focus and the focus records.
#include "kavelune/base/log.h"

#include "kavelune/base/utf8.h"
#include "kavelune/bridge/host_render.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/host/caret.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/platform/process_info.h"

namespace kavelune::coordinator {


namespace {

constexpr uint64_t kScopeBit31 = uint64_t{1} << 31;
constexpr uint64_t kScopeBit63 = uint64_t{1} << 63;

// The upper 32 bits of a token hold the process id: 0x0000123400000007 gives 0x1234. Where only a
// pid is at hand, the code below shifts it up by 32 to get a token that serves for name lookups.
uint32_t pid_of(uint64_t token) { return static_cast<uint32_t>(token >> 32); }

// Reasons outside 1 to 3 count as Thread, matching the default branch of handle_focus_lost.
std::string_view focus_lost_reason_name(uint8_t reason) {
  switch (reason) {
    case 1: return "DocChanged";
    case 2: return "CtxLost";
    case 3: return "NoEditCtx";
    default: return "Thread";
  }
}

std::string_view caret_path_name(uint8_t kind) {
  switch (kind) {
    case 1: return "TSF";
    case 2: return "GUI";
    case 3: return "前台";
    default: return "无";
  }
}

}  // namespace

// Looks only in the cache and resolves nothing: an empty result means either pid 0 or a process
// whose name has not been stored yet.
std::string Coordinator::cached_process_name(uint64_t token) {
  const uint32_t pid = pid_of(token);
  if (pid == 0) return {};
  std::lock_guard lock(host_->pid_names_mutex);
  const auto it = host_->pid_names.find(pid);
  return it == host_->pid_names.end() ? std::string() : it->second;
}

std::string Coordinator::process_name_of_pid(uint32_t pid) {
  if (pid == 0) return {};
  // A resolver set in host_ replaces the platform lookup entirely; an empty answer from it is not
  // tried again there.
  return host_->process_names ? host_->process_names(pid) : platform::process_image_name(pid);
}

// Makes host_->rule describe the token's process. Its mutexes are taken one after another and
// never nested, so the rule is built as a local copy first and stored in one step.
void Coordinator::apply_compat_rule(uint64_t token) {
  const uint32_t pid = pid_of(token);
  if (pid == 0) return;
  std::string name = cached_process_name(token);
  {
    std::lock_guard lock(host_->rule_mutex);
    if (host_->rule.pid == pid) return;  // already applied; the name is not resolved again
  }
  if (name.empty()) name = process_name_of_pid(pid);
  host::AppRuleState state;
  {
    std::lock_guard lock(host_->app_rules_mutex);
    // Without a name the rule is null, and rule_state_of then yields defaults with the new pid, so
    // the settings of the previous process are still replaced. The pointer is used only while
    // app_rules_mutex is held; the state outlives the lock because it holds plain values.
    const config::AppCompatRule* rule = name.empty() ? nullptr : host_->app_rules.find_rule(name);
    state = host::rule_state_of(pid, rule);
    log::debug(kLogTarget,
               "Compat rule for process={}: matched={} caret_use_top={} first_show_mode={} initial_mode={} "
               "initial_punct={} auto_pair={} smart_method={} caret_offset=({},{})",
               name, rule != nullptr, state.caret_use_top, host::first_show_mode_name(state.first_show_mode),
               host::language_name(host::initial_mode_of(rule)), host::language_name(host::initial_punct_of(rule)),
               host::auto_pair_name(state.auto_pair), host::smart_method_name(state.smart_method),
               state.caret_offset_x, state.caret_offset_y);
  }
  {
    std::lock_guard lock(host_->rule_mutex);
    host_->rule = state;
  }
  if (!name.empty()) {
    std::lock_guard lock(host_->pid_names_mutex);
    host_->pid_names[pid] = name;
  }
}

// Gathers all facts first, each under its own mutex, and enters the input section only when none
// of them is held. With force set, width and punctuation also return to their configured defaults,
// unless the last state is to be remembered.
void Coordinator::apply_initial_state_for_process(uint64_t token, bool force) {
  const std::string name = cached_process_name(token);
  const auto cfg = config_snapshot();
  const auto& defaults = cfg->config.input.default_;
  host::InitialModeFacts facts;
  uint8_t punct = host::kFollowGlobal;
  if (!name.empty()) {
    std::lock_guard lock(host_->app_rules_mutex);
    const config::AppCompatRule* rule = host_->app_rules.find_rule(name);
    facts.rule_mode = host::initial_mode_of(rule);
    punct = host::initial_punct_of(rule);
  }
  // The mode remembered for an application counts only when the state scope is "app"; otherwise it
  // stays unset and the persisted or default mode decides.
  if (!name.empty() && equals_ignoring_ascii_case(defaults.state_scope, "app")) {
    std::lock_guard lock(host_->app_state_mutex);
    if (auto it = host_->app_state.find(name); it != host_->app_state.end()) facts.remembered = it->second;
  }
  {
    std::lock_guard lock(persisted_mutex_);
    facts.persisted_chinese = persisted_modes_[0];
  }
  facts.remember_last_state = defaults.remember_last_state;
  facts.default_chinese = defaults.chinese_mode;
  const bool chinese = host::initial_chinese_mode(facts);

  KeyTurn section = off_road();
  lock_input(section);
  InputState& s = input_;
  if (force && !defaults.remember_last_state) {
    s.full_width = defaults.full_width;
    s.chinese_punct = defaults.chinese_punct;
  }
  // Punctuation follows the mode only when the mode really changes, so a punctuation setting
  // chosen by hand survives a focus that keeps the mode.
  if (chinese != s.chinese_mode) {
    s.chinese_mode = chinese;
    if (cfg->config.input.punct.follow_mode) s.chinese_punct = chinese;
  }
  // The rule's punctuation comes last so that it wins. If the mode goes from English to Chinese
  // with follow_mode on, punctuation becomes Chinese, but a rule value of 0 then sets it back to
  // English.
  if (punct != host::kFollowGlobal) s.chinese_punct = punct == 1;
}

// A loss is stale only when both tokens are known and differ: token 7 against active 9 is dropped,
// while token 0, or no active client, lets the event through. Without a push channel the active
// token reads as 0 and nothing is stale.
bool Coordinator::is_stale_focus_token(uint64_t token, std::string_view reason) {
  const uint64_t active = parts_.push ? parts_.push->active_token() : 0;
  if (token == 0 || active == 0 || token == active) return false;
  log::info(kLogTarget, "{}: 丢弃陈旧失焦 token={} active={}（旧宿主迟到的失焦，不动激活态与 UI）", reason, token, active);
  return true;
}

// Needs the input section held; both callers enter it first and clear their focus flags in the
// same section, so no key sees the new flags with the old composition.
void Coordinator::drop_input_locked(InputState& s) {
  // Held partial selections go with the composition: they must not be committed into the next
  // application.
  reset_normal_state(s);
  // The menu is not dropped with the input: menu_close_on_focus_change closed it already, or
  // kept it open inside its guard period, and then its keys must still reach it.
  seams_.modes->reset_exclusive_modes(s);
}

// The UI and learning half of a drop. Both callers run it after they have left the input section
// in which drop_input_locked cleared the state.
void Coordinator::after_input_dropped(std::string_view reason) {
  resources_->hook_composing.store(false);
  hover_.store(-1);
  ui().hide_candidates();
  reset_transient_ui_state();
  hide_popup_ui();
  seams_.learning->auto_phrase_terminate(reason);
}

void Coordinator::show_focus_mode_tip() {
  const auto cfg = config_snapshot();
  const auto [text, caret] = mode_indicator_now(*cfg);
  show_mode_indicator(text, caret, *cfg);
}

// The steps depend on their order: the name is cached before the rule is looked up, the old rule
// is read before it is replaced, and the initial state is settled before the client is told its
// status.
bridge::FocusGainedResult Coordinator::handle_focus_gained(const bridge::FocusGainedEvent& event) {
  const uint64_t token = event.token;
  const uint32_t pid = pid_of(token);
  log::debug(kLogTarget, "handle_focus_gained: token={} scope={}", token, event.scope);
  host_->focus_seen.store(true);
  menu_close_on_focus_change("focus_gained");
  // Stored ahead of apply_compat_rule, which looks in this cache first and asks the platform only
  // if it finds no name.
  if (!event.process_text.empty() && pid != 0) {
    std::lock_guard lock(host_->pid_names_mutex);
    host_->pid_names[pid] = event.process_text;
  }
  uint32_t old_pid = 0;
  bool old_rule = false, new_rule = false;
  {
    std::lock_guard lock(host_->rule_mutex);
    // Must be read before apply_compat_rule overwrites the rule; the check for a changed process
    // below compares against these values.
    old_pid = host_->rule.pid;
    old_rule = host_->rule.has_initial_state_rule;
  }
  apply_compat_rule(token);
  {
    std::lock_guard lock(host_->rule_mutex);
    new_rule = host_->rule.has_initial_state_rule;
  }
  update_caret(host::record_of(event), "handle_focus_gained");
  {
    std::lock_guard lock(host_->authoritative_mutex);
    // Cleared after update_caret, so that neither an earlier focus nor the caret of this event
    // leaves an authoritative position behind. Together with caret_verified this makes the
    // first-show gate wait again.
    host_->authoritative = {};
  }
  host_->caret_verified.store(false);
  {
    KeyTurn section = off_road();
    lock_input(section);
    input_.ime_active = true;
    input_.has_edit_ctx = true;
  }
  last_commit_utf16_len_.store(1);
  if (token != 0) {
    {
      std::lock_guard lock(pairs_mutex_);
      // Open pairs belong to one client and are dropped when another takes the focus. An owner of
      // 0 names no client, so such a stack is kept.
      if (pairs_->owner != 0 && pairs_->owner != token) {
        log::debug(kLogTarget, "配对状态归属不符（owner={} → {}），清栈", pairs_->owner, token);
        pairs_->clear();
      }
    }
    if (parts_.push) parts_.push->set_active_token(token);
  }
  const auto cfg = config_snapshot();
  const bool app_scope = equals_ignoring_ascii_case(cfg->config.input.default_.state_scope, "app");
  // Within one process the current mode is kept. On a change of process, old_rule counts as well
  // as new_rule: after leaving an application whose rule forced English, one without a rule must
  // get its own initial mode rather than inherit English. If neither has such a rule and the scope
  // is not "app", the mode carries over.
  if (pid != old_pid && pid != 0 && (old_rule || new_rule || app_scope)) apply_initial_state_for_process(token, false);

  // A focus without a token names no client; 0 would reach every client instead.
  if (token != 0) push_activation_status(token);
  start_fullscreen_probe();
  show_status_if_always();

  const auto& status = cfg->config.ui.status;
  if (status.enabled && status.show_on_focus) {
    bool show = true;
    if (token != 0) {
      std::lock_guard lock(host_->focus_tip_mutex);
      if (host_->focus_tip_token == token) {
        log::debug(kLogTarget, "focus_tip → 跳过: 同一宿主内换 docMgr（token={}）", token);
        show = false;
      } else {
        // Recorded before the remaining checks, so a tip that they suppress or postpone is not
        // tried again when the same client merely changes its document. A Thread focus loss sets
        // the token back to 0 and so allows the next tip.
        host_->focus_tip_token = token;
      }
    }
    if (show && equals_ignoring_ascii_case(status.display_mode, "always")) show = false;  // shown above already
    // A tip at a fixed position needs no caret. Any other waits until the caret comes from a TSF
    // source, and focus_tip_pending notes that it is owed.
    if (show && !equals_ignoring_ascii_case(status.position_mode, "fixed")) {
      uint32_t source = 0;
      {
        KeyTurn section = off_road();
        lock_input(section);
        source = input_.caret.source;
      }
      if (host::is_tsf_source(source)) {
        host_->focus_tip_pending.store(false);
      } else {
        log::debug(kLogTarget, "focus_tip → 挂起: 坐标来源 {} 非 TSF 域，等待权威坐标", host::caret_source_name(source));
        host_->focus_tip_pending.store(true);
        show = false;
      }
    }
    if (show) show_focus_mode_tip();
  }
  record_focus_window(pid, event.input_disabled, event.scope);
  return {};
}

void Coordinator::record_focus_window(uint32_t pid, bool disabled, uint64_t scope) {
  // The first match wins: disabled input gives 1 whatever the scope holds, then bit 63 gives 3 and
  // bit 31 gives 2. A scope with both bits is therefore 3.
  const uint8_t kind = disabled ? 1 : (scope & kScopeBit63) ? 3 : (scope & kScopeBit31) ? 2 : 0;
  const std::string name = cached_process_name(uint64_t{pid} << 32);
  // Either scope bit is enough, even where disabled input made the kind 1, but only while
  // suppression is on. The flag is computed anew for each record, so focus on a field with neither
  // bit clears it.
  password_field_english_.store((scope & (kScopeBit31 | kScopeBit63)) != 0 && password_suppress_.load());
  {
    std::lock_guard lock(host_->focus_window_mutex);
    host_->focus_window = {name, scope, pid, disabled, kind};
  }
  seams_.menu->refresh_diag_hud();
}

// Unlike handle_focus_gained, this applies the initial state without asking whether the process
// changed, and with force. The active token is set first, and the status is built last so that the
// reply carries the new mode and flags.
std::optional<StatusUpdateData> Coordinator::handle_focus_process(uint64_t token) {
  host_->focus_seen.store(true);
  if (token != 0) {
    if (parts_.push) parts_.push->set_active_token(token);
    apply_compat_rule(token);
  }
  // Token 0 is accepted here: it has no cached name, so neither a rule nor a remembered mode
  // applies and the persisted or default mode decides.
  apply_initial_state_for_process(token, true);
  {
    KeyTurn section = off_road();
    lock_input(section);
    input_.ime_active = true;
    input_.has_edit_ctx = true;
  }
  StatusUpdateData status = build_status_update();
  if (token != 0) push_activation_status(token);
  start_fullscreen_probe();
  show_status_if_always();
  return status;
}

void Coordinator::handle_focus_lost(uint64_t token, uint8_t reason) {
  log::debug(kLogTarget, "handle_focus_lost: token={} reason={}", token, focus_lost_reason_name(reason));
  // This and the menu step run even for a stale token; everything after the check is reserved for
  // the client that is really active.
  resources_->hook_composing.store(false);
  menu_close_on_focus_change("focus_lost");
  if (is_stale_focus_token(token, "handle_focus_lost")) return;
  host_->focus_seen.store(true);
  bool drop = true;
  {
    KeyTurn section = off_road();
    lock_input(section);
    InputState& s = input_;
    // The reason decides which flags fall and whether the typed input survives. Only CtxLost keeps
    // the composition; only Thread also marks the input method inactive.
    switch (reason) {
      case 1:  // DocChanged: the flags stay
        break;
      case 2:  // CtxLost: the composition stays
        s.has_edit_ctx = false;
        drop = false;
        break;
      case 3:  // NoEditCtx
        s.has_edit_ctx = false;
        break;
      default: {  // Thread
        s.ime_active = false;
        {
          // Taken inside the input section here, while handle_focus_gained releases this mutex
          // before it enters its section. Keep it that way: the opposite nesting there could
          // deadlock with this one.
          std::lock_guard tip(host_->focus_tip_mutex);
          host_->focus_tip_token = 0;
        }
        s.has_edit_ctx = false;
        break;
      }
    }
    if (drop) drop_input_locked(s);
  }
  // With the composition kept, its auto pairs, commit length and candidate window must stay as
  // well, so the cleanup below is skipped.
  if (!drop) {
    start_fullscreen_probe();
    return;
  }
  clear_auto_pairs();
  last_commit_utf16_len_.store(1);
  password_field_english_.store(false);
  start_fullscreen_probe();
  after_input_dropped("focus_lost");
}

// Clears both activity flags and drops the input like a Thread focus loss, under the same
// stale-token check, since a late message from the old client must not switch off the new one.
void Coordinator::handle_ime_deactivated(uint64_t token) {
  log::debug(kLogTarget, "handle_ime_deactivated: token={}", token);
  menu_close_on_focus_change("ime_deactivated");
  if (is_stale_focus_token(token, "handle_ime_deactivated")) return;
  host_->focus_seen.store(true);
  {
    KeyTurn section = off_road();
    lock_input(section);
    input_.ime_active = false;
    input_.has_edit_ctx = false;
    drop_input_locked(input_);
  }
  start_fullscreen_probe();
  after_input_dropped("ime_deactivated");
}

// Bit 0 is the mode and is applied on every call; 0x10 asks for the input to be dropped. So 0x11
// means Chinese with the composition cleared, 0x01 Chinese with it kept, and 0x10 English with it
// cleared.
void Coordinator::set_context_flags(uint32_t flags) {
  const bool chinese = (flags & 1) != 0;
  std::array<bool, 3> modes{};
  {
    KeyTurn section = off_road();
    lock_input(section);
    InputState& s = input_;
    s.chinese_mode = chinese;
    if (flags & 0x10) {
      s.composition.clear();
      s.candidates.clear();
      seams_.modes->reset_exclusive_modes(s);
    }
    // Copied inside the section so that the three values belong together; saving them happens
    // after the section has been left.
    modes = {s.chinese_mode, s.full_width, s.chinese_punct};
  }
  save_app_state(chinese);
  persist_modes_coalesced(modes);
}

// Does nothing while a host render target is active, so neither the exclusive modes nor the
// candidate window are touched then.
void Coordinator::reset_input_state() {
  if (parts_.host_render && parts_.host_render->active_host_render_target()) return;
  {
    KeyTurn section = off_road();
    lock_input(section);
    seams_.modes->reset_exclusive_modes(input_);
    input_.menu_open = false;
  }
  clear_auto_pairs();
  hide_candidates_now();
}

void Coordinator::on_client_connected(uint32_t pid) {
  if (pid == 0) return;
  const platform::WindowId fg = host_->desktop->foreground_window();
  // Only the process that owns the foreground window may refresh the rule; a client connecting
  // from the background would otherwise overwrite the settings of the focused application.
  if (host_->desktop->window_process_id(fg) != pid) return;
  std::string name = cached_process_name(uint64_t{pid} << 32);
  if (name.empty()) name = process_name_of_pid(pid);
  if (name.empty()) return;
  host::AppRuleState found;
  {
    std::lock_guard lock(host_->app_rules_mutex);
    found = host::rule_state_of(pid, host_->app_rules.find_rule(name));
  }
  log::debug(kLogTarget,
             "Connected-pid compat refresh for process={} (pid={}): caret_use_top={} first_show_mode={} auto_pair={} "
             "smart_method={} caret_offset=({},{})",
             name, pid, found.caret_use_top, host::first_show_mode_name(found.first_show_mode),
             host::auto_pair_name(found.auto_pair), host::smart_method_name(found.smart_method), found.caret_offset_x,
             found.caret_offset_y);
  {
    std::lock_guard lock(host_->rule_mutex);
    // has_initial_state_rule stays along with the pid, so the next handle_focus_gained still reads
    // the old process's values and recognises the change. A process without a rule gets the
    // defaults here.
    host::AppRuleState& r = host_->rule;
    // The pid stays: the next focus message of that process still applies the whole rule.
    r.caret_use_top = found.caret_use_top;
    r.first_show_mode = found.first_show_mode;
    r.auto_pair = found.auto_pair;
    r.smart_method = found.smart_method;
    r.caret_offset_x = found.caret_offset_x;
    r.caret_offset_y = found.caret_offset_y;
  }
  std::lock_guard lock(host_->pid_names_mutex);
  host_->pid_names[pid] = name;
}

// Answers with the mode a client should start in. For a process other than the one whose rule is
// applied it first adjusts the shared input state, but it leaves host_->rule alone, so the focus
// event that follows still counts as a change of process.
bridge::FocusState Coordinator::focus_initial_state(uint64_t token) {
  const uint32_t pid = pid_of(token);
  uint32_t rule_pid = 0;
  {
    std::lock_guard lock(host_->rule_mutex);
    rule_pid = host_->rule.pid;
  }
  const std::string name = cached_process_name(token);
  if (pid != 0 && pid != rule_pid && !name.empty()) {
    const auto cfg = config_snapshot();
    uint8_t m = host::kFollowGlobal, p = host::kFollowGlobal;
    {
      std::lock_guard lock(host_->app_rules_mutex);
      const config::AppCompatRule* rule = host_->app_rules.find_rule(name);
      m = host::initial_mode_of(rule);
      p = host::initial_punct_of(rule);
    }
    // A remembered mode is used only where the rule leaves the mode open, and is turned into the
    // rule's 0 or 1 so that one test below serves both. If neither gives a value, the current mode
    // stays; persisted and default modes play no part here.
    if (m == host::kFollowGlobal && equals_ignoring_ascii_case(cfg->config.input.default_.state_scope, "app")) {
      std::lock_guard lock(host_->app_state_mutex);
      if (auto it = host_->app_state.find(name); it != host_->app_state.end()) m = it->second ? 1 : 0;
    }
    KeyTurn section = off_road();
    lock_input(section);
    InputState& s = input_;
    // With m at 0 and Chinese active, false differs from true and the mode turns English; with m
    // at 1 nothing changes, and punctuation is not made to follow.
    if (m != host::kFollowGlobal && (m == 1) != s.chinese_mode) {
      s.chinese_mode = m == 1;
      if (cfg->config.input.punct.follow_mode) s.chinese_punct = s.chinese_mode;
    }
    if (p != host::kFollowGlobal) s.chinese_punct = p == 1;
    return {s.chinese_mode, s.full_width};
  }
  KeyTurn section = off_road();
  lock_input(section);
  return {input_.chinese_mode, input_.full_width};
}

void Coordinator::set_input_scope(uint32_t pid, bool disabled, uint8_t, uint64_t scope) {
  record_focus_window(pid, disabled, scope);
}

// Names come from the cache alone, so a process not seen before appears with an empty name. The
// record is completed locally and moved in under the lock, which is released before the display is
// refreshed.
void Coordinator::update_host_diag(const bridge::HostDiagRecord& record) {
  host::WindowProcesses w;
  w.record = record;
  w.name_a = cached_process_name(uint64_t{record.pid_a} << 32);
  w.name_b = cached_process_name(uint64_t{record.pid_b} << 32);
  w.caret_path = std::string(caret_path_name(record.diag_b1));
  w.valid = true;
  {
    std::lock_guard lock(host_->window_processes_mutex);
    host_->window_processes = std::move(w);
  }
  seams_.menu->refresh_diag_hud();
}

void Coordinator::set_host_diag_text(std::string_view first, std::string_view second, std::string_view third) {
  std::lock_guard lock(host_texts_mutex_);
  // All three texts are replaced under one lock, so a reader holding it never sees a mix of old
  // and new.
  host_context_texts_ = {std::string(first), std::string(second), std::string(third)};
}

}  // namespace kavelune::coordinator
