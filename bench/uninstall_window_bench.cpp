// The uninstaller's window frames beside the candidate window's warm frame in the same run:
// full frames (software canvas, platform text) of the confirmation page, the delete card, the
// progress page and the finish page, each with a target of 2 x the candidate frame, and a
// status-line change on the progress page as a partial frame (0.5 x). Figures on a shared
// machine are noisy: compare the ratios of one run, not runs.
//
//   uninstall_window_bench [themes folder] [rounds]
//
// A plain timing program, so that the same figures come from the Windows build under Wine.
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "apps/uninstall/meta.h"
#include "apps/uninstall/window.h"
#include "tolvui/app/headless.h"

#include "candidate_page.h"

using namespace bench;
using namespace kavelune::uninstall;

namespace {

constexpr std::string_view kBenchManifest =
    "[app]\nid = \"Kavelune\"\ndisplay_name = \"Kavelune 输入法\"\nversion = \"1.0.0\"\npublisher = \"P\"\n"
    "main_exe = \"kavelune_input.exe\"\n"
    "[localdata]\ncache_dirs = [\"cache\", \"logs\"]\nstate_files = [\"state.json\"]\n";

void report(const char* name, double ms, double frame, double target) {
  std::printf("%-44s p50 %.4f ms = %.3f x frame (target %.1f)\n", name, ms, frame > 0 ? ms / frame : 0, target);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path themes = argc > 1 ? argv[1] : "data/themes";
  const int rounds = argc > 2 ? std::max(10, std::atoi(argv[2])) : 300;
  const double frame = candidate_warm_frame_ms(themes, rounds);
  std::printf("%-44s p50 %.4f ms\n", "candidate window warm frame", frame);

  auto manifest = parse_manifest(kBenchManifest);
  if (!manifest) return 1;
  meta::store_manifest(std::move(*manifest));
  WindowInputs in;
  in.install_dir = "C:\\Program Files\\Kavelune";
  in.data_dir = "C:\\Users\\user\\AppData\\Roaming\\Kavelune";
  in.actions.start_thread = [](std::function<void()>) -> kavelune::Result<void> { return {}; };
  in.actions.exit_process = [](uint32_t) {};
  UninstallWindow w = build_uninstall_window(std::move(in));
  auto text = tolvui::TextSystem::create();
  if (!text) {
    std::printf("no text system: %s\n", text.error().message.c_str());
    return 1;
  }
  tolvui::WindowState window(std::move(w.root), w.options, std::move(*text));
  tolvui::HeadlessDriver d(window, uint32_t(w.size.w), uint32_t(w.size.h));
  d.frame();
  const auto full = [&](int) { window.invalidate_all(); };
  const WindowSignals& s = w.signals;

  report("confirmation page full frame", frame_ms(d, rounds, full), frame, 2);
  s.overlay_open.set(true);
  d.frame();
  report("delete card full frame", frame_ms(d, rounds, full), frame, 2);
  s.overlay_open.set(false);
  s.page.set(1);
  d.frame();
  report("progress page full frame", frame_ms(d, rounds, full), frame, 2);

  // The status line's frame: the window's drain names its box, nothing is added by hand.
  s.status_text.set("正在删除程序文件 000");
  d.frame();
  bool all_partial = true;
  const double partial = frame_ms(d, rounds, [&](int i) {
    all_partial = all_partial && (i == 0 || window.present_region().partial);
    send_to_window(*w.run, UiStatus{fmt::format("正在删除程序文件 {:03}", i % 1000)});
  });
  std::printf("%-44s p50 %.4f ms = %.3f x frame (target 0.5)%s\n", "progress page partial (status line)", partial,
              frame > 0 ? partial / frame : 0, all_partial ? "" : " (some frames were full!)");

  send_to_window(*w.run, UiFinished{"· 正在删除程序文件...: 拒绝访问。 (os error 5)\n\n完整记录：C:\\Temp\\Kavelune-uninstall.log",
                                    false, true});
  d.frame();
  report("finish page (residue) full frame", frame_ms(d, rounds, full), frame, 2);
  return 0;
}
