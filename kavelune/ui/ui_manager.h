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
#include "kavelune/ui/draw/text_engine.h"
#include "kavelune/ui/layered_window.h"
#include "kavelune/ui/ui_command.h"
#include "kavelune/ui/ui_event.h"

namespace kavelune::ui {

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
};

class UiManager {
 public:
  // Creates the windows; fails only when the candidate window cannot be made.
  static Result<std::unique_ptr<UiManager>> create(platform::WindowSystem& ws, Receiver<UiCommand> commands,
                                                   Sender<UiEvent> events, UiThreadOptions options);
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
  const std::vector<GlobalHotkey>& hotkeys() const { return hotkeys_; }
  bool has_host_render() const { return host_render_ != nullptr; }

 private:
  UiManager(platform::WindowSystem& ws, Receiver<UiCommand> commands, Sender<UiEvent> events, UiThreadOptions options);
  void execute(UiCommand& command, bool& leave_loop);
  void present_candidates();
  void register_hotkeys(std::vector<GlobalHotkey> hotkeys);
  void send(UiEvent event) { events_->send(std::move(event)); }

  platform::WindowSystem& ws_;
  std::optional<Receiver<UiCommand>> commands_;
  std::optional<Sender<UiEvent>> events_;
  UiThreadOptions options_;
  std::unique_ptr<CandidateWindow> candidate_;
  std::vector<UiCommand> queue_;
  bool disconnected_ = false;
  bool left_ = false;
  std::vector<GlobalHotkey> hotkeys_;
  std::shared_ptr<bridge::HostRenderRegistry> host_render_;
};

// The thread body: creates the windows, runs the loop until the channel disconnects or Shutdown,
// then destroys everything. Returns early when the candidate window cannot be created.
void run_ui_thread(Receiver<UiCommand> commands, Sender<UiEvent> events, UiThreadOptions options = {});

}  // namespace kavelune::ui
