#include "apps/service/ui_sink.h"

#include <gtest/gtest.h>

namespace kavelune::service {
namespace {

TEST(CommandUiSink, EachCallBecomesItsCommand) {
  auto [tx, rx] = make_channel<ui::UiCommand>();
  CommandUiSink sink(tx);
  view::CandidateView view;
  view.preedit = "ni";
  view.rows.push_back({.text = "你"});
  sink.update_candidates(view);
  sink.hide_candidates();
  sink.show_status_tip({.text = "中", .x = 5, .y = 6, .height = 20, .duration_ms = 1ull << 40, .fixed_position = true});
  sink.menu_key(0x26);
  sink.close_menu();
  sink.set_candidate_vertical(true);
  sink.set_toolbar_shown(false);
  sink.set_toolbar_shown(true);  // needs the toolbar's state: nothing is sent

  std::vector<size_t> indices;
  std::vector<ui::UiCommand> got;
  while (auto c = rx.try_recv()) {
    indices.push_back(c->index());
    got.push_back(std::move(*c));
  }
  EXPECT_EQ(indices, (std::vector<size_t>{0, 1, 3, 31, 32, 18, 12}));
  EXPECT_EQ(std::get<ui::command::UpdateCandidates>(got[0]).view, view);
  const auto& tip = std::get<ui::command::ShowStatusTip>(got[2]);
  EXPECT_EQ(tip.text, "中");
  EXPECT_EQ(tip.duration_ms, UINT32_MAX) << "a duration beyond 32 bits saturates";
  EXPECT_EQ(tip.caret_height, 20);
  EXPECT_TRUE(tip.fixed);
  EXPECT_EQ(std::get<ui::command::MenuKey>(got[3]).vk, 0x26u);
  EXPECT_TRUE(std::get<ui::command::SetVerticalLayout>(got[5]).vertical);
}

TEST(CommandUiSink, WhileAKeyIsAnsweredCommandsReachTheUiThreadAfterTheReply) {
  auto [tx, rx] = make_channel<ui::UiCommand>();
  auto gate = std::make_shared<bridge::ReplyGate>();
  CommandUiSink sink(tx, gate);
  sink.close_menu();
  ASSERT_TRUE(rx.try_recv()) << "between keys a command goes at once";
  {
    bridge::ReplyGate::Answering key(gate.get());
    sink.update_candidates({});
    sink.hide_candidates();
    EXPECT_FALSE(rx.try_recv()) << "the UI thread is not woken before the key's reply";
  }
  auto first = rx.try_recv();
  auto second = rx.try_recv();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(std::holds_alternative<ui::command::UpdateCandidates>(*first));
  EXPECT_TRUE(std::holds_alternative<ui::command::HideCandidates>(*second));
}

TEST(CommandUiSink, WithoutAUiThreadOrAfterItEndedNothingFails) {
  CommandUiSink none(std::nullopt);
  none.update_candidates({});
  none.hide_candidates();
  std::optional<CommandUiSink> ended;
  {
    auto [tx, rx] = make_channel<ui::UiCommand>();
    ended.emplace(tx);
  }
  ended->update_candidates({});
  ended->close_menu();
  CommandUiSink gated(std::nullopt, std::make_shared<bridge::ReplyGate>());
  gated.hide_candidates();
}

}  // namespace
}  // namespace kavelune::service
