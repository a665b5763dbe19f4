// apps/service/ui_link.h: the service's side of the UI thread: the two channels, the thread
// named "ui-manager", the UI-event thread that hands window events to the core, and the first
// commands of the start-up (candidate-window settings, theme, host rendering).
#pragma once

#include <memory>
#include <optional>

#include "apps/service/core.h"
#include "kavelune/base/channel.h"
#include "kavelune/base/result.h"
#include "kavelune/bridge/host_render.h"
#include "kavelune/config/config.h"
#include "kavelune/ui/ui_command.h"
#include "kavelune/view/ui_event.h"

namespace kavelune::service {

struct UiLink {
  std::optional<Sender<ui::UiCommand>> commands;   // none while the UI thread does not run
  std::optional<Receiver<view::UiEvent>> events;      // until the UI-event thread takes it
};

// Starts the UI thread. Natively, with KAVELUNE_UI_SNAPSHOT_DIR set, the offscreen candidate
// window, status tip, toolbar and popup menu are written there ("candidate.png",
// "status_tip.png", ...) whenever they show a new frame.
Result<void> start_ui_thread(UiLink& link);
// Drains the window events into the core's handler on a thread of its own (the core's UI-event
// loop, which also resolves the theme again when the system's light or dark setting changes).
void start_ui_event_thread(UiLink& link, const Core& core);
void send_candidate_window_settings(const UiLink& link, const config::Config& config);
void send_host_render(const UiLink& link, std::shared_ptr<bridge::HostRenderRegistry> registry);

}  // namespace kavelune::service
