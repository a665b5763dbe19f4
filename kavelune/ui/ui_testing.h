// kavelune/ui/ui_testing.h: a UI thread over the offscreen window system with the fake text
// engine and a manual clock, for tests that drive it pass by pass.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavelune/platform/offscreen_window_system.h"
#include "kavelune/ui/draw/fake_text.h"
#include "kavelune/ui/ui_manager.h"

namespace kavelune::ui::testing {

struct UiFixture {
  platform::OffscreenWindowSystem ws;
  std::optional<Sender<UiCommand>> commands;
  std::optional<Receiver<view::UiEvent>> events;
  std::vector<std::string> stages;  // the stage lines the thread wrote
  std::unique_ptr<UiManager> manager;

  UiFixture() {
    ws.use_manual_clock();
    auto [ctx, crx] = make_channel<UiCommand>();
    auto [etx, erx] = make_channel<view::UiEvent>();
    commands.emplace(std::move(ctx));
    events.emplace(std::move(erx));
    UiThreadOptions options;
    options.make_text_engine = [](float size) -> Result<draw::TextEngine> {
      return draw::TextEngine(draw::make_fake_text_backend(), size);
    };
    options.stage = [this](std::string_view s) { stages.emplace_back(s); };
    auto made = UiManager::create(ws, std::move(crx), std::move(etx), std::move(options));
    EXPECT_TRUE(made) << made.error().message;
    manager = std::move(*made);
  }
  void send(UiCommand c) { commands->send(std::move(c)); }
  // One pass of the loop; false once the loop has ended.
  bool pass() {
    bool idle = false;
    return manager->run_pass(idle);
  }
  // The clock moves on, then one pass runs.
  void after(int ms) {
    ws.advance(std::chrono::milliseconds(ms));
    pass();
  }
  const platform::OffscreenWindowSystem::Window& window(platform::WindowId id) { return *ws.window(id); }
  std::vector<view::UiEvent> take() {
    std::vector<view::UiEvent> out;
    while (auto e = events->try_recv()) out.push_back(std::move(*e));
    return out;
  }
  // A click pressed and released at a client point of the window, delivered at once.
  void click(platform::WindowId id, int32_t x, int32_t y) {
    ws.deliver(id, {platform::PointerKind::left_down, x, y});
    ws.deliver(id, {platform::PointerKind::left_up, x, y});
  }
};

}  // namespace kavelune::ui::testing
