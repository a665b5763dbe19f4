// The uninstaller's window in the platform's run loop on a display (Windows; under Wine with
// Xvfb): from the program's start to its first presented frame, then, on the progress page, from
// each `Status` a worker thread sends to the presented frame that shows it. A frame counts as
// presented when the window procedure runs its post-event step after the paint, which the
// renderer leaves only once it has presented (Present, or the copy to the window).
//
//   uninstall_window_present_bench [--soft] [rounds]     (rounds 0: only the first frame)
//   uninstall_window_present_bench [--soft] --clicks     (page 0; prints "frame" on stdout for
//                                                         each presented frame after a press)
//
// Prints "first frame N ms" and "status to presented frame n= p50= p99= max=". With --clicks a
// script clicks through the X server and times each click to its "frame" line. Set beside
// candidate_frame_bench's "command to presented frame" and bench/win32_first_paint.cpp's first
// paint by bench/uninstall_window_timing.sh.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "apps/uninstall/meta.h"
#include "apps/uninstall/window.h"
#include "tolvui/app/window_handler.h"
#include "tolvui/platform/run.h"
#include "tolvui/text/text_system.h"

#include "candidate_page.h"

using namespace bench;
using namespace kavelune::uninstall;

namespace {

const Clock::time_point started = Clock::now();

constexpr std::string_view kBenchManifest =
    "[app]\nid = \"Kv\"\ndisplay_name = \"Kv Input\"\nversion = \"0.110.3\"\npublisher = \"Kavelune\"\n"
    "main_exe = \"kavelune_input.exe\"\n"
    "[localdata]\ncache_dirs = [\"cache\"]\nstate_files = [\"state.db\"]\n";

struct Presented {
  std::mutex mutex;
  std::condition_variable cv;
  uint64_t frames = 0;
  double first_ms = 0;
};

// The window's handler, with every presented frame counted.
class CountingHandler final : public tolvui::WindowHandler {
 public:
  CountingHandler(std::unique_ptr<tolvui::WindowHandler> inner, Presented& presented)
      : inner_(std::move(inner)), presented_(presented) {}
  void paint(tolvui::RenderTarget& target, uint32_t width, uint32_t height) override {
    inner_->paint(target, width, height);
    painted_ = true;
  }
  bool report_presses = false;
  bool close_wanted() override {
    // The post-event step after WM_PAINT asks this first: the frame has been presented.
    if (std::exchange(painted_, false)) {
      if (std::exchange(pressed_, false) && report_presses) {
        std::puts("frame");
        std::fflush(stdout);
      }
      std::lock_guard lock(presented_.mutex);
      if (presented_.frames++ == 0) presented_.first_ms = ms_since(started);
      presented_.cv.notify_all();
    }
    return inner_->close_wanted();
  }
  bool pointer_event(const tolvui::PointerEvent& e) override {
    if (e.kind == tolvui::PointerKind::Down) pressed_ = true;
    return inner_->pointer_event(e);
  }
  bool key_event(const tolvui::KeyEvent& e) override { return inner_->key_event(e); }
  bool close_requested() override { return inner_->close_requested(); }
  bool wants_capture() override { return inner_->wants_capture(); }
  bool capture_lost() override { return inner_->capture_lost(); }
  void set_scale(float s) override { inner_->set_scale(s); }
  bool shown_again() override { return inner_->shown_again(); }
  void invalidate_all() override { inner_->invalidate_all(); }
  std::optional<tolvui::IntRect> pending_repaint() override { return inner_->pending_repaint(); }
  std::optional<tolvui::IntRect> paint_damage() override { return inner_->paint_damage(); }
  bool nc_press() override { return inner_->nc_press(); }
  bool activation_changed(bool a) override { return inner_->activation_changed(a); }
  std::optional<tolvui::HitReport> hit_report() override { return inner_->hit_report(); }
  std::optional<tolvui::Colour> background() override { return inner_->background(); }
  std::optional<tolvui::IntRect> ime_caret() override { return inner_->ime_caret(); }
  bool ime_composition(bool on) override { return inner_->ime_composition(on); }
  bool wants_frames() override { return inner_->wants_frames(); }
  uint32_t next_frame_ms() override { return inner_->next_frame_ms(); }
  std::vector<tolvui::HotkeyChange> take_hotkey_changes() override { return inner_->take_hotkey_changes(); }
  std::vector<tolvui::TimerInterval> timer_intervals() override { return inner_->timer_intervals(); }
  bool timer_fired(size_t i) override { return inner_->timer_fired(i); }
  uint8_t cursor_kind() override { return inner_->cursor_kind(); }
  bool touch_pan(int32_t x, int32_t y, int32_t dy) override { return inner_->touch_pan(x, y, dy); }
  bool touch_pan_ended(int32_t x, int32_t y, float v) override { return inner_->touch_pan_ended(x, y, v); }
  bool touch_down() override { return inner_->touch_down(); }
  bool files_dropped(int32_t x, int32_t y, const std::vector<std::string>& f) override {
    return inner_->files_dropped(x, y, f);
  }
  bool is_drag_area(int32_t x, int32_t y) override { return inner_->is_drag_area(x, y); }
  bool is_interactive_at(int32_t x, int32_t y) override { return inner_->is_interactive_at(x, y); }
  tolvui::WindowCommand take_window_command() override { return inner_->take_window_command(); }
  void window_state(tolvui::ChromeFlags f) override { inner_->window_state(f); }
  bool dark_mode_changed(bool d) override { return inner_->dark_mode_changed(d); }
  std::vector<tolvui::WindowOpen> take_window_requests(const tolvui::WindowRegistry& r) override {
    return inner_->take_window_requests(r);
  }

 private:
  std::unique_ptr<tolvui::WindowHandler> inner_;
  Presented& presented_;
  bool painted_ = false, pressed_ = false;
};

void report(const char* what, const std::vector<double>& ms) {
  std::printf("%-34s n=%zu p50=%.3f ms p99=%.3f ms max=%.3f ms\n", what, ms.size(), percentile(ms, 0.5),
              percentile(ms, 0.99), percentile(ms, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
  bool soft = false, clicks = false;
  int rounds = 200;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--soft") == 0) {
      soft = true;
    } else if (std::strcmp(argv[i], "--clicks") == 0) {
      clicks = true;
    } else {
      rounds = std::atoi(argv[i]);
    }
  }
  auto manifest = parse_manifest(kBenchManifest);
  if (!manifest) return 1;
  meta::store_manifest(std::move(*manifest));
  WindowInputs in;
  in.install_dir = "C:\\Program Files\\Kv";
  in.data_dir = "C:\\users\\user\\AppData\\Roaming\\Kv";
  in.actions.start_thread = [](std::function<void()>) -> kavelune::Result<void> { return {}; };
  in.actions.exit_process = [](uint32_t code) { ExitProcess(code); };
  UninstallWindow w = build_uninstall_window(std::move(in));
  if (!clicks) w.signals.page.set(1);  // the progress page, whose status line the worker changes

  auto text = tolvui::TextSystem::create();
  if (!text) return 1;
  auto state = std::make_unique<tolvui::WindowState>(std::move(w.root), w.options, std::move(*text));
  WindowHostSpec app;
  app.window.title = w.texts.title;
  app.window.width = w.size.w;
  app.window.height = fit_window_height(w, *state, 1).h;
  app.window.background = w.palette.bg_primary;
  app.window.resizable = false;
  app.window.custom_frame = true;
  app.renderer = soft ? tolvui::Renderer::Soft : tolvui::Renderer::Auto;
  Presented presented;
  auto handler = std::make_unique<CountingHandler>(tolvui::window_handler_over(std::move(state)), presented);
  if (clicks) {
    handler->report_presses = true;
    tolvui::platform::run(std::move(app), std::move(handler), w.waker, std::nullopt);
    return 0;
  }

  // The worker: one status at a time, the next once the last was presented and the loop idled.
  std::thread worker([&presented, run = w.run, rounds, soft] {
    {
      std::unique_lock lock(presented.mutex);
      presented.cv.wait(lock, [&] { return presented.frames > 0; });
      std::printf("first frame %.1f ms (%s)\n", presented.first_ms, "since the program's start");
      std::fflush(stdout);
    }
    // The first frames settle; Auto's first ones are software until its Direct2D device is made.
    std::this_thread::sleep_for(std::chrono::milliseconds(soft ? 300 : 2000));
    std::vector<double> latency;
    for (int i = 0; i < rounds; ++i) {
      uint64_t before;
      {
        std::lock_guard lock(presented.mutex);
        before = presented.frames;
      }
      const auto t = Clock::now();
      send_to_window(*run, UiStatus{fmt::format("正在删除程序文件... ({})", i)});
      std::unique_lock lock(presented.mutex);
      if (!presented.cv.wait_for(lock, std::chrono::seconds(10), [&] { return presented.frames > before; })) {
        std::printf("no frame within 10 s\n");
        break;
      }
      latency.push_back(ms_since(t));
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (rounds > 0) report("status to presented frame", latency);
    std::fflush(stdout);
    ExitProcess(0);
  });
  // Detached while it runs: it ends the process rather than itself.
  worker.detach();
  tolvui::platform::run(std::move(app), std::move(handler), w.waker, std::nullopt);
  return 0;
}
