#include "kavelune/platform/offscreen_window_system.h"

#include <gtest/gtest.h>

#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"

namespace kavelune::platform {
namespace {

TEST(OffscreenWindowSystem, KeepsFramePositionAndVisibility) {
  OffscreenWindowSystem ws;
  auto id = ws.create_window("KaveluneInputCandidate", 400, 200);
  ASSERT_TRUE(id);
  EXPECT_FALSE(ws.is_visible(*id));
  const std::vector<uint8_t> pixels(2 * 3 * 4, 0x80);
  EXPECT_FALSE(ws.present(*id, pixels, 3, 3, 255)) << "a buffer that does not match the size is refused";
  ASSERT_TRUE(ws.present(*id, pixels, 2, 3, 255));
  ws.show_at(*id, 10, 20, 2, 3);
  EXPECT_TRUE(ws.is_visible(*id));
  EXPECT_EQ(ws.window_rect(*id), (ScreenRect{10, 20, 12, 23}));
  ws.move(*id, -5, 7);
  EXPECT_EQ(ws.window_rect(*id), (ScreenRect{-5, 7, -3, 10}));
  ws.hide(*id);
  EXPECT_FALSE(ws.is_visible(*id));
  EXPECT_EQ(ws.window(*id)->pixels, pixels);
  EXPECT_EQ(ws.find("KaveluneInputCandidate"), id);
}

// present_at puts the frame, its size and the place on the window together; the two-step form
// leaves a shown window for a moment with a frame that is not its size, which is counted.
TEST(OffscreenWindowSystem, PresentAtChangesFrameSizeAndPlaceTogether) {
  OffscreenWindowSystem ws;
  auto id = ws.create_window("KaveluneInputCandidate", 400, 200);
  ASSERT_TRUE(id);
  const std::vector<uint8_t> small(2 * 3 * 4, 0x80), wide(5 * 3 * 4, 0x40);
  EXPECT_FALSE(ws.present_at(*id, small, 0, 0, 3, 3, 255)) << "a buffer that does not match the size is refused";
  EXPECT_FALSE(ws.is_visible(*id));
  ASSERT_TRUE(ws.present_at(*id, small, 10, 20, 2, 3, 255));
  EXPECT_TRUE(ws.is_visible(*id));
  EXPECT_EQ(ws.window_rect(*id), (ScreenRect{10, 20, 12, 23}));
  ASSERT_TRUE(ws.present_at(*id, wide, 7, 20, 5, 3, 200));
  EXPECT_EQ(ws.window_rect(*id), (ScreenRect{7, 20, 12, 23}));
  EXPECT_EQ(ws.window(*id)->pixels, wide);
  EXPECT_EQ(ws.window(*id)->alpha, 200);
  EXPECT_EQ(ws.window(*id)->torn, 0u);
  ASSERT_TRUE(ws.present(*id, small, 2, 3, 255));
  ws.show_at(*id, 10, 20, 2, 3);
  EXPECT_EQ(ws.window(*id)->torn, 1u) << "the two-step form showed the small frame in the wide window";
}

TEST(OffscreenWindowSystem, MonitorNearestThePoint) {
  OffscreenWindowSystem ws;
  const MonitorInfo left{.full = {0, 0, 1920, 1080}, .work = {0, 0, 1920, 1040}, .dpi = 96};
  const MonitorInfo right{.full = {1920, 0, 3840, 2160}, .work = {1920, 0, 3840, 2100}, .dpi = 192};
  ws.set_monitors({left, right});
  struct Case { ScreenPoint p; MonitorInfo want; };
  for (const Case& c : {Case{{100, 100}, left}, Case{{1919, 500}, left}, Case{{1920, 500}, right},
                        Case{{5000, 3000}, right}, Case{{-300, 200}, left}}) {
    EXPECT_EQ(ws.monitor_near(c.p), c.want) << c.p.x << "," << c.p.y;
  }
  ws.set_monitors({});
  EXPECT_FALSE(ws.monitor_near({0, 0}));
  struct Dpi { float dpi; float scale; };
  for (const Dpi& d : {Dpi{96, 1}, Dpi{144, 1.5f}, Dpi{0, 1}, Dpi{-1, 1}}) EXPECT_FLOAT_EQ(scale_for_dpi(d.dpi), d.scale);
}

TEST(OffscreenWindowSystem, InjectedPointerMessagesArriveOnPumpWithTheCursorMoved) {
  OffscreenWindowSystem ws;
  auto id = ws.create_window("w", 50, 50);
  ws.show_at(*id, 100, 200, 50, 50);
  std::vector<std::pair<PointerKind, ScreenPoint>> seen;
  ws.set_pointer_handler(*id, [&](const PointerMessage& m) {
    seen.push_back({m.kind, *ws.cursor_pos()});
    return true;
  });
  ws.inject(*id, {.kind = PointerKind::move, .x = 5, .y = 6});
  ws.inject(*id, {.kind = PointerKind::left_down, .x = 7, .y = 8});
  EXPECT_TRUE(seen.empty());
  ASSERT_TRUE(ws.register_hotkey(3, 2, 'K'));
  ws.refuse_hotkey(1, 'Q');
  EXPECT_FALSE(ws.register_hotkey(4, 1 | 0x4000, 'Q'));
  ws.inject_hotkey(3);
  ws.inject_hotkey(9);  // not registered: never reported
  std::vector<int32_t> hotkeys;
  ws.pump_messages([&](int32_t h) { hotkeys.push_back(h); });
  EXPECT_EQ(hotkeys, std::vector<int32_t>{3});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].first, PointerKind::left_down);
  EXPECT_EQ(seen[1].second, (ScreenPoint{107, 208}));
}

TEST(OffscreenWindowSystem, PngHoldsStraightAlphaRgba) {
  testing::TempDir dir;
  OffscreenWindowSystem ws;
  auto id = ws.create_window("w", 2, 1);
  // Premultiplied B,G,R,A: opaque blue, then red at half alpha (128 premultiplied from 255).
  const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 0, 128, 128};
  EXPECT_FALSE(ws.write_png(*id, dir.path() / "none.png")) << "nothing presented yet";
  ASSERT_TRUE(ws.present(*id, pixels, 2, 1, 255));
  ASSERT_TRUE(ws.write_png(*id, dir.path() / "w.png"));
  auto bytes = read_file(dir.path() / "w.png");
  ASSERT_TRUE(bytes);
  int w = 0, h = 0, n = 0;
  uint8_t* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes->data()), int(bytes->size()), &w, &h, &n, 4);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 8), (std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 128}));
  stbi_image_free(rgba);
}

#ifndef _WIN32
// (The Windows build's thread description is checked in win32/window_system_test.cpp.)
TEST(ThreadName, NamesTheCallingThreadCutToWhatTheSystemKeeps) {
  for (const auto& [given, want] : {std::pair{"ui-manager", "ui-manager"},
                                    std::pair{"a-name-of-twenty-six-bytes", "a-name-of-twent"}}) {
    std::string seen;
    std::thread([&, given = given] {
      set_thread_name(given);
      char name[16] = {};
      if (pthread_getname_np(pthread_self(), name, sizeof name) == 0) seen = name;
    }).join();
    EXPECT_EQ(seen, want);
  }
}
#endif

}  // namespace
}  // namespace kavelune::platform
