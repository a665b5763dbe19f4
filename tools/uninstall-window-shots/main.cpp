// Writes the uninstaller's window, rendered headless through the software canvas, as PNG
// pictures of its states: the confirmation page, the delete card, the progress page and the
// finish page clean, clean with a restart and with residue.
//
//   uninstall_window_shots [--paths INSTALL_DIR DATA_DIR] OUT_DIR [SCALE] [MANIFEST.toml [LOGO]]
//
// Without a manifest a sample one is used; LOGO is a PNG or SVG file standing for the archive's.
// OUT_DIR/texts.txt lists every drawn text of each state with its logical rectangle
// ("state x y w h text"), so that a script can click the real window where its texts are; the
// paths are the ones the window shows (the hint lines' wrapping moves what is below them).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "apps/uninstall/flows.h"
#include "apps/uninstall/meta.h"
#include "apps/uninstall/window.h"
#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/ui/draw/png_write.h"
#include "tolvui/app/headless.h"
#include "tolvui/paint/paint.h"
#include "tolvui/tolvui_testing.h"

using namespace kavelune::uninstall;

namespace {

constexpr std::string_view kSampleManifest =
    "[app]\nid = \"Kavelune\"\ndisplay_name = \"Kavelune 输入法\"\nversion = \"1.0.0\"\npublisher = \"Kavelune\"\n"
    "main_exe = \"kavelune_input.exe\"\n"
    "[ui]\nuninstall_win = [480, 560]\n"
    "[localdata]\ncache_dirs = [\"cache\", \"logs\"]\nstate_files = [\"state.json\"]\n";

}  // namespace

int main(int argc, char** argv) {
  std::string install_dir = "C:\\Program Files\\Kavelune", data_dir = "C:\\Users\\user\\AppData\\Roaming\\Kavelune";
  if (argc > 3 && std::string_view(argv[1]) == "--paths") {
    install_dir = argv[2];
    data_dir = argv[3];
    argv[3] = argv[0];
    argv += 3;
    argc -= 3;
  }
  if (argc < 2) {
    std::fputs("usage: uninstall_window_shots [--paths INSTALL_DIR DATA_DIR] OUT_DIR [SCALE] [MANIFEST.toml [LOGO]]\n",
               stderr);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const float scale = argc > 2 ? std::strtof(argv[2], nullptr) : 1.0f;
  std::string manifest_text(kSampleManifest);
  if (argc > 3) {
    auto text = kavelune::read_file(argv[3]);
    if (!text) return std::fprintf(stderr, "%s\n", text.error().message.c_str()), 1;
    manifest_text = std::move(*text);
  }
  auto manifest = parse_manifest(manifest_text);
  if (!manifest) return std::fprintf(stderr, "%s\n", manifest.error().message.c_str()), 1;
  meta::store_manifest(std::move(*manifest));
  WindowInputs in;
  in.install_dir = kavelune::path_from_utf8(install_dir);
  in.data_dir = kavelune::path_from_utf8(data_dir);
  in.scale = scale > 0 ? scale : 1.0f;
  if (argc > 4) {
    auto logo = kavelune::read_file(argv[4]);
    if (!logo) return std::fprintf(stderr, "%s\n", logo.error().message.c_str()), 1;
    in.logo = std::move(*logo);
  }
  in.actions.start_thread = [](std::function<void()>) -> kavelune::Result<void> { return {}; };
  in.actions.exit_process = [](uint32_t) {};
  UninstallWindow w = build_uninstall_window(std::move(in));
  auto text = tolvui::TextSystem::create();
  if (!text) return std::fprintf(stderr, "%s\n", text.error().message.c_str()), 1;
  tolvui::WindowState window(std::move(w.root), w.options, std::move(*text));
  window.set_scale(scale);
  fit_window_height(w, window, scale);
  tolvui::HeadlessDriver d(window, uint32_t(std::lround(w.size.w * scale)), uint32_t(std::lround(w.size.h * scale)));
  std::filesystem::create_directories(out);
  std::string texts;
  const auto shot = [&](const char* name) {
    d.frame();
    d.frame();
    tolvui::testing::RecordingCanvas canvas(window.text());
    tolvui::paint_tree(window.tree(), canvas, tolvui::PaintPass{*tolvui::current_theme()});
    for (const auto& op : canvas.ops) {
      if (op.name != "draw_text") continue;
      std::string line = op.text;
      std::replace(line.begin(), line.end(), '\n', ' ');
      texts += fmt::format("{} {} {} {} {} {}\n", name, std::lround(op.rect.x), std::lround(op.rect.y), std::lround(op.rect.w),
                           std::lround(op.rect.h), line);
    }
    const auto file = out / (std::string(name) + ".png");
    if (auto saved = kavelune::ui::draw::save_png(d.surface.pixels(), file); !saved) {
      std::fprintf(stderr, "%s\n", saved.error().message.c_str());
      return false;
    }
    std::printf("%s\n", file.string().c_str());
    return true;
  };
  const WindowSignals& s = w.signals;
  bool ok = shot("page0");
  s.overlay_open.set(true);
  ok = shot("card") && ok;
  s.overlay_open.set(false);
  s.page.set(1);
  send_to_window(*w.run, UiStatus{"正在删除程序文件..."});
  ok = shot("page1") && ok;
  send_to_window(*w.run, UiFinished{"", true, false});
  ok = shot("page2_clean") && ok;
  send_to_window(*w.run, UiFinished{"", true, true});
  ok = shot("page2_reboot") && ok;
  // The warning Wine 8 leaves when it cannot undo the input method, as the run reports it.
  const std::string residue =
      ui_summary({"撤销失败 [反注册系统输入法]: Failed to load input.dll: Module not found. (0x8007007E)"},
                 "C:\\Users\\user\\AppData\\Local\\Temp\\Kavelune-uninstall.log");
  send_to_window(*w.run, UiFinished{residue, false, true});
  ok = shot("page2_residue") && ok;
  if (auto written = kavelune::replace_file(out / "texts.txt", texts); !written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    ok = false;
  }
  return ok ? 0 : 1;
}
