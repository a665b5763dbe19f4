/*
 * Runs the UI thread: run_ui_thread builds the window system and the manager, then repeats
 * run_pass, with wait_idle in between when there was nothing to do, until a pass returns false. A
 * pass polls the windows' timers, pumps platform messages, drains the command channel into queue_
 * and executes the batch; events travel back through events_. Only the candidate window is
 * required. The others stay null when their creation fails, so each use tests for that. leave()
 * takes everything down once.
 */
#include "kavelune/ui/ui_manager.h"

#include <thread>

#include "kavelune/base/log.h"
#include "kavelune/bridge/host_render.h"
#include "kavelune/config/startup_stage.h"
#include "kavelune/ui/host_render_handoff.h"

namespace kavelune::ui {

namespace {

constexpr std::string_view kLogTargetUiManager = "kavelune_ui::manager";

// Lets std::visit choose among lambdas by command type, with a generic lambda as the fallback.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

std::string hex(uint32_t v) { return fmt::format("{:x}", v); }

}  // namespace

// Only stores its arguments; the windows are made in create(), which can report a failure.
UiManager::UiManager(platform::WindowSystem& ws, Receiver<UiCommand> commands, Sender<view::UiEvent> events,
                     UiThreadOptions options)
    : ws_(ws), commands_(std::move(commands)), events_(std::move(events)), options_(std::move(options)) {}

// Does nothing more if leave() has already run.
UiManager::~UiManager() { leave(); }

Result<std::unique_ptr<UiManager>> UiManager::create(platform::WindowSystem& ws, Receiver<UiCommand> commands,
                                                     Sender<view::UiEvent> events, UiThreadOptions options) {
  // Defaults are filled in before options moves into the manager; from then on the callbacks are
  // reached through m->options_.
  if (!options.stage) options.stage = [](std::string_view s) { config::write_startup_stage(s); };
  if (!options.make_text_engine) options.make_text_engine = [](float size) { return draw::TextEngine::create(size); };
  std::unique_ptr<UiManager> m(new UiManager(ws, std::move(commands), std::move(events), std::move(options)));
  m->options_.stage("ui-thread-begin");
  // Here the scale has no floor of 1: the candidate engine starts from the raw reading.
  const float scale = ws.screen_dpi() / 96.0f;
  // Font sizes are for 96 dpi: at 144 dpi the scale is 1.5 and this engine gets 36.
  auto engine = m->options_.make_text_engine(24.0f * scale);
  // Folds a failed engine into the same Result as a failed window, so one branch below handles
  // both.
  Result<std::unique_ptr<CandidateWindow>> candidate =
      engine ? CandidateWindow::create(ws, std::move(*engine), m->events_, m->options_.stage)
             : Result<std::unique_ptr<CandidateWindow>>(fail(engine.error()));
  if (!candidate) {
    log::error(kLogTargetUiManager, "Failed to create candidate window: {}", candidate.error().message);
    m->options_.stage(fmt::format("ui-candidate-window-FAILED: {}", candidate.error().message));
    m->left_ = true;  // ends without the exit stage line
    return fail(candidate.error());
  }
  m->candidate_ = std::move(*candidate);
  m->create_optional_windows();
  m->options_.stage("ui-thread-loop");
  return m;
}

// Gives each window a text engine of its own. A failure leaves that pointer null and the next
// window is still tried; for the tooltip nothing is logged.
void UiManager::create_optional_windows() {
  const float raw = ws_.screen_dpi() / 96.0f;
  // Readings below 96 dpi count as 1, so 72 dpi gives 1.0 and not 0.75; 144 dpi gives 1.5.
  const float scale = raw < 1 ? 1.0f : raw;
  // The tooltip belongs to the candidate window; without it the candidate window goes on alone.
  if (auto engine = options_.make_text_engine(13.0f * scale)) {
    if (auto tip = RowTooltip::create(ws_, std::move(*engine), events_, options_.stage, scale)) tooltip_ = std::move(*tip);
  }
  log::info(kLogTargetUiManager, "Candidate window created");
  options_.stage("ui-candidate-window-ok");

  auto engine_or = [&](float size) { return options_.make_text_engine(size); };
  // An engine declared in the condition stays in scope through the else branches, which is why the
  // next one can move it.
  if (auto engine = engine_or(18.0f * scale); !engine) {
    log::error(kLogTargetUiManager, "Failed to create status tip: {}", engine.error().message);
  } else if (auto tip = StatusTip::create(ws_, std::move(*engine), events_, options_.stage, scale); !tip) {
    log::error(kLogTargetUiManager, "Failed to create status tip: {}", tip.error().message);
  } else {
    status_tip_ = std::move(*tip);
  }
  // The toast takes its scale from the monitor at the origin and not from screen_dpi; with no
  // monitor found, 0 is passed on.
  const auto primary = ws_.monitor_near({0, 0});
  const float toast_scale = platform::scale_for_dpi(primary ? primary->dpi : 0);
  if (auto engine = engine_or(15.0f * toast_scale); !engine) {
    log::error(kLogTargetUiManager, "Failed to create toast: {}", engine.error().message);
  } else if (auto toast = Toast::create(ws_, std::move(*engine), options_.stage, toast_scale); !toast) {
    log::error(kLogTargetUiManager, "Failed to create toast: {}", toast.error().message);
  } else {
    toast_ = std::move(*toast);
  }
  if (auto engine = engine_or(14.0f * scale); !engine) {
    log::error(kLogTargetUiManager, "Failed to create popup menu: {}", engine.error().message);
  } else if (auto menu = PopupMenu::create(ws_, std::move(*engine), events_, options_.stage, scale); !menu) {
    log::error(kLogTargetUiManager, "Failed to create popup menu: {}", menu.error().message);
  } else {
    menu_ = std::move(*menu);
  }
  if (auto engine = engine_or(15.0f * scale); !engine) {
    log::error(kLogTargetUiManager, "Failed to create toolbar: {}", engine.error().message);
  } else if (auto toolbar = Toolbar::create(ws_, std::move(*engine), events_, options_.stage, scale); !toolbar) {
    log::error(kLogTargetUiManager, "Failed to create toolbar: {}", toolbar.error().message);
  } else {
    toolbar_ = std::move(*toolbar);
  }
}

// One turn of the loop. False ends the loop; idle is set only when no command was waiting and the
// channel is still connected, which tells the caller it may block.
bool UiManager::run_pass(bool& idle) {
  idle = false;
  if (left_) return false;
  // Stays good for the polls below: SetHostRender can replace host_render_ only in the batch,
  // after the last use of this pointer.
  bridge::HostRenderRegistry* host = host_render_.get();
  if (status_tip_) status_tip_->poll_hide(host);
  if (toast_) toast_->poll();
  if (toolbar_) toolbar_->poll_show_hide();
  // Message queue: window handlers run here; registered hot keys are looked up by id.
  ws_.pump_messages([this](int32_t id) {
    // An id without an entry, such as one still in the message queue after its hot key was
    // replaced, sends nothing.
    for (const GlobalHotkey& h : hotkeys_) {
      if (h.id != id) continue;
      log::debug(kLogTargetUiManager, "UI: global hotkey triggered: {}", h.action);
      send(view::event::GlobalHotkeyPressed{h.action});
      return;
    }
  });
  if (ws_.take_colour_set_changed()) {
    log::debug(kLogTargetUiManager, "UI: 系统明暗设置变更 → 通知协调器");
    send(view::event::SystemThemeChanged{});
  }
  // Hover is polled after the pump, so pointer messages delivered in this pass already count.
  candidate_->input().poll_hover();
  if (toolbar_) toolbar_->poll_hover_and_fade();
  if (menu_) menu_->poll();
  if (status_tip_) status_tip_->poll_show(host);

  // Receive without blocking; a newer UpdateCandidates replaces one still queued right before it.
  while (true) {
    auto command = commands_->try_recv();
    if (!command) {
      // Only noted here: commands received before the disconnect are still executed before the
      // pass returns false.
      if (commands_->disconnected()) disconnected_ = true;
      break;
    }
    // Only direct neighbours merge: update A, update B becomes B, but update, hide, update stays
    // three commands, since merging across the hide would change their order. The neighbour may
    // also be a command that wait_idle put in the queue.
    if (std::holds_alternative<command::UpdateCandidates>(*command) && !queue_.empty() &&
        std::holds_alternative<command::UpdateCandidates>(queue_.back())) {
      queue_.back() = std::move(*command);
    } else {
      queue_.push_back(std::move(*command));
    }
  }
  if (queue_.empty()) {
    // The after_pass hook runs in passes without commands too, and before the disconnect check.
    if (options_.after_pass) options_.after_pass(ws_, *this);
    if (disconnected_) {
      log::info(kLogTargetUiManager, "UI: Channel disconnected, shutting down");
      return false;
    }
    idle = true;
    return true;
  }
  // The batch leaves queue_ before anything executes; clear() is needed because a moved-from
  // vector is not guaranteed to be empty.
  std::vector<UiCommand> batch = std::move(queue_);
  queue_.clear();
  bool leave_loop = false;
  for (UiCommand& c : batch) {
    execute(c, leave_loop);
    // Leaves at once, so neither hook runs after a Shutdown.
    if (leave_loop) return false;  // what is queued behind Shutdown is dropped unexecuted
  }
  if (options_.after_commands) options_.after_commands(ws_, *candidate_);
  if (options_.after_pass) options_.after_pass(ws_, *this);
  if (disconnected_) {
    log::info(kLogTargetUiManager, "UI: Channel disconnected, shutting down");
    return false;
  }
  return true;
}

// Blocks until a command arrives or the timeout ends. The command is not executed here but queued,
// so the next pass runs it ahead of whatever it then drains.
void UiManager::wait_idle(std::chrono::milliseconds timeout) {
  // After leave() the receiver is gone.
  if (left_ || !commands_) return;
  bool disconnected = false;
  if (auto command = commands_->recv_for(timeout, &disconnected)) queue_.push_back(std::move(*command));
  if (disconnected) disconnected_ = true;
}

// Shows the stored view. When the host takes the drawing over, the program's own window and
// tooltip are not presented here; otherwise the window is presented first, so that shown() and the
// tooltip's placement reflect the new view.
void UiManager::present_candidates() {
  if (host_render_ && try_host_render(*host_render_, *candidate_, tooltip_.get())) return;
  candidate_->present();
  if (!tooltip_) return;
  if (candidate_->shown()) {
    tooltip_->follow(*candidate_);
  } else {
    tooltip_->hide();
  }
}

// Shared by the ShowToast command and the capture commands. Without a toast window the request
// ends in the log.
void UiManager::show_toast(const command::ShowToast& c) {
  // A toast can hold what the user typed (an added word, a command's error): its length only.
  log::debug(kLogTargetUiManager, "UI: ShowToast (len={}, {},{})", c.text.size(), toast_position_name(c.position),
             toast_kind_name(c.kind));
  if (toast_) toast_->show(c);
}

void UiManager::register_hotkeys(std::vector<GlobalHotkey> hotkeys) {
  // The old keys are released before the new ones are registered, so a new list may reuse an id or
  // a key combination of the old one.
  for (const GlobalHotkey& h : hotkeys_) ws_.unregister_hotkey(h.id);
  hotkeys_ = std::move(hotkeys);
  for (const GlobalHotkey& h : hotkeys_) {
    if (auto ok = ws_.register_hotkey(h.id, h.modifiers, h.vk)) {
      log::debug(kLogTargetUiManager, "UI: registered global hotkey {} (mods=0x{} vk=0x{})", h.action, hex(h.modifiers), hex(h.vk));
    } else {
      // A failed entry stays in hotkeys_ and does not stop the others; the next replacement
      // unregisters its id along with the rest.
      log::warn(kLogTargetUiManager, "UI: register global hotkey {} failed: {}", h.action, ok.error().message);
    }
  }
}

// Carries out one command. It is taken by mutable reference so that handlers can move its contents
// out, which leaves it spent afterwards. Only Shutdown sets leave_loop.
void UiManager::execute(UiCommand& command, bool& leave_loop) {
  CandidateWindow& cw = *candidate_;
  // Handlers that just assign to s change the stored settings and present nothing themselves.
  CandidateSettings& s = cw.settings();
  std::visit(
      Overload{
          [&](command::UpdateCandidates& c) {
            const auto& v = c.view;
            log::debug(kLogTargetUiManager, "UI: UpdateCandidates ({} items, selected={}, hover={}, page={}/{}, pos={},{})",
                       v.rows.size(), v.selected, v.hover, v.page, v.page_count, v.caret_x, v.caret_y);
            // v refers to c.view, so it must not be read after this move; the log line comes first
            // for that reason.
            cw.store(std::move(c.view));
            present_candidates();
          },
          [&](command::HideCandidates&) {
            log::debug(kLogTargetUiManager, "UI: HideCandidates");
            // Both the host's frames and the program's own windows are hidden, as either may hold
            // the last picture.
            if (host_render_) {
              host_render_->hide_frame_for_kind(kHostFrameCandidate);
              host_render_->hide_frame_for_kind(kHostFrameTooltip);
            }
            cw.hide();
            if (tooltip_) tooltip_->hide();
            // Closed under the coordinator's feet: it hears of it, so its keys stop going to
            // a menu that is gone.
            if (menu_) menu_->dismiss();
          },
          [&](command::ShowToast& c) { show_toast(c); },
          [&](command::ShowStatusTip& c) {
            log::debug(kLogTargetUiManager, "UI: ShowStatusTip '{}' at ({},{})", c.text, c.x, c.y);
            if (status_tip_) status_tip_->request(std::move(c));
          },
          [&](command::HideStatusTip&) {
            // Sent when popups must close (focus loss, deactivation): a menu still open goes too,
            // and the coordinator hears of it so that its keys stop going there.
            if (menu_) menu_->dismiss();
            // The tip deals with the host's frame itself, hence the registry argument; without a
            // tip that frame is hidden directly.
            if (status_tip_) {
              status_tip_->hide(host_render_.get());
            } else if (host_render_) {
              host_render_->hide_frame_for_kind(kHostFrameStatus);
            }
          },
          [&](command::UpdateDiagHud& c) {
            // Made on the first update, so the window costs nothing until it is wanted. On failure
            // diag_ stays null and the next update tries again.
            if (!diag_) {
              const float raw = ws_.screen_dpi() / 96.0f;
              const float scale = raw < 1 ? 1.0f : raw;
              auto engine = options_.make_text_engine(14.0f * scale);
              Result<std::unique_ptr<DiagHud>> made =
                  engine ? DiagHud::create(ws_, std::move(*engine), events_, options_.stage, scale)
                         : Result<std::unique_ptr<DiagHud>>(fail(engine.error()));
              if (!made) {
                log::error(kLogTargetUiManager, "Failed to create input diag HUD: {}", made.error().message);
                return;
              }
              diag_ = std::move(*made);
            }
            std::optional<platform::ScreenRect> toolbar;
            // The toolbar's rectangle is passed only while the toolbar is on screen; otherwise the
            // HUD is told there is none.
            if (toolbar_ && ws_.is_visible(toolbar_->window_id())) toolbar = ws_.window_rect(toolbar_->window_id());
            diag_->update(std::move(c.snapshot), toolbar);
          },
          [&](command::HideDiagHud&) {
            if (diag_) diag_->hide();
          },
          [&](command::CopyDiagHudText&) {
            if (diag_) diag_->copy_text();
          },
          [&](command::UpdateToolbar& c) {
            // Without a toolbar the command is only logged, and the toolbar commands below do the
            // same.
            if (toolbar_) {
              toolbar_->update(std::move(c.state));
            } else {
              log::debug(kLogTargetUiManager, "UI: UpdateToolbar {}", toolbar_state_text(c.state));
            }
          },
          [&](command::HideToolbar&) {
            if (toolbar_) {
              toolbar_->hide_command();
            } else {
              log::debug(kLogTargetUiManager, "UI: HideToolbar");
            }
          },
          [&](command::SetToolbarPos& c) {
            if (toolbar_) {
              toolbar_->set_position(c.x, c.y);
            } else {
              log::debug(kLogTargetUiManager, "UI: SetToolbarPos ({},{})", c.x, c.y);
            }
          },
          [&](command::SetToolbarCorner& c) {
            if (toolbar_) {
              toolbar_->set_corner(c.x, c.y);
            } else {
              log::debug(kLogTargetUiManager, "UI: SetToolbarCorner work=({},{})", c.x, c.y);
            }
          },
          [&](command::SetToolbarAutoHide& c) {
            if (toolbar_) {
              toolbar_->set_auto_hide(c.enabled, c.delay_ms);
            } else {
              log::debug(kLogTargetUiManager, "UI: SetToolbarAutoHide enabled={} delay={}ms", c.enabled, c.delay_ms);
            }
          },
          [&](command::SetToolbarVertical& c) {
            if (toolbar_) {
              toolbar_->set_vertical(c.vertical);
            } else {
              log::debug(kLogTargetUiManager, "UI: SetToolbarVertical {}", c.vertical);
            }
          },
          [&](command::SetTheme& c) {
            log::debug(kLogTargetUiManager, "UI: SetTheme (dark={})", c.dark);
            // Copied and not moved, because c.theme is still needed for the candidate window at
            // the end.
            theme_ = c.theme;
            if (theme_) {
              if (toolbar_) toolbar_->apply_theme(*theme_);
              if (menu_) menu_->apply_theme(theme_);
              if (status_tip_) status_tip_->apply_theme(theme_);
              if (toast_) toast_->apply_theme(theme_);
              if (tooltip_) tooltip_->apply_theme(theme_);
            }
            // Also runs for a null theme, unlike the calls above.
            cw.set_theme(std::move(c.theme));
            // A hidden window is not brought up by a theme change.
            if (cw.shown()) present_candidates();
          },
          [&](command::SetVerticalLayout& c) { s.vertical = c.vertical; },
          [&](command::SetPreeditInline& c) { s.preedit_inline = c.inline_preedit; },
          [&](command::SetFontSize& c) { s.font_size_override = c.size > 0 ? c.size : 0; },
          [&](command::SetFontFamily& c) { cw.set_font_family(c.family); },
          [&](command::SetMinSize& c) {
            s.min_width_chars_horizontal = c.min_width_chars_horizontal;
            s.min_width_chars_vertical = c.min_width_chars_vertical;
            s.min_rows = c.min_rows;
          },
          [&](command::SetHoverDelay& c) { cw.interaction().set_hover_delay(c.ms); },
          [&](command::SetFlipWhenAbove& c) { s.flip_when_above = c.value; },
          [&](command::SetSwapPreeditWhenAbove& c) { s.swap_preedit_when_above = c.value; },
          [&](command::SetPagerInPreedit& c) { s.pager_in_preedit = c.value; },
          [&](command::SetPagerBarDisplay& c) { s.pager_bar_display = std::move(c.value); },
          [&](command::SetPageNumberDisplay& c) { s.page_number_display = std::move(c.value); },
          [&](command::SetRadicalFont& c) {
            // The font is loaded separately for the candidate window and the tooltip; a failure in
            // the first is logged and the second is still tried.
            if (auto ok = cw.load_radical_font(c.font_file, c.family); !ok) {
              log::warn(kLogTargetUiManager, "候选窗字根字体加载失败: {}", ok.error().message);
            }
            if (!tooltip_) return;
            if (auto ok = tooltip_->load_radical_font(c.font_file, c.family); !ok) {
              log::warn(kLogTargetUiManager, "加载拆字字根字体失败 ({}): {}", c.font_file, ok.error().message);
            }
          },
          [&](command::ShowMenu& c) {
            log::debug(kLogTargetUiManager, "UI: ShowMenu ({} items) at ({},{}) {}", c.items.size(), c.x, c.y,
                       menu_placement_name(c.placement));
            if (menu_) menu_->show(std::move(c));
          },
          [&](command::MenuKey& c) {
            if (menu_ && menu_->is_open()) menu_->key(c.vk);
          },
          [&](command::CloseMenu&) {
            if (menu_) menu_->close();
          },
          [&](command::CopyToClipboard& c) { copy_text_to_clipboard(c.text); },
          [&](command::CaptureAllWindows& c) { capture(c); },
          [&](command::CopyCandidateImage& c) { capture(c); },
          [&](command::CaptureStatusTip& c) { capture(c); },
          [&](command::CopyTooltipText& c) { capture(c); },
          [&](command::CaptureTooltip& c) { capture(c); },
          [&](command::SetStatusTipHold& c) {
            if (status_tip_) status_tip_->set_hold(c.hold);
          },
          [&](command::ReportStatusTipPosition&) {
            if (status_tip_) status_tip_->report_position();
          },
          [&](command::ReportCandidatePosition&) {
            if (!cw.shown()) return;
            // If the window system gives no rectangle, an empty one stands in and the event
            // reports only the margins.
            const auto rect = ws_.window_rect(cw.window_id()).value_or(platform::ScreenRect{});
            const Margins& m = cw.interaction().margins;
            // The margins are added because the window is larger than its content: a window at 100
            // with a left margin of 8 is reported at 108.
            send(view::event::CandidateWindowMoved{rect.left + m.left, rect.top + m.top});
          },
          [&](command::OpenPath& c) { ws_.shell_open(c.path, {}); },
          [&](command::LaunchProgram& c) { ws_.shell_open(c.file, c.parameters); },
          [&](command::SetTooltipHold& c) {
            if (tooltip_) tooltip_->set_hold(c.hold);
          },
          [&](command::RegisterGlobalHotkeys& c) { register_hotkeys(std::move(c.hotkeys)); },
          [&](command::Shutdown&) {
            log::info(kLogTargetUiManager, "UI: Shutdown");
            if (host_render_) {
              // The host's frames lie outside this program's windows, so destroying those would
              // not remove them.
              for (uint32_t kind : {kHostFrameCandidate, kHostFrameTooltip, kHostFrameStatus}) {
                host_render_->hide_frame_for_kind(kind);
              }
            }
            cw.hide();
            if (tooltip_) tooltip_->hide();
            // Only the tip's own window needs hiding, as the host's status frame went in the loop
            // above. The menu and the HUD are left to leave(), which destroys them.
            if (status_tip_) status_tip_->tip().window().hide();
            if (toast_) toast_->hide();
            if (toolbar_) toolbar_->hide_now();
            leave_loop = true;
          },
          [&](command::SetHostRender& c) {
            log::debug(kLogTargetUiManager, "UI: SetHostRender");
            // From now on present_candidates tries this registry first; null switches that off.
            host_render_ = std::move(c.registry);
          },
          // The unassigned numbers.
          [&](auto&) {},
      },
      command);
}

void UiManager::leave() {
  if (left_) return;
  // Set first, so the destructor's call after an explicit leave() returns at once.
  left_ = true;
  options_.stage("ui-thread-EXIT");
  queue_.clear();
  host_render_.reset();
  hotkeys_.clear();  // the hot keys themselves stay registered until the thread ends
  // The windows go while the window system is still alive, the tooltip before the candidate window
  // it belongs to, and the channel ends last.
  toolbar_.reset();
  menu_.reset();
  toast_.reset();
  diag_.reset();
  status_tip_.reset();
  tooltip_.reset();
  candidate_.reset();
  events_.reset();
  commands_.reset();
}

// The body of the UI thread. It returns after a Shutdown, when the command channel disconnects, or
// at once if the candidate window cannot be made.
void run_ui_thread(Receiver<UiCommand> commands, Sender<view::UiEvent> events, UiThreadOptions options) {
  std::unique_ptr<platform::WindowSystem> ws =
      options.make_window_system ? options.make_window_system() : platform::make_window_system();
  // The manager keeps a reference to *ws, so ws is declared before it and must outlive it. options
  // is moved only here, after make_window_system has been used.
  auto manager = UiManager::create(*ws, std::move(commands), std::move(events), std::move(options));
  if (!manager) return;
  bool idle = false;
  while ((*manager)->run_pass(idle)) {
    // The timers are polled and not signalled, so this wait bounds how late a show, hide or fade
    // step can be: about 8 ms when idle. A command ends the wait early.
    if (idle) (*manager)->wait_idle(std::chrono::milliseconds(8));
  }
  (*manager)->leave();
  // Destroys the manager explicitly before ws goes out of scope.
  manager->reset();
}

}  // namespace kavelune::ui
