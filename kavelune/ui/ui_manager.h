// kavelune/ui/ui_manager.h: the UI thread. It owns every window of the service and is driven
// only by UiCommands; the windows answer with UiEvents. There is no blocking wait: each pass
// polls the window deadlines and the message queue, then the command channel, and sleeps 8 ms
// when it found no command.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kavelune/base/channel.h"
#include "kavelune/platform/window_system.h"
#include "kavelune/ui/candidate_window.h"
#include "kavelune/ui/diag_hud.h"
#include "kavelune/ui/popup_menu.h"
#include "kavelune/ui/row_tooltip.h"
#include "kavelune/ui/status_tip.h"
#include "kavelune/ui/toast.h"
#include "kavelune/ui/toolbar.h"
#include "kavelune/ui/draw/text_engine.h"
#include "kavelune/ui/layered_window.h"
#include "kavelune/ui/ui_command.h"

namespace kavelune::ui {

class UiManager;

struct UiThreadOptions {
  // The platform's window system by default.
  std::function<std::unique_ptr<platform::WindowSystem>()> make_window_system;
  // The platform's text engine by default; tests give the fake one.
  std::function<Result<draw::TextEngine>(float size)> make_text_engine;
  // config::write_startup_stage by default.
  StageWriter stage;
  // Called after every pass that executed commands, on the UI thread (the native service writes
  // the candidate window's picture there when asked to).
  std::function<void(platform::WindowSystem&, const CandidateWindow&)> after_commands;
  // Called after every pass, on the UI thread (the native service writes the windows' pictures
  // there when asked to).
  std::function<void(platform::WindowSystem&, UiManager&)> after_pass;
};

class UiManager {
 public:
  // Creates the windows; fails only when the candidate window cannot be made.
  static Result<std::unique_ptr<UiManager>> create(platform::WindowSystem& ws, Receiver<UiCommand> commands,
                                                   Sender<view::UiEvent> events, UiThreadOptions options);
  ~UiManager();

  // One pass of the loop. `idle` is set when the pass found no command (the caller sleeps).
  // False when the loop ends (disconnected or Shutdown).
  bool run_pass(bool& idle);
  // The idle wait between passes: returns after `timeout`, or as soon as a command arrives (it
  // is kept for the next pass), so a key's frame does not wait out the idle time.
  void wait_idle(std::chrono::milliseconds timeout);
  // What leaving the loop does: the stage line, queued commands dropped, the windows destroyed.
  void leave();

  CandidateWindow& candidate_window() { return *candidate_; }
  // The optional windows; null when they could not be created (the diagnostics window until
  // its first snapshot).
  RowTooltip* tooltip() { return tooltip_.get(); }
  StatusTip* status_tip() { return status_tip_.get(); }
  Toast* toast() { return toast_.get(); }
  PopupMenu* popup_menu() { return menu_.get(); }
  Toolbar* toolbar() { return toolbar_.get(); }
  DiagHud* diag_hud() { return diag_.get(); }
  const std::vector<GlobalHotkey>& hotkeys() const { return hotkeys_; }
  bool has_host_render() const { return host_render_ != nullptr; }

 private:
  UiManager(platform::WindowSystem& ws, Receiver<UiCommand> commands, Sender<view::UiEvent> events, UiThreadOptions options);
  void execute(UiCommand& command, bool& leave_loop);
  void present_candidates();
  void create_optional_windows();
  void capture(const UiCommand& command);
  void show_toast(const command::ShowToast& toast);
  void register_hotkeys(std::vector<GlobalHotkey> hotkeys);
  void send(view::UiEvent event) { events_->send(std::move(event)); }

  platform::WindowSystem& ws_;
  std::optional<Receiver<UiCommand>> commands_;
  std::optional<Sender<view::UiEvent>> events_;
  UiThreadOptions options_;
  std::unique_ptr<CandidateWindow> candidate_;
  std::unique_ptr<RowTooltip> tooltip_;
  std::unique_ptr<StatusTip> status_tip_;
  std::unique_ptr<Toast> toast_;
  std::unique_ptr<PopupMenu> menu_;
  std::unique_ptr<Toolbar> toolbar_;
  std::unique_ptr<DiagHud> diag_;
  std::shared_ptr<const theme::ResolvedTheme> theme_;
  std::vector<UiCommand> queue_;
  bool disconnected_ = false;
  bool left_ = false;
  std::vector<GlobalHotkey> hotkeys_;
  std::shared_ptr<bridge::HostRenderRegistry> host_render_;
};

// The thread body: creates the windows, runs the loop until the channel disconnects or Shutdown,
// then destroys everything. Returns early when the candidate window cannot be created.
void run_ui_thread(Receiver<UiCommand> commands, Sender<view::UiEvent> events, UiThreadOptions options = {});

}  // namespace kavelune::ui
