#include "kavelune/ui/ui_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/bridge/bridge_testing.h"
#include "kavelune/bridge/host_render.h"
#include "kavelune/bridge/transport_testing.h"
#include "kavelune/platform/offscreen_window_system.h"
#include "kavelune/platform/shared_memory.h"
#include "kavelune/ui/draw/fake_text.h"
#include "kavelune/ui/ui_testing.h"

namespace kavelune::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

CandidateView view_with(std::vector<std::string> texts, uint32_t page = 1, uint32_t count = 1) {
  CandidateView v;
  v.preedit = "nihao";
  v.preedit_caret = 5;
  for (auto& t : texts) v.rows.push_back({.text = std::move(t)});
  v.page = page;
  v.page_count = count;
  v.caret_x = 200;
  v.caret_y = 300;
  return v;
}

// A manager over the offscreen window system with the fake text engine; the stage lines it
// writes and the events it sends are kept.
struct FixtureUiManagerTest : testing::UiFixture {
  const platform::OffscreenWindowSystem::Window& candidate() {
    return *ws.window(manager->candidate_window().window_id());
  }
};

TEST(UiManager, StageLinesAndTheLifeOfTheLoop) {
  FixtureUiManagerTest f;
  f.send(command::UpdateCandidates{view_with({"你好"})});
  EXPECT_TRUE(f.pass());
  f.send(command::UpdateCandidates{view_with({"再见"})});
  f.send(command::Shutdown{});
  f.send(command::UpdateCandidates{view_with({"不会执行"})});
  EXPECT_FALSE(f.pass());
  EXPECT_FALSE(f.candidate().visible) << "Shutdown hides the window";
  EXPECT_EQ(f.manager->candidate_window().view().rows[0].text, "再见") << "what came after Shutdown never ran";
  const platform::WindowId id = f.manager->candidate_window().window_id();
  f.manager->leave();
  EXPECT_EQ(f.ws.window(id), nullptr) << "leaving destroys the windows";
  // The candidate window with its tooltip, then the other windows in their order.
  ASSERT_EQ(f.stages.size(), 11u);
  EXPECT_EQ(f.stages[0], "ui-thread-begin");
  EXPECT_THAT(f.stages[1], StartsWith("win-create KaveluneInputCandidate hwnd=0x"));
  EXPECT_THAT(f.stages[2], StartsWith("win-create KaveluneInputTooltip "));
  EXPECT_EQ(f.stages[3], "ui-candidate-window-ok");
  EXPECT_THAT(f.stages[4], StartsWith("win-create KaveluneInputStatusTip "));
  EXPECT_THAT(f.stages[5], StartsWith("win-create KaveluneInputToast "));
  EXPECT_THAT(f.stages[6], StartsWith("win-create KaveluneInputPopupMenu "));
  EXPECT_THAT(f.stages[7], StartsWith("win-create KaveluneInputToolbar "));
  EXPECT_EQ(f.stages[8], "ui-thread-loop");
  EXPECT_THAT(f.stages[9], StartsWith("win-show KaveluneInputCandidate req=(200,302) "));
  EXPECT_THAT(f.stages[9], HasSubstr(" visible=true"));
  EXPECT_EQ(f.stages[10], "ui-thread-EXIT");
}

// A window that changes size shows its new frame at its new size and place at once: shown in
// two steps, the first left a frame on screen clipped to the old size or past the edge.
TEST(UiManager, EveryWindowChangesFrameSizeAndPlaceInOneStep) {
  FixtureUiManagerTest f;
  for (const auto& texts : {std::vector<std::string>{"你"}, {"你好", "拟好", "你号", "泥号", "你"}, {"好"}}) {
    CandidateView v = view_with(texts, 1, 2);
    v.caret_x = 1900;  // at the right edge: a wider frame also moves left
    f.send(command::UpdateCandidates{v});
    f.send(command::ShowToast{texts.front() + " 已复制", 5000, ToastKind::info, ToastPosition::bottom_right});
    f.send(command::ShowStatusTip{.text = texts.back() + "中文", .duration_ms = 5000, .x = 1900, .y = 300});
    f.send(command::UpdateToolbar{ToolbarState{.chinese_mode = texts.size() > 1, .icon_label = texts.front()}});
    f.send(command::ShowMenu{{MenuItem{.label = texts.back() + " 设置"}}, 1900, 300, 1900, 300});
    f.pass();
    f.after(400);
  }
  for (const std::string_view name :
       {kCandidateWindowClass, kToastClass, kStatusTipClass, kToolbarClass, kPopupMenuClass}) {
    const auto id = f.ws.find(name);
    ASSERT_TRUE(id) << name;
    EXPECT_GT(f.ws.window(*id)->presents, 1u) << name;
    EXPECT_EQ(f.ws.window(*id)->torn, 0u) << name << " was seen with a frame not its size";
  }
}

TEST(UiManager, NewerUpdateReplacesTheQueuedOneAndOrderIsKept) {
  FixtureUiManagerTest f;
  f.send(command::UpdateCandidates{view_with({"一"})});
  f.send(command::UpdateCandidates{view_with({"二"})});
  f.send(command::UpdateCandidates{view_with({"三"})});
  bool idle = true;
  EXPECT_TRUE(f.manager->run_pass(idle));
  EXPECT_FALSE(idle);
  EXPECT_EQ(f.candidate().presents, 1u) << "three queued updates paint once";
  EXPECT_EQ(f.manager->candidate_window().view().rows[0].text, "三");
  // Not coalesced across another command: update, hide, update paints twice and ends shown.
  f.send(command::UpdateCandidates{view_with({"四"})});
  f.send(command::HideCandidates{});
  f.send(command::UpdateCandidates{view_with({"五"})});
  EXPECT_TRUE(f.pass());
  EXPECT_EQ(f.candidate().presents, 3u);
  EXPECT_TRUE(f.candidate().visible);
  EXPECT_TRUE(f.manager->run_pass(idle));
  EXPECT_TRUE(idle) << "a pass without commands asks for the idle sleep";
}

TEST(UiManager, DisconnectRunsWhatIsQueuedThenEnds) {
  FixtureUiManagerTest f;
  f.send(command::UpdateCandidates{view_with({"你好"})});
  f.commands.reset();
  EXPECT_FALSE(f.pass());
  EXPECT_TRUE(f.candidate().visible);
  EXPECT_FALSE(f.pass());
}

TEST(UiManager, SettingsWaitForTheNextUpdate) {
  FixtureUiManagerTest f;
  f.send(command::UpdateCandidates{view_with({"你好", "拟好"})});
  f.pass();
  const auto horizontal = *f.ws.window_rect(f.manager->candidate_window().window_id());
  f.send(command::SetVerticalLayout{true});
  f.send(command::SetFontSize{-3});
  f.send(command::SetHoverDelay{-5});
  f.send(command::SetMinSize{2, 3, 4});
  f.pass();
  EXPECT_EQ(*f.ws.window_rect(f.manager->candidate_window().window_id()), horizontal);
  const CandidateSettings& s = f.manager->candidate_window().settings();
  EXPECT_TRUE(s.vertical);
  EXPECT_EQ(s.font_size_override, 0);
  EXPECT_EQ(f.manager->candidate_window().interaction().hover_delay_ms, 0u);
  EXPECT_EQ(s.min_rows, 4u);
  f.send(command::UpdateCandidates{view_with({"你好", "拟好"})});
  f.pass();
  EXPECT_GT(f.ws.window_rect(f.manager->candidate_window().window_id())->height(), horizontal.height());
}

TEST(UiManager, HotkeysThemeChangeAndPositionReports) {
  FixtureUiManagerTest f;
  bridge::testing::LogCapture log;
  f.ws.refuse_hotkey(2, 'B');
  f.send(command::RegisterGlobalHotkeys{{{"screenshot", 7, 2, 'A'}, {"taken", 8, 2, 'B'}}});
  f.send(command::ReportCandidatePosition{});  // hidden: nothing
  f.pass();
  EXPECT_TRUE(f.ws.hotkey_registered(7));
  EXPECT_FALSE(f.ws.hotkey_registered(8));
  EXPECT_THAT(log.texts("WARN"), ElementsAre(HasSubstr("UI: register global hotkey taken failed: ")));
  EXPECT_THAT(log.texts("DEBUG"), ::testing::Contains("UI: registered global hotkey screenshot (mods=0x2 vk=0x41)"));
  f.ws.inject_hotkey(7);
  f.ws.inject_hotkey(8);
  f.ws.announce_colour_set_change();
  f.pass();
  EXPECT_EQ(f.take(), (std::vector<view::UiEvent>{view::event::GlobalHotkeyPressed{"screenshot"}, view::event::SystemThemeChanged{}}));

  // A new list replaces the old one.
  f.send(command::RegisterGlobalHotkeys{{{"other", 9, 1, 'C'}}});
  f.send(command::UpdateCandidates{view_with({"你好"})});
  f.send(command::ReportCandidatePosition{});
  f.pass();
  EXPECT_FALSE(f.ws.hotkey_registered(7));
  EXPECT_TRUE(f.ws.hotkey_registered(9));
  EXPECT_EQ(f.take(), (std::vector<view::UiEvent>{view::event::CandidateWindowMoved{200, 302}}));
}

TEST(UiManager, OpenPathAndLaunchProgramGoToTheShell) {
  FixtureUiManagerTest f;
  f.send(command::OpenPath{"C:\\Users\\me\\data"});
  f.send(command::LaunchProgram{"settings.exe", ""});
  f.send(command::LaunchProgram{"settings.exe", "--page theme"});
  f.pass();
  using Request = std::pair<std::string, std::string>;
  EXPECT_EQ(f.ws.shell_requests(), (std::vector<Request>{{"C:\\Users\\me\\data", ""}, {"settings.exe", ""},
                                                         {"settings.exe", "--page theme"}}));
}

TEST(UiManager, HoverSettlesInTheLoop) {
  FixtureUiManagerTest f;
  f.send(command::UpdateCandidates{view_with({"你好", "拟好"})});
  f.pass();
  const HitRegion first = f.manager->candidate_window().interaction().regions.at(0);
  f.ws.inject(f.manager->candidate_window().window_id(),
              {.kind = platform::PointerKind::move, .x = int32_t(first.x + 2), .y = int32_t(first.y + 2)});
  f.pass();
  EXPECT_TRUE(f.take().empty());
  f.ws.advance(std::chrono::milliseconds(60));
  f.pass();
  EXPECT_EQ(f.take(), (std::vector<view::UiEvent>{view::event::CandidateHover{0}}));
}

// The host side of one whitelisted connection.
struct HostFixture : FixtureUiManagerTest {
  static constexpr uint32_t kPid = 4242;
  std::string suffix = bridge::testing::unique_suffix();
  std::shared_ptr<bridge::HostRenderRegistry> registry = std::make_shared<bridge::HostRenderRegistry>(
      suffix, std::vector<std::string>{"host.exe"},
      [](uint32_t) -> Result<std::string> { return std::string("C:\\apps\\host.exe"); });

  HostFixture() { send(command::SetHostRender{registry}); }
  void connect() {
    registry->mark_active_client(5, kPid);
    ASSERT_TRUE(registry->setup(5, kPid));
  }
  std::pair<bridge::SharedRenderHeader, std::vector<bridge::HitRecord>> read(uint32_t kind) {
    auto section = platform::open_shared_section(bridge::host_render_section_name(kind, suffix), bridge::kHostRenderSectionSize,
                                                 nullptr);
    EXPECT_TRUE(section);
    const auto header = bridge::decode_render_header(bridge::ByteView(section->data(), 64));
    std::vector<bridge::HitRecord> records;
    for (uint32_t i = 0; i < header.record_count && (header.flags & 1u); ++i) {
      int32_t f[5];
      std::memcpy(f, section->data() + header.records_offset + i * 20, 20);
      records.push_back({f[0], f[1], f[2], f[3], f[4]});
    }
    return {header, records};
  }
};

TEST(HostRenderHandoff, FramesGoToTheActiveConnection) {
  HostFixture f;
  f.send(command::UpdateCandidates{view_with({"你好"})});
  f.pass();
  EXPECT_TRUE(f.candidate().visible) << "no connection has set up frames: the local window shows";
  f.connect();
  CandidateView v = view_with({"你好", "拟好"}, 2, 3);
  v.hover = view::kPagerNextId;
  f.send(command::UpdateCandidates{v});
  f.pass();
  EXPECT_FALSE(f.candidate().visible) << "the host draws it";
  auto [header, records] = f.read(0);
  EXPECT_EQ(header.marked, -3) << "the next arrow hovered";
  const CandidateWindow& cw = f.manager->candidate_window();
  EXPECT_EQ(header.x, 200);
  EXPECT_EQ(header.y, 302);
  ASSERT_EQ(records.size(), cw.view().rows.size() + 2);
  EXPECT_EQ(records[0].id, 0);
  EXPECT_EQ(records[1].id, 1);
  EXPECT_EQ(records[2].id, -1);
  EXPECT_EQ(records[3].id, -2);
  EXPECT_EQ(header.width * header.height * 4, int32_t(header.pixel_bytes));

  f.send(command::UpdateCandidates{CandidateView{}});
  f.pass();
  EXPECT_FALSE((f.read(0).first.flags & 1u)) << "nothing to show: a hidden frame";
  EXPECT_FALSE(f.candidate().visible);
}

TEST(HostRenderHandoff, TheAddWordPanelGoesAsAFrameWithoutRows) {
  HostFixture f;
  f.connect();
  CandidateView panel;
  panel.add_word_panel = view::AddWordPanel{"快捷加词", "Esc关闭", "无最近输入", "请先输入文字后再使用"};
  panel.caret_x = 200;
  panel.caret_y = 300;
  f.send(command::UpdateCandidates{panel});
  f.pass();
  EXPECT_FALSE(f.candidate().visible) << "the host draws it";
  auto [header, records] = f.read(0);
  EXPECT_TRUE(header.flags & 1u) << "a shown frame, not a hidden one";
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(header.marked, -1);
  EXPECT_GT(header.width, 40);
  EXPECT_GT(header.height, 24);
}

TEST(HostRenderHandoff, AFrameTooLargeForTheSectionFallsBackToTheLocalWindow) {
  HostFixture f;
  f.connect();
  auto theme = std::make_shared<theme::ResolvedTheme>();
  theme->font_size = 300;
  f.send(command::SetTheme{theme});
  f.send(command::UpdateCandidates{view_with({"你好", "拟好", "你", "尼"})});
  bridge::testing::LogCapture log;
  f.pass();
  EXPECT_TRUE(f.candidate().visible);
  EXPECT_THAT(log.texts("WARN"), ElementsAre(StartsWith("host render 写帧失败，回退本地窗口: ")));
}

}  // namespace
}  // namespace kavelune::ui

namespace kavelune::ui {
namespace {

TEST(HostRenderHandoff, StatusTipsAndRowTooltipsGoToTheHostToo) {
  HostFixture f;
  f.connect();
  f.send(command::ShowStatusTip{.text = "中", .duration_ms = 100, .x = 300, .y = 400, .caret_height = 20});
  f.pass();
  f.ws.advance(std::chrono::milliseconds(60));
  f.pass();
  EXPECT_FALSE(f.ws.window(f.manager->status_tip()->tip().window().id())->visible) << "the host draws it";
  auto [status, none] = f.read(2);
  EXPECT_TRUE(status.flags & 1u);
  EXPECT_EQ(status.x, 300);
  EXPECT_EQ(status.y, 404);
  EXPECT_EQ(status.marked, -1);
  f.ws.advance(std::chrono::milliseconds(100));
  f.pass();
  EXPECT_FALSE(f.read(2).first.flags & 1u) << "its time is up: a hidden frame";

  CandidateView v = view_with({"你", "泥"});
  v.rows[1].tooltip = "ni 氵尼";
  v.hover = 1;
  f.send(command::UpdateCandidates{v});
  f.pass();
  auto [tooltip, records] = f.read(1);
  EXPECT_TRUE(tooltip.flags & 1u) << "the hovered row's tooltip beside the frame";
  EXPECT_TRUE(records.empty());
  EXPECT_FALSE(f.ws.window(f.manager->tooltip()->tip().window().id())->visible);
  v.hover = -1;
  f.send(command::UpdateCandidates{v});
  f.pass();
  EXPECT_FALSE(f.read(1).first.flags & 1u);
}

}  // namespace
}  // namespace kavelune::ui
