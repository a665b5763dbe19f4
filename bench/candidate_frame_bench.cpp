// Candidate-window frames: building and painting one frame of a 7-row pinyin page with comments
// in the default theme with the platform's text engine, the first frame (cold: fonts, caches)
// and the next keys (warm); then the UI thread's command-to-presented-frame time, with the
// platform's windows (Win32 under Wine, offscreen natively).
//
//   candidate_frame_bench [themes folder] [rounds]
//   candidate_frame_bench [themes folder] frames N [resize]   (only N warm frames after the cold
//                                                     one, for instruction counts: callgrind)
//   candidate_frame_bench [themes folder] hashes    (a hash of each frame's pixels, to compare
//                                                     the pixels of two builds of the painting)
//
// A plain timing program rather than Google Benchmark, so that the same figures come from the
// Windows build under Wine.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kavelune/platform/window_system.h"
#include "kavelune/theme/theme_load.h"
#include "kavelune/ui/candidate_window.h"
#include "kavelune/ui/draw/fake_text.h"
#include "kavelune/ui/ui_manager.h"

#include "candidate_page.h"

using namespace kavelune;
using namespace bench;

namespace {

void report(const char* what, const std::vector<double>& ms) {
  std::printf("%-34s n=%zu p50=%.3f ms p99=%.3f ms max=%.3f ms\n", what, ms.size(), percentile(ms, 0.5),
              percentile(ms, 0.99), percentile(ms, 1.0));
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (const uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Frames of both text engines over the keys, with selection, hover, a vertical layout and the
// dark palette among them, each printed as its size and pixel hash.
int print_hashes(const std::filesystem::path& themes) {
  auto ws = platform::make_window_system();
  const std::vector<std::filesystem::path> roots{themes};
  for (const bool dark : {false, true}) {
    std::shared_ptr<const theme::ResolvedTheme> theme;
    if (auto loaded = theme::load_resolved_theme(roots, "default", dark)) {
      theme = std::make_shared<const theme::ResolvedTheme>(std::move(*loaded));
    }
    for (const bool fake : {false, true}) {
      auto engine = fake ? Result<ui::draw::TextEngine>(ui::draw::TextEngine(ui::draw::make_fake_text_backend(), 24))
                         : ui::draw::TextEngine::create(24);
      if (!engine) return 1;
      auto window = ui::CandidateWindow::create(*ws, std::move(*engine), std::nullopt, {});
      if (!window) return 1;
      (*window)->set_theme(theme);
      for (size_t key = 0; key < 40; ++key) {
        ui::CandidateView v = page_for(key % 20);
        v.selected = uint32_t(key % 3);
        v.hover = key % 5 == 0 ? int32_t(key % 7) : -1;
        (*window)->settings().vertical = key >= 20;
        (*window)->store(std::move(v));
        auto f = (*window)->render_frame();
        std::printf("%s %s key %2zu: %dx%d %016llx\n", dark ? "dark" : "light", fake ? "fake" : "real", key,
                    f ? f->width : 0, f ? f->height : 0,
                    f ? static_cast<unsigned long long>(fnv1a(f->pixels.pixels)) : 0ull);
      }
    }
  }
  return 0;
}

// The cold frame and `n` warm ones, each of a new size when `resize` is set (the comment
// grows), and nothing else.
int warm_frames_only(const std::filesystem::path& themes, int n, bool resize) {
  const std::vector<std::filesystem::path> roots{themes};
  auto loaded = theme::load_resolved_theme(roots, "default", false);
  if (!loaded) return 1;
  auto ws = platform::make_window_system();
  auto engine = ui::draw::TextEngine::create(24);
  if (!engine) return 1;
  auto window = ui::CandidateWindow::create(*ws, std::move(*engine), std::nullopt, {});
  if (!window) return 1;
  (*window)->set_theme(std::make_shared<const theme::ResolvedTheme>(std::move(*loaded)));
  for (int i = 0; i <= n; ++i) {
    ui::CandidateView v = page_for(size_t(i));
    if (resize) v.rows[0].comment += std::string(size_t(i % 40), 'x');
    (*window)->store(std::move(v));
    auto f = (*window)->render_frame();
    if (!f) return 1;
    (*window)->recycle(std::move(*f));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path themes = argc > 1 ? argv[1] : "data/themes";
  if (argc > 2 && std::string_view(argv[2]) == "hashes") return print_hashes(themes);
  if (argc > 3 && std::string_view(argv[2]) == "frames") {
    return warm_frames_only(themes, std::atoi(argv[3]), argc > 4 && std::string_view(argv[4]) == "resize");
  }
  const int rounds = argc > 2 ? std::max(10, std::atoi(argv[2])) : 300;
  std::shared_ptr<const theme::ResolvedTheme> theme;
  const std::vector<std::filesystem::path> roots{themes};
  if (auto loaded = theme::load_resolved_theme(roots, "default", false)) {
    theme = std::make_shared<const theme::ResolvedTheme>(std::move(*loaded));
  } else {
    std::printf("theme not loaded (%s): the built-in defaults\n", loaded.error().message.c_str());
  }

  // Frames alone.
  {
    auto ws = platform::make_window_system();
    const auto start = Clock::now();
    auto engine = ui::draw::TextEngine::create(24);
    if (!engine) {
      std::printf("no text engine: %s\n", engine.error().message.c_str());
      return 1;
    }
    auto window = ui::CandidateWindow::create(*ws, std::move(*engine), std::nullopt, {});
    if (!window) {
      std::printf("no window: %s\n", window.error().message.c_str());
      return 1;
    }
    (*window)->set_theme(theme);
    (*window)->store(page_for(0));
    auto frame = (*window)->render_frame();
    std::printf("frame %dx%d\n", frame ? frame->width : 0, frame ? frame->height : 0);
    std::printf("%-34s %.3f ms\n", "cold frame (engine, fonts, first)", ms_since(start));
    const std::vector<double> warm = time_warm_frames(**window, rounds);
    if (warm.empty()) return 1;
    report("warm frame (next key)", warm);
    // Keys that each give the window a size it did not have in the last frames (a comment one
    // letter longer each time): nothing of the background can be reused.
    std::vector<double> resized;
    for (int i = 0; i < rounds; ++i) {
      ui::CandidateView v = page_for(size_t(i + 1));
      v.rows[0].comment += std::string(size_t(i % 40), 'x');
      (*window)->store(std::move(v));
      const auto t = Clock::now();
      auto f = (*window)->render_frame();
      resized.push_back(ms_since(t));
      if (!f) return 1;
      (*window)->recycle(std::move(*f));
    }
    report("warm frame, new size each key", resized);

    // Putting a frame on screen: the layered-window update and the move, alternating two sizes.
    std::vector<double> present, update;
    auto big = (*window)->render_frame();
    (*window)->store(page_for(5));
    auto small = (*window)->render_frame();
    const platform::WindowId id = (*window)->window_id();
    for (int i = 0; i < rounds && big && small; ++i) {
      const ui::CandidateFrame& f = i % 2 ? *big : *small;
      const auto t = Clock::now();
      (void)ws->present(id, f.pixels.pixels, f.width, f.height, 255);
      update.push_back(ms_since(t));
      ws->show_at(id, f.x, f.y, f.width, f.height);
      ws->pump_messages({});
      present.push_back(ms_since(t));
    }
    report("layered update", update);
    report("present (layered update + show)", present);
    ws->hide(id);

    // The same frames with the fixed-metrics text backend: what the boxes, fills and shadow cost
    // without the platform's text.
    auto fake = ui::CandidateWindow::create(*ws, ui::draw::TextEngine(ui::draw::make_fake_text_backend(), 24),
                                            std::nullopt, {});
    if (!fake) return 1;
    (*fake)->set_theme(theme);
    std::vector<double> boxes;
    for (int i = 0; i < rounds; ++i) {
      (*fake)->store(page_for(size_t(i)));
      const auto t = Clock::now();
      auto f = (*fake)->render_frame();
      if (i > 0) boxes.push_back(ms_since(t));
      if (!f) return 1;
      (*fake)->recycle(std::move(*f));
    }
    report("warm frame, fake text", boxes);
  }

  // Command to presented frame through the UI thread and the platform's windows.
  {
    auto [commands, command_rx] = make_channel<ui::UiCommand>();
    auto [events, event_rx] = make_channel<view::UiEvent>();
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t presented = 0;
    ui::UiThreadOptions options;
    options.stage = [](std::string_view) {};
    options.after_commands = [&](platform::WindowSystem&, const ui::CandidateWindow& cw) {
      std::lock_guard lock(mutex);
      if (cw.shown()) ++presented;
      cv.notify_all();
    };
    std::thread ui_thread([rx = std::move(command_rx), tx = std::move(events), options]() mutable {
      ui::run_ui_thread(std::move(rx), std::move(tx), std::move(options));
    });
    commands.send(ui::command::SetTheme{theme});
    std::vector<double> latency;
    for (int i = 0; i < rounds; ++i) {
      uint64_t before;
      {
        std::lock_guard lock(mutex);
        before = presented;
      }
      const auto t = Clock::now();
      commands.send(ui::command::UpdateCandidates{page_for(size_t(i))});
      std::unique_lock lock(mutex);
      if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return presented > before; })) {
        std::printf("no frame within 5 s\n");
        break;
      }
      if (i > 0) latency.push_back(ms_since(t));
      lock.unlock();
      // Keys arrive apart: let the loop go idle as it would between two keys.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    report("command to presented frame", latency);
    commands.send(ui::command::Shutdown{});
    ui_thread.join();
  }
  return 0;
}
