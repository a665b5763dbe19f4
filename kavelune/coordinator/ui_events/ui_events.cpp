#include "kavelune/coordinator/ui_events/ui_events.h"

#include <array>
#include <string_view>

#include "kavelune/base/log.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/menu/menu_feature.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/coordinator/resources/themes.h"

namespace kavelune::coordinator::ui_events {

namespace {


template <class... F>
struct Overload : F... {
  using F::operator()...;
};

constexpr std::array<std::string_view, 5> kToolbarCommands{"toggle_mode", "switch_engine", "toggle_punct",
                                                           "toggle_width", "toggle_s2t"};

int32_t row_of(uint64_t index) { return index > INT32_MAX ? -1 : static_cast<int32_t>(index); }

void show_menu(Coordinator& core, std::vector<MenuItem> items, int32_t x, int32_t y) {
  CoreAccess::mark_menu_open(core);
  CoreAccess::ui(core).show_menu(MenuRequest{std::move(items), x, y, x, y, 0});
}

}  // namespace

std::array<uint8_t, 16> encode_menu_command(const host::MenuAction& action) {
  std::array<uint8_t, 16> out{};
  out[0] = action.action_id;
  out[1] = action.sub_index;
  out[2] = action.value ? 1 : 0;
  const uint64_t v = action.value.value_or(0);
  for (int i = 0; i < 8; ++i) out[3 + i] = static_cast<uint8_t>(v >> (8 * i));
  return out;
}

std::optional<host::MenuAction> decode_menu_command(const std::array<uint8_t, 16>& bytes) {
  if (bytes[0] > static_cast<uint8_t>(menu::Action::CopyText) || bytes[2] > 1) return std::nullopt;
  host::MenuAction action{bytes[0], bytes[1], std::nullopt};
  if (bytes[2]) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{bytes[3 + i]} << (8 * i);
    action.value = v;
  }
  return action;
}

void handle_ui_event(Coordinator& core, const view::UiEvent& event) {
  menu::MenuFeature* feature = menu::feature_of(core);
  UiSink& ui = CoreAccess::ui(core);
  std::visit(
      Overload{
          [&](const view::event::CandidateClick& e) { (void)CoreAccess::mouse_select(core, row_of(e.index)); },
          [&](const view::event::CandidatePage& e) { CoreAccess::page_candidates_from_ui(core, e.delta < 0 ? -1 : 1); },
          [&](const view::event::CandidateHover& e) { CoreAccess::hover_candidate(core, e.index); },
          [&](const view::event::ToolbarClicked& e) {
            if (e.button < kToolbarCommands.size()) {
              // Each command tells the toolbar where it changes the modes.
              (void)core.handle_menu_command(kToolbarCommands[e.button]);
            } else if (e.button == 5 && feature) {
              feature->open_settings(std::nullopt, {});
            }
          },
          [&](const view::event::ToolbarMoved& e) {
            if (feature) feature->toolbar_moved(e.x, e.y);
          },
          [&](const view::event::CandidateOp& e) {
            if (e.candidate <= UINT32_MAX)
              CoreAccess::seams(core).menu->candidate_op(e.op, static_cast<uint32_t>(e.candidate));
          },
          [&](const view::event::CandidateContextMenu& e) {
            if (!feature) return;
            auto menu = feature->candidate_context_menu(e.index);
            if (!menu) return;
            feature->set_context_target(menu->index, std::move(menu->text));
            show_menu(core, std::move(menu->items), e.x, e.y);
          },
          [&](const view::event::ContextMenuRequested& e) {
            if (feature) feature->set_context_target(0, {});
            show_menu(core, CoreAccess::seams(core).menu->build_menu_model(), e.x, e.y);
          },
          [&](const view::event::MenuPicked& e) {
            if (auto action = decode_menu_command(e.command)) CoreAccess::seams(core).menu->run_menu_action(*action);
          },
          [&](const view::event::MenuDismissed&) {
            CoreAccess::with_input(core, [&](InputState& s) { CoreAccess::close_menu_if_open(core, s); });
            ui.set_tooltip_menu_hold(false);
            ui.set_status_tip_menu_hold(false);
          },
          [&](const view::event::GlobalHotkeyPressed& e) {
            log::info(kLogTarget, "Global hotkey: {}", e.action);
            (void)resources::run_hotkey_action(core, e.action);
          },
          [&](const view::event::StatusTipMoved& e) { CoreAccess::persist_window_position(core, false, e.x, e.y); },
          [&](const view::event::CandidateWindowMoved& e) {
            CoreAccess::persist_window_position(core, true, e.x, e.y);
          },
          [&](const view::event::StatusTipContextMenu& e) {
            if (!feature) return;
            ui.set_status_tip_menu_hold(true);
            show_menu(core, feature->status_tip_menu(), e.x, e.y);
          },
          [&](const view::event::TooltipContextMenu& e) {
            if (!feature) return;
            ui.set_tooltip_menu_hold(true);
            show_menu(core, feature->tooltip_menu(), e.x, e.y);
          },
          [&](const view::event::DiagHudContextMenu& e) {
            if (feature) show_menu(core, feature->diag_hud_menu(), e.x, e.y);
          },
          [&](const view::event::SystemThemeChanged&) {
            CoreResources& res = core.resources();
            {
              std::lock_guard lock(res.appearance_mutex);
              if (res.appearance != 0) return;
            }
            const std::string name = resources::selected_theme_name(core);
            const bool dark = resources::system_prefers_dark();
            log::info(kLogTarget, "系统明暗切换 → 重解析主题 {} (dark={})", name, dark);
            resources::apply_theme(core, name, dark);
          },
          [&](const view::event::CandidateWindowFlipped& e) { CoreAccess::list_flipped(core).store(e.flipped); },
          [&](const view::event::CandidatePageFits& e) { CoreAccess::fit_page(core, e.rows); },
      },
      event);
}

void run_ui_event_loop(std::shared_ptr<Coordinator> core, Receiver<view::UiEvent> events) {
  while (auto event = events.recv()) handle_ui_event(*core, *event);
  log::info(kLogTarget, "UI event channel closed");
}

}  // namespace kavelune::coordinator::ui_events
