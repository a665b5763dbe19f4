// The offscreen screenshot mode: the main window (and every window it asks to open) painted
// into a pixmap, driven by the app's script, saved as PNG.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "kavelune/base/utf8.h"
#include "kavelune/ui/draw/png_write.h"
#include "tolvui/app/headless.h"
#include "tolvui/fatal.h"
#include "tolvui/platform/input_tables.h"
#include "tolvui/platform/run.h"
#include "tolvui/render/software_canvas.h"

namespace tolvui::platform {
namespace {

void shot_line(const std::string& text) {
  const std::string line = "[tolvui] " + text + "\n";
  std::fputs(line.c_str(), stderr);
}

std::string node_text(NodeId id) {
  // Generation 0 is left out: index 12 prints as #12, and with generation 3 as #12g3.
  return id.generation == 0 ? fmt::format("#{}", id.index) : fmt::format("#{}g{}", id.index, id.generation);
}

// The offscreen picture of one window: a pixmap painted whole every frame, on the CPU or, when
// the platform has one and the app did not ask for software, by the GPU renderer.
struct OffscreenSurface {
  HeadlessSurface target;
  std::unique_ptr<GpuOffscreen> gpu;
  // The 1 x 1 target is only a placeholder; its pixels are replaced once the real pixmap is known
  // to have been allocated.
  OffscreenSurface(uint32_t w, uint32_t h, Renderer choice) : target(1, 1) {
    gpu = gpu_offscreen(w, h, choice);
    // Checked first: the scale may ask for more than there is.
    auto pixmap = make_pixmap(w, h);
    if (!pixmap) fatal("分配 pixmap 失败");
    *target.retained_pixels() = std::move(*pixmap);
  }
  void render(WindowHandler& handler, Colour default_colour) {
    const Colour colour = handler.background().value_or(default_colour);
    // The whole window must be repainted, since the CPU path below wipes the previous picture and
    // a partial paint would leave bare background around the damage.
    handler.invalidate_all();
    kavelune::ui::draw::PixelBuffer& pixels = *target.retained_pixels();
    if (gpu) {
      gpu->render(handler, colour, pixels);  // a failed frame keeps the previous picture
      return;
    }
    fill_pixmap(pixels, colour);
    handler.paint(target, pixels.width, pixels.height);
  }
};

// Script points are in logical units and are scaled here to device pixels. Button 0 is the
// default; the right click passes 1.
PointerEvent script_pointer(PointerKind kind, IntPoint p, float scale, uint8_t button = 0) {
  PointerEvent e;
  e.kind = kind;
  e.x = screenshot_length(p.x, scale);
  e.y = screenshot_length(p.y, scale);
  e.button = button;
  return e;
}

// Waits for running animations, but for at most 4 rounds of 300 ms, so a window that asks for
// frames forever delays the picture by 1.2 s of sleep and no more.
void settle(OffscreenSurface& s, WindowHandler& h, Colour colour) {
  for (int i = 0; i < 4 && h.wants_frames(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.render(h, colour);
  }
}

void save_or_stop(const OffscreenSurface& s, const std::filesystem::path& path, const char* failure) {
  std::error_code ignored;
  // A bare file name has no parent to create. The error is dropped because a directory that could
  // not be made shows up as a failed save on the next line.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  if (!kavelune::ui::draw::save_png(s.target.pixels(), path)) fatal(failure);
}

}  // namespace

void run_screenshot_mode(App& app, WindowHandler& handler) {
  const ScreenshotScript& sc = app.script;
  // The same floor as in `screenshot_length`, so the handler's scale and the pixmap's size agree
  // when the script gives 0.
  const float scale = std::max(sc.scale, 0.1f);
  const std::filesystem::path path = *app.screenshot;
  const Colour colour = app.window.background.value_or(current_theme()->bg_primary);
  handler.set_scale(scale);
  // A side that scales to 0 still gets one pixel.
  OffscreenSurface surface(uint32_t(std::max(screenshot_length(app.window.width, scale), 1)),
                           uint32_t(std::max(screenshot_length(app.window.height, scale), 1)), app.renderer);
  const auto render = [&] { surface.render(handler, colour); };
  render();
  if (sc.right_click) {
    // Only the press is sent, with no matching release, before the frame is drawn.
    handler.pointer_event(script_pointer(PointerKind::Down, *sc.right_click, scale, 1));
    render();
  }
  const bool hits = hits_switch(std::getenv("TOLVUI_HITS"));
  for (const IntPoint& c : sc.clicks) {
    handler.pointer_event(script_pointer(PointerKind::Down, c, scale));
    // Read between press and release, so it describes the press. A miss or a press nobody consumed
    // is always reported, as the picture may then look as if the click never happened; a consumed
    // one is reported only when `hits` is on.
    if (const std::optional<HitReport> r = handler.hit_report()) {
      const IntRect& b = r->bounds;
      if (!r->hit) {
        shot_line(fmt::format("--click {} {} 未命中任何节点（该坐标处是空白）——截图将与没点一样", c.x, c.y));
      } else if (!r->consumed) {
        shot_line(fmt::format("--click {} {} 命中 {} bounds=({},{} {}×{})，但无人消费——点在了非交互区域上", c.x, c.y,
                              node_text(r->node), b.x, b.y, b.w, b.h));
      } else if (hits) {
        shot_line(fmt::format("--click {} {} → {} bounds=({},{} {}×{}) consumed", c.x, c.y, node_text(r->node), b.x,
                              b.y, b.w, b.h));
      }
    }
    handler.pointer_event(script_pointer(PointerKind::Up, c, scale));
    // Drawn after each click, so the next one meets the window as the previous click left it.
    render();
  }
  if (sc.drag) {
    handler.pointer_event(script_pointer(PointerKind::Down, sc.drag->first, scale));
    // The pointer jumps to the end point in a single move, and no frame is drawn until after the
    // release.
    handler.pointer_event(script_pointer(PointerKind::Move, sc.drag->second, scale));
    handler.pointer_event(script_pointer(PointerKind::Up, sc.drag->second, scale));
    render();
  }
  for (const auto& item : sc.input) {
    if (const KeyEvent* k = std::get_if<KeyEvent>(&item)) {
      handler.key_event(*k);
    } else {
      // Text is sent as one character key per code point, so "ab" makes two events, but the whole
      // item shares one frame.
      for (const char32_t cp : kavelune::decode_utf8(std::get<std::string>(item))) {
        KeyEvent e;
        e.key = Key::Character;
        e.character = cp;
        handler.key_event(e);
      }
    }
    render();
  }
  if (sc.hover) {
    handler.pointer_event(script_pointer(PointerKind::Move, *sc.hover, scale));
    // The pointer rests before the frame is drawn, which gives whatever the window shows after a
    // delay time to appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(650));
    render();
  }
  settle(surface, handler, colour);
  // Runs after settling and before the save, so with a count above 0 the saved picture is the last
  // measured frame.
  if (const char* bench = std::getenv("TOLVUI_BENCH")) {
    const uint32_t n = bench_frame_count(bench);
    double total = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const auto start = std::chrono::steady_clock::now();
      render();
      const float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
      total += ms;
      shot_line(fmt::format("bench frame {}: {:.2f} ms", i, ms));
    }
    // The divisor is at least 1, so a count of 0 prints an average of 0 instead of dividing by
    // zero.
    shot_line(fmt::format("bench 平均: {:.2f} ms / 帧（{} 帧，全窗重绘）", total / std::max<uint32_t>(n, 1), n));
  }
  save_or_stop(surface, path, "保存 PNG 失败");
  shot_line(fmt::format("截屏已保存: {}", path.string()));

  // Counts only requests that bring a handler, so the numbers in the file names have no gaps:
  // shot-1.png, shot-2.png.
  size_t n = 0;
  for (WindowOpen& open : handler.take_window_requests([](std::string_view) { return false; })) {
    if (!open.handler) continue;
    ++n;
    WindowHandler& child = *open.handler;
    child.set_scale(scale);
    OffscreenSurface cs(uint32_t(std::max(screenshot_length(open.window.width, scale), 1)),
                        uint32_t(std::max(screenshot_length(open.window.height, scale), 1)), app.renderer);
    const Colour child_colour = open.window.background.value_or(current_theme()->bg_primary);
    // A child gets no clicks or input from the script, just a first frame and the settling, and
    // windows it asks for in turn are not collected.
    cs.render(child, child_colour);
    settle(cs, child, child_colour);
    const std::filesystem::path file = child_screenshot_path(path, n);
    save_or_stop(cs, file, "保存子窗 PNG 失败");
    shot_line(fmt::format("子窗截屏已保存: {}（标题：{}）", file.string(), open.window.title));
  }
}

}  // namespace tolvui::platform
