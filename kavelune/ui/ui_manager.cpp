#include "kavelune/ui/ui_manager.h"

#include <thread>

#include "kavelune/base/log.h"
#include "kavelune/bridge/host_render.h"
#include "kavelune/config/startup_stage.h"
#include "kavelune/ui/host_render_handoff.h"

namespace kavelune::ui {

namespace {

constexpr std::string_view kLogTarget = "kavelune_ui::manager";

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

std::string hex(uint32_t v) { return fmt::format("{:x}", v); }

}  // namespace

UiManager::UiManager(platform::WindowSystem& ws, Receiver<UiCommand> commands, Sender<UiEvent> events,
                     UiThreadOptions options)
    : ws_(ws), commands_(std::move(commands)), events_(std::move(events)), options_(std::move(options)) {}

UiManager::~UiManager() { leave(); }

Result<std::unique_ptr<UiManager>> UiManager::create(platform::WindowSystem& ws, Receiver<UiCommand> commands,
                                                     Sender<UiEvent> events, UiThreadOptions options) {
  if (!options.stage) options.stage = [](std::string_view s) { config::write_startup_stage(s); };
  if (!options.make_text_engine) options.make_text_engine = [](float size) { return draw::TextEngine::create(size); };
  std::unique_ptr<UiManager> m(new UiManager(ws, std::move(commands), std::move(events), std::move(options)));
  m->options_.stage("ui-thread-begin");
  // Here the scale has no floor of 1: the candidate engine starts from the raw reading.
  const float scale = ws.screen_dpi() / 96.0f;
  auto engine = m->options_.make_text_engine(24.0f * scale);
  Result<std::unique_ptr<CandidateWindow>> candidate =
      engine ? CandidateWindow::create(ws, std::move(*engine), m->events_, m->options_.stage)
             : Result<std::unique_ptr<CandidateWindow>>(fail(engine.error()));
  if (!candidate) {
    log::error(kLogTarget, "Failed to create candidate window: {}", candidate.error().message);
    m->options_.stage(fmt::format("ui-candidate-window-FAILED: {}", candidate.error().message));
    m->left_ = true;  // ends without the exit stage line
    return fail(candidate.error());
  }
  m->candidate_ = std::move(*candidate);
  // The row tooltip, status tip, toast, popup menu and toolbar windows are not part of this
  // service yet: their slots stay empty and the commands addressed to them do nothing.
  log::info(kLogTarget, "Candidate window created");
  m->options_.stage("ui-candidate-window-ok");
  m->options_.stage("ui-thread-loop");
  return m;
}

bool UiManager::run_pass(bool& idle) {
  idle = false;
  if (left_) return false;
  // Message queue: window handlers run here; registered hot keys are looked up by id.
  ws_.pump_messages([this](int32_t id) {
    for (const GlobalHotkey& h : hotkeys_) {
      if (h.id != id) continue;
      log::debug(kLogTarget, "UI: global hotkey triggered: {}", h.action);
      send(event::GlobalHotkeyPressed{h.action});
      return;
    }
  });
  if (ws_.take_colour_set_changed()) {
    log::debug(kLogTarget, "UI: 系统明暗设置变更 → 通知协调器");
    send(event::SystemThemeChanged{});
  }
  candidate_->input().poll_hover();

  // Receive without blocking; a newer UpdateCandidates replaces one still queued right before it.
  while (true) {
    auto command = commands_->try_recv();
    if (!command) {
      if (commands_->disconnected()) disconnected_ = true;
      break;
    }
    if (std::holds_alternative<command::UpdateCandidates>(*command) && !queue_.empty() &&
        std::holds_alternative<command::UpdateCandidates>(queue_.back())) {
      queue_.back() = std::move(*command);
    } else {
      queue_.push_back(std::move(*command));
    }
  }
  if (queue_.empty()) {
    if (disconnected_) {
      log::info(kLogTarget, "UI: Channel disconnected, shutting down");
      return false;
    }
    idle = true;
    return true;
  }
  std::vector<UiCommand> batch = std::move(queue_);
  queue_.clear();
  bool leave_loop = false;
  for (UiCommand& c : batch) {
    execute(c, leave_loop);
    if (leave_loop) return false;  // what is queued behind Shutdown is dropped unexecuted
  }
  if (options_.after_commands) options_.after_commands(ws_, *candidate_);
  if (disconnected_) {
    log::info(kLogTarget, "UI: Channel disconnected, shutting down");
    return false;
  }
  return true;
}

void UiManager::wait_idle(std::chrono::milliseconds timeout) {
  if (left_ || !commands_) return;
  bool disconnected = false;
  if (auto command = commands_->recv_for(timeout, &disconnected)) queue_.push_back(std::move(*command));
  if (disconnected) disconnected_ = true;
}

void UiManager::present_candidates() {
  if (host_render_ && try_host_render(*host_render_, *candidate_)) return;
  candidate_->present();
}

void UiManager::register_hotkeys(std::vector<GlobalHotkey> hotkeys) {
  for (const GlobalHotkey& h : hotkeys_) ws_.unregister_hotkey(h.id);
  hotkeys_ = std::move(hotkeys);
  for (const GlobalHotkey& h : hotkeys_) {
    if (auto ok = ws_.register_hotkey(h.id, h.modifiers, h.vk)) {
      log::debug(kLogTarget, "UI: registered global hotkey {} (mods=0x{} vk=0x{})", h.action, hex(h.modifiers), hex(h.vk));
    } else {
      log::warn(kLogTarget, "UI: register global hotkey {} failed: {}", h.action, ok.error().message);
    }
  }
}

void UiManager::execute(UiCommand& command, bool& leave_loop) {
  CandidateWindow& cw = *candidate_;
  CandidateSettings& s = cw.settings();
  std::visit(
      Overload{
          [&](command::UpdateCandidates& c) {
            const auto& v = c.view;
            log::debug(kLogTarget, "UI: UpdateCandidates ({} items, selected={}, hover={}, page={}/{}, pos={},{})",
                       v.rows.size(), v.selected, v.hover, v.page, v.page_count, v.caret_x, v.caret_y);
            cw.store(std::move(c.view));
            present_candidates();
          },
          [&](command::HideCandidates&) {
            log::debug(kLogTarget, "UI: HideCandidates");
            if (host_render_) {
              host_render_->hide_frame_for_kind(kHostFrameCandidate);
              host_render_->hide_frame_for_kind(kHostFrameTooltip);
            }
            cw.hide();
          },
          [&](command::ShowToast& c) {
            log::debug(kLogTarget, "UI: ShowToast '{}' ({},{})", c.text, toast_position_name(c.position),
                       toast_kind_name(c.kind));
          },
          [&](command::ShowStatusTip& c) { log::debug(kLogTarget, "UI: ShowStatusTip '{}' at ({},{})", c.text, c.x, c.y); },
          [&](command::HideStatusTip&) {
            if (host_render_) host_render_->hide_frame_for_kind(kHostFrameStatus);
          },
          [&](command::SetTheme& c) {
            cw.set_theme(std::move(c.theme));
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
            if (auto ok = cw.load_radical_font(c.font_file, c.family); !ok) {
              log::warn(kLogTarget, "候选窗字根字体加载失败: {}", ok.error().message);
            }
          },
          [&](command::ShowMenu& c) {
            log::debug(kLogTarget, "UI: ShowMenu ({} items) at ({},{}) {}", c.items.size(), c.x, c.y,
                       static_cast<int>(c.placement));
          },
          [&](command::ReportCandidatePosition&) {
            if (!cw.shown()) return;
            const auto rect = ws_.window_rect(cw.window_id()).value_or(platform::ScreenRect{});
            const Margins& m = cw.interaction().margins;
            send(event::CandidateWindowMoved{rect.left + m.left, rect.top + m.top});
          },
          [&](command::OpenPath& c) { ws_.shell_open(c.path, {}); },
          [&](command::LaunchProgram& c) { ws_.shell_open(c.file, c.parameters); },
          [&](command::SetTooltipHold&) {},  // no row tooltip window yet
          [&](command::RegisterGlobalHotkeys& c) { register_hotkeys(std::move(c.hotkeys)); },
          [&](command::Shutdown&) {
            log::info(kLogTarget, "UI: Shutdown");
            if (host_render_) {
              for (uint32_t kind : {kHostFrameCandidate, kHostFrameTooltip, kHostFrameStatus}) {
                host_render_->hide_frame_for_kind(kind);
              }
            }
            cw.hide();
            leave_loop = true;
          },
          [&](command::SetHostRender& c) {
            log::debug(kLogTarget, "UI: SetHostRender");
            host_render_ = std::move(c.registry);
          },
          // The windows these address are not part of this service: nothing to do.
          [&](auto&) {},
      },
      command);
}

void UiManager::leave() {
  if (left_) return;
  left_ = true;
  options_.stage("ui-thread-EXIT");
  queue_.clear();
  host_render_.reset();
  hotkeys_.clear();  // the hot keys themselves stay registered until the thread ends
  candidate_.reset();
  events_.reset();
  commands_.reset();
}

void run_ui_thread(Receiver<UiCommand> commands, Sender<UiEvent> events, UiThreadOptions options) {
  std::unique_ptr<platform::WindowSystem> ws =
      options.make_window_system ? options.make_window_system() : platform::make_window_system();
  auto manager = UiManager::create(*ws, std::move(commands), std::move(events), std::move(options));
  if (!manager) return;
  bool idle = false;
  while ((*manager)->run_pass(idle)) {
    if (idle) (*manager)->wait_idle(std::chrono::milliseconds(8));
  }
  (*manager)->leave();
  manager->reset();
}

}  // namespace kavelune::ui
