/*
 * Runs the whole screenshot mode through `run` and checks only the saved file's size, not its
 * pixels.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tolvui/platform/run.h"
#include "tolvui/ui/widgets.h"

namespace tolvui::platform {
namespace {

// Width and height from a PNG file's header.
std::pair<uint32_t, uint32_t> png_size_of(const std::filesystem::path& file) {
  // The buffer starts zeroed, so a file that is absent or too short gives 0 x 0 and a failed
  // comparison. Width and height are big-endian at bytes 16 and 20, after the 8-byte signature and
  // the chunk's length and type.
  std::ifstream in(file, std::ios::binary);
  unsigned char b[24] = {};
  in.read(reinterpret_cast<char*>(b), 24);
  const auto be = [&](int i) { return uint32_t(b[i]) << 24 | uint32_t(b[i + 1]) << 16 | uint32_t(b[i + 2]) << 8 | b[i + 3]; };
  return {be(16), be(20)};
}

TEST(ScreenshotMode, WritesTheScaledPictureAfterTheScript) {
  const auto dir = std::filesystem::temp_directory_path() / "tolvui_shot_test" / "nested";
  // Removes earlier results, so the run has to create the nested directory itself.
  std::filesystem::remove_all(dir.parent_path());
  struct Case { float scale; uint32_t w, h; };
  // 80 x 50 at scale 2 is 160 x 100; scale 0 counts as 0.1 and gives 8 x 5.
  for (const Case& c : std::initializer_list<Case>{{2, 160, 100}, {0, 8, 5}}) {
    App app;
    app.window.width = 80, app.window.height = 50;
    app.window.root = column();
    app.window.root.push(Label::make("截图"));
    app.screenshot = dir / "shot.png";
    app.script.scale = c.scale;
    app.script.clicks = {{10, 10}};
    app.script.input = {std::string("ab")};
    run(std::move(app));
    EXPECT_EQ(png_size_of(dir / "shot.png"), std::make_pair(c.w, c.h)) << c.scale;
  }
  std::filesystem::remove_all(dir.parent_path());
}

}  // namespace
}  // namespace tolvui::platform
