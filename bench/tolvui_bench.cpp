// The uninstaller toolkit's speed against its targets, in one run beside the candidate window's
// warm frame: layout plus one hit test of the uninstaller's confirmation page (its real tree,
// about 30 nodes shown, target 0.2 x the frame) and of a scroll column of 300 check boxes
// (1 x), a measure-cache hit (0.3 us), the cold measure of the platform's text (DirectWrite
// under Wine), signal get and set (50 ns), and the slot list after 1,000 scopes of 100 signals
// (100). Then whole window frames through the software canvas: the confirmation page full
// (target 2 x the frame), the progress page partial after a frame hook changed its status line
// and named the line's box (0.5 x), and the demo window with 200 rows (800 x 600) full (6 x).
// With TOLVUI_PROF set each frame prints its "[prof]" split.
//
//   tolvui_bench [themes folder] [rounds]
//
// A plain timing program, so that the same figures come from the Windows build under Wine.
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <string>

#include "apps/uninstall/meta.h"
#include "apps/uninstall/window.h"
#include "tolvui/app/headless.h"
#include "tolvui/core/layout.h"
#include "tolvui/demo/demo.h"
#include "tolvui/paint/paint.h"
#include "tolvui/tolvui_testing.h"
#include "tolvui/ui/widgets.h"

#include "candidate_page.h"

using namespace bench;
using namespace tolvui;

namespace {

namespace uninst = kavelune::uninstall;

constexpr std::string_view kBenchManifest =
    "[app]\nid = \"Kavelune\"\ndisplay_name = \"Kavelune 输入法\"\nversion = \"1.0.0\"\npublisher = \"P\"\n"
    "main_exe = \"kavelune_input.exe\"\n"
    "[localdata]\ncache_dirs = [\"cache\", \"logs\"]\nstate_files = [\"state.json\"]\n";

// The uninstaller's window as it opens (its confirmation page), without a worker.
std::optional<uninst::UninstallWindow> uninstall_window() {
  static const bool stored = [] {
    auto manifest = uninst::parse_manifest(kBenchManifest);
    if (manifest) uninst::meta::store_manifest(std::move(*manifest));
    return manifest.has_value();
  }();
  if (!stored) return std::nullopt;
  uninst::WindowInputs in;
  in.install_dir = "C:\\Program Files\\Kavelune";
  in.data_dir = "C:\\Users\\user\\AppData\\Roaming\\Kavelune";
  in.actions.start_thread = [](std::function<void()>) -> kavelune::Result<void> { return {}; };
  in.actions.exit_process = [](uint32_t) {};
  return uninst::build_uninstall_window(std::move(in));
}

size_t shown_nodes(const NodeTree& tree) {
  size_t n = 0;
  for (uint32_t i = 0; i < tree.slots.size(); ++i) n += tree.slots[i].node && tree.is_shown({i, tree.slots[i].generation});
  return n;
}

// Layout of the whole tree and one hit test, as one pointer move after a change does.
double layout_and_hit_ms(NodeTree& tree, TextSystem& text, int rounds, int32_t w = 480, int32_t h = 440) {
  layout_window(tree, w, h, text);  // warms the text caches
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto t = Clock::now();
    layout_window(tree, w, h, text);
    const auto hit = tree.hit_test(w / 2 + i % 7, h - 40 - i % 5);
    ms.push_back(ms_since(t));
    if (hit && hit->index == UINT32_MAX) std::puts("");
  }
  return percentile(ms, 0.5);
}

void window_frames(double frame, int rounds) {
  clear_frame_hooks();
  std::optional<uninst::UninstallWindow> w = uninstall_window();
  auto text = TextSystem::create();
  if (!w || !text) return;
  WindowState page(std::move(w->root), w->options, std::move(*text));
  HeadlessDriver d(page, uint32_t(w->size.w), uint32_t(w->size.h));
  d.frame();
  d.frame();
  const double full = frame_ms(d, rounds, [&](int) { page.invalidate_all(); });
  std::printf("%-44s p50 %.4f ms = %.3f x frame (target 2)\n", "confirmation page full frame", full,
              frame > 0 ? full / frame : 0);

  // The progress page's status line: where it is drawn is the box a status change repaints.
  const uninst::WindowSignals& s = w->signals;
  s.page.set(1);
  s.status_text.set("正在删除程序文件 000");
  d.frame();
  testing::RecordingCanvas canvas(page.text());
  paint_tree(page.tree(), canvas, PaintPass{*current_theme()});
  std::optional<IntRect> status_box;
  for (const auto& op : canvas.ops) {
    if (op.name == "draw_text" && op.text == "正在删除程序文件 000") {
      status_box = IntRect{int32_t(op.rect.x), int32_t(op.rect.y), int32_t(op.rect.w) + 1, int32_t(op.rect.h) + 1};
    }
  }
  // As the uninstaller's hook would: the worker's message changes the text, and the hook names
  // the line's box so that the frame stays partial.
  add_frame_hook([&](NodeTree&, NodeId) {
    EventOutcome o;
    o.repaint_rect = status_box;
    return o;
  });
  d.frame();
  bool all_partial = true;
  const double partial = frame_ms(d, rounds, [&](int i) {
    all_partial = all_partial && (i == 0 || page.present_region().partial);
    uninst::send_to_window(*w->run, uninst::UiStatus{fmt::format("正在删除程序文件 {:03}", i % 1000)});
  });
  std::printf("%-44s p50 %.4f ms = %.3f x frame (target 0.5)%s\n", "progress page partial (status line hook)", partial,
              frame > 0 ? partial / frame : 0, status_box && all_partial ? "" : " (some frames were full!)");
  clear_frame_hooks();

  auto dtext = TextSystem::create();
  if (!dtext) return;
  demo::DemoState st;
  WindowState demo_window(demo::build_demo(st), {}, std::move(*dtext));
  HeadlessDriver dd(demo_window, demo::kDemoWidth, demo::kDemoHeight);
  dd.frame();
  dd.frame();
  const double demo_full = frame_ms(dd, rounds, [&](int) { demo_window.invalidate_all(); });
  std::printf("%-44s p50 %.4f ms = %.3f x frame (target 6)\n", "demo window (200 rows) full frame", demo_full,
              frame > 0 ? demo_full / frame : 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path themes = argc > 1 ? argv[1] : "data/themes";
  const int rounds = argc > 2 ? std::max(10, std::atoi(argv[2])) : 300;
  auto created = TextSystem::create();
  if (!created) {
    std::printf("no text system: %s\n", created.error().message.c_str());
    return 1;
  }
  TextSystem& text = **created;

  const double frame = candidate_warm_frame_ms(themes, rounds);
  std::printf("%-44s p50 %.4f ms\n", "candidate window warm frame", frame);

  std::optional<uninst::UninstallWindow> w = uninstall_window();
  if (!w) {
    std::printf("no manifest\n");
    return 1;
  }
  NodeTree page;
  page.root = std::move(w->root).into_node(page);
  const double page_ms = layout_and_hit_ms(page, text, rounds, w->size.w, w->size.h);
  std::printf("%-44s p50 %.4f ms = %.3f x frame (target 0.2), %zu nodes shown of %zu\n",
              "confirmation page layout + hit test", page_ms, frame > 0 ? page_ms / frame : 0, shown_nodes(page),
              page.slots.size());
  clear_frame_hooks();

  auto keep = Signal<bool>::make(false);

  NodeTree list;
  list.root = testing::checkbox_list(300, keep).into_node(list);
  const double list_ms = layout_and_hit_ms(list, text, rounds);
  std::printf("%-44s p50 %.4f ms = %.3f x frame (target 1)\n", "300 check boxes layout + hit test", list_ms,
              frame > 0 ? list_ms / frame : 0);

  const TextStyle style;
  text.measure("确认卸载", style, false, 0);
  constexpr int kHits = 200000;
  auto t = Clock::now();
  int64_t sink = 0;
  for (int i = 0; i < kHits; ++i) sink += text.measure("确认卸载", style, false, 0).width;
  const double hit_us = ms_since(t) * 1000 / kHits;
  std::printf("%-44s %.3f us (target 0.3)\n", "measure cache hit", hit_us);

  std::vector<double> cold;
  for (int i = 0; i < 200; ++i) {
    const std::string s = "卸载项目 " + std::to_string(i);
    t = Clock::now();
    sink += text.measure(s, style, false, 0).width;
    cold.push_back(ms_since(t));
  }
  std::printf("%-44s p50 %.4f ms\n", "cold measure (a new text)", percentile(cold, 0.5));

  // Where a full frame's time goes: drawing one label again, its layout and lines cached.
  kavelune::ui::draw::PixelBuffer canvas_pixels(480, 440);
  std::fill(canvas_pixels.pixels.begin(), canvas_pixels.pixels.end(), uint8_t{255});
  std::vector<double> drawn;
  TextStyle title = style;
  title.size = 20;
  for (int i = 0; i < 200; ++i) {
    t = Clock::now();
    text.draw(canvas_pixels, "确认卸载", {32, 60, 200, 30}, rgba(0x20, 0x20, 0x20), TextAlign::Start, title, std::nullopt);
    drawn.push_back(ms_since(t));
  }
  std::printf("%-44s p50 %.4f ms\n", "warm draw of one label (20 px)", percentile(drawn, 0.5));

  auto sig = Signal<size_t>::make(0);
  constexpr int kOps = 2000000;
  t = Clock::now();
  for (int i = 0; i < kOps; ++i) sink += int64_t(sig.get());
  const double get_ns = ms_since(t) * 1e6 / kOps;
  t = Clock::now();
  for (int i = 0; i < kOps; ++i) sig.set(size_t(i));
  const double set_ns = ms_since(t) * 1e6 / kOps;
  std::printf("%-44s get %.1f ns, set %.1f ns (target 50)\n", "signal", get_ns, set_ns);

  const size_t slots_before = runtime::stats().slots;
  for (int round = 0; round < 1000; ++round) {
    runtime::open_scope();
    for (int i = 0; i < 100; ++i) Signal<bool>::make(true);
    runtime::close_scope().dispose();
  }
  std::printf("%-44s %zu (target 100)\n", "slots after 1000 scopes of 100 signals", runtime::stats().slots - slots_before);
  window_frames(frame, std::max(10, rounds / 3));
  return sink == 42 ? 2 : 0;
}
