// The events of the service's own windows as the core handles them.
#include "kavelune/coordinator/ui_events/ui_events.h"

#include <gtest/gtest.h>

#include "kavelune/config/config_load.h"
#include "kavelune/config/runtime_state.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/menu/menu_testing.h"

namespace kavelune::coordinator::ui_events {
namespace {

using menu::testing::config_for;
namespace ev = view::event;

TEST(MenuCommandBytes, RoundTripAndRefuseWhatNoItemCarries) {
  for (const host::MenuAction& a : {host::MenuAction{1, 3, uint64_t{300}}, host::MenuAction{41, 2, std::nullopt},
                                    host::MenuAction{0, 0, std::nullopt}}) {
    EXPECT_EQ(decode_menu_command(encode_menu_command(a)), a);
  }
  std::array<uint8_t, 16> bad{};
  bad[0] = 44;  // a submenu is never picked
  EXPECT_FALSE(decode_menu_command(bad));
}

TEST(UiEvents, ClicksMenusAndPicks) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  Coordinator& core = b->core();
  b->type("gg");
  const std::string first = core.input_snapshot().candidates.at(0).text;
  handle_ui_event(core, ev::CandidateContextMenu{5, 6, 40});  // past the list: nothing
  EXPECT_TRUE(b->ui().events_of("menu ").empty());
  handle_ui_event(core, ev::CandidateContextMenu{5, 6, 0});
  ASSERT_TRUE(b->ui().menu());
  EXPECT_EQ(b->ui().menu()->items.front().label, "置顶");
  EXPECT_TRUE(core.input_snapshot().menu_open);
  handle_ui_event(core, ev::MenuPicked{encode_menu_command({42, 0, std::nullopt})});
  EXPECT_EQ(b->ui().events_of("clipboard ").back(), "clipboard " + first);
  EXPECT_FALSE(core.input_snapshot().menu_open);

  handle_ui_event(core, ev::ContextMenuRequested{1, 2, 3, 4, view::MenuPlacement::Below});
  EXPECT_EQ(b->ui().menu()->items.size(), 19u);
  handle_ui_event(core, ev::MenuDismissed{});
  EXPECT_EQ(b->ui().events_of("status_hold 0").size() + b->ui().events_of("tooltip_hold 0").size() >= 2, true);

  handle_ui_event(core, ev::StatusTipContextMenu{1, 1});
  EXPECT_EQ(b->ui().menu()->items.size(), 5u);
  handle_ui_event(core, ev::DiagHudContextMenu{1, 1});
  EXPECT_EQ(b->ui().menu()->items.back().label, "关闭诊断 HUD");

  handle_ui_event(core, ev::CandidateClick{0});
  EXPECT_EQ(core.snapshot_commit_history().front(), first);
  handle_ui_event(core, ev::ToolbarClicked{3});  // width
  EXPECT_TRUE(core.input_snapshot().full_width);
  handle_ui_event(core, ev::CandidateWindowFlipped{true});
  EXPECT_TRUE(CoreAccess::list_flipped(core).load());
}

// The window's room bounds the page: the highlighted candidate stays highlighted on the page that
// now holds it, paging counts the smaller pages, and lifting the bound waits for the next page.
TEST(UiEvents, APageTakesNoMoreRowsThanTheWindowHasRoomFor) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  Coordinator& core = b->core();
  b->type("g");
  const InputState before = core.input_snapshot();
  ASSERT_GE(before.candidates.size(), 12u) << "the fixture needs two full pages";
  const size_t per_page = core.config_snapshot()->config.ui.candidate.per_page;
  ASSERT_EQ(b->ui().last_view()->rows.size(), per_page);
  CoreAccess::with_input(core, [](InputState& s) { s.highlight = 4; });

  handle_ui_event(core, ev::CandidatePageFits{3});
  auto view = b->ui().last_view();
  ASSERT_TRUE(view);
  ASSERT_EQ(view->rows.size(), 3u);
  EXPECT_EQ(view->page, 2u) << "the fifth candidate is the second of the second page of three";
  EXPECT_EQ(view->selected, 1u);
  EXPECT_EQ(view->rows[1].text, before.candidates[4].text);
  EXPECT_EQ(view->page_count, (before.candidates.size() + 2) / 3);

  b->ui().clear();
  handle_ui_event(core, ev::CandidatePageFits{3});
  EXPECT_FALSE(b->ui().last_view()) << "the same bound again changes nothing";
  handle_ui_event(core, ev::CandidatePageFits{0});
  EXPECT_FALSE(b->ui().last_view()) << "the window that asked is going away: nothing is shown again";
  b->type("g");
  EXPECT_EQ(b->ui().last_view()->rows.size(), std::min(per_page, core.input_snapshot().candidates.size()));
}

TEST(UiEvents, WindowPositionsAndTheSystemThemeSwitch) {
  config::Config c = config_for("wubi86");
  c.ui.status.position_mode = "fixed";
  MENU_OR_SKIP(b, c);
  Coordinator& core = b->core();
  handle_ui_event(core, ev::StatusTipMoved{0, 0});
  EXPECT_EQ(core.config_snapshot()->config.ui.status.custom_y, 1);  // a stored (0, 0) means none
  handle_ui_event(core, ev::CandidateWindowMoved{50, 60});  // follows the caret: nothing saved
  EXPECT_EQ(core.config_snapshot()->config.ui.candidate.custom_x, 0);

  handle_ui_event(core, ev::ToolbarMoved{100, 100});
  handle_ui_event(core, ev::ToolbarMoved{2500, 100});
  EXPECT_EQ(config::RuntimeState::load(b->local_dir()).toolbar_positions.size(), 2u);

  {
    CoreResources& res = core.resources();
    std::lock_guard lock(res.appearance_mutex);
    res.appearance = 1;
  }
  b->ui().clear();
  handle_ui_event(core, ev::SystemThemeChanged{});
  EXPECT_TRUE(b->ui().events_of("theme").empty());
  {
    CoreResources& res = core.resources();
    std::lock_guard lock(res.appearance_mutex);
    res.appearance = 0;
  }
  handle_ui_event(core, ev::SystemThemeChanged{});
  EXPECT_EQ(b->ui().events_of("theme").size(), 1u);
}

TEST(UiEvents, TheLoopEndsWithTheChannel) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  auto [tx, rx] = make_channel<view::UiEvent>();
  tx.send(ev::ToolbarClicked{3});
  { auto gone = std::move(tx); }
  std::shared_ptr<Coordinator> core(&b->core(), [](Coordinator*) {});
  run_ui_event_loop(core, std::move(rx));
  EXPECT_TRUE(b->core().input_snapshot().full_width);
}

}  // namespace
}  // namespace kavelune::coordinator::ui_events
