// tolvui_demo: the toolkit's demo window. Without arguments it opens the window ("--soft" with
// the software renderer; "--file-dialog" opens the system's file dialog from "打开对话框"; "--worker"
// adds a thread whose messages change the status line every 500 ms; "--single KEY" runs once
// per key, a later start handing its arguments over, which are printed). "--shot FILE [SCALE]"
// renders it offscreen through the platform's screenshot mode ("--soft" on the CPU, "--warp" on
// Windows with Direct2D on the WARP driver, the hardware one refused). "--screenshot FILE [SCALE]"
// writes the first frame, "--script DIR" the scripted walk at scales 1, 1.25 and 2.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tolvui/demo/demo.h"
#include "kavelune/base/detached_thread.h"
#include "tolvui/platform/run.h"
#include "tolvui/sync.h"
#ifdef _WIN32
#include "tolvui/platform/win32/d2d_renderer.h"
#endif

namespace {

struct DemoOptions {
  bool worker = false, soft = false, file_dialog = false;
  std::optional<std::string> single;
  std::optional<std::string> shot;
  float scale = 1;
};

int run_window(const DemoOptions& o) {
  tolvui::demo::DemoState st;
  st.system_file_dialog = o.file_dialog;
  tolvui::App app;
  app.window.title = "tolvui 演示";
  app.window.width = int32_t(tolvui::demo::kDemoWidth);
  app.window.height = int32_t(tolvui::demo::kDemoHeight);
  app.window.custom_frame = true;
  app.window.root = tolvui::demo::build_demo(st);
  if (o.soft) app.renderer = tolvui::Renderer::Soft;
  if (o.shot) {
    app.screenshot = *o.shot;
    app.script.scale = o.scale;
  }
  if (o.single) {
    app.single_instance = tolvui::platform::SingleInstance{*o.single, [](const std::vector<std::string>& args) {
                                                             std::string line = "[demo] 另一份启动的参数:";
                                                             for (const std::string& a : args) line += " " + a;
                                                             std::printf("%s\n", line.c_str());
                                                             std::fflush(stdout);
                                                           }};
  }
  auto channel = tolvui::make_ui_channel<std::string>();
  auto rx = std::make_shared<kavelune::Receiver<std::string>>(std::move(channel.receiver));
  tolvui::add_frame_hook([&st, rx](tolvui::NodeTree&, tolvui::NodeId) {
    while (auto text = rx->try_recv()) st.status.set(*text);
    return tolvui::EventOutcome{};
  });
  if (o.worker) {
    kavelune::start_detached_thread([tx = channel.sender] {
      for (int i = 1;; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (tx.send("工作线程消息 " + std::to_string(i))) return;  // the window is gone
      }
    });
  }
  tolvui::platform::run(std::move(app), channel.waker);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--screenshot" && argc > 2) {
    const float scale = argc > 3 ? std::strtof(argv[3], nullptr) : 1.0f;
    if (auto r = tolvui::demo::write_first_frame(argv[2], scale > 0 ? scale : 1.0f); !r) {
      std::fprintf(stderr, "%s\n", r.error().message.c_str());
      return 1;
    }
    return 0;
  }
  if (mode == "--script" && argc > 2) {
    auto files = tolvui::demo::run_script(argv[2], {1.0f, 1.25f, 2.0f});
    if (!files) {
      std::fprintf(stderr, "%s\n", files.error().message.c_str());
      return 1;
    }
    for (const auto& f : *files) std::printf("%s\n", f.string().c_str());
    return 0;
  }
  DemoOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--worker") {
      o.worker = true;
    } else if (a == "--soft") {
      o.soft = true;
    } else if (a == "--file-dialog") {
      o.file_dialog = true;
#ifdef _WIN32
    } else if (a == "--warp") {
      tolvui::platform::win32::set_d2d_fault_hook([](tolvui::platform::win32::D2dCall c) {
        return c == tolvui::platform::win32::D2dCall::OffscreenHardware ? E_FAIL : S_OK;
      });
#endif
    } else if (a == "--single" && i + 1 < argc) {
      o.single = argv[++i];
    } else if (a == "--shot" && i + 1 < argc) {
      o.shot = argv[++i];
      if (i + 1 < argc && argv[i + 1][0] != '-') o.scale = std::strtof(argv[++i], nullptr);
    } else if (a.rfind("--", 0) != 0) {
      continue;  // plain arguments are what a later start hands over
    } else {
      std::fprintf(stderr,
                   "usage: tolvui_demo [--soft] [--warp] [--worker] [--file-dialog] [--single KEY] [--shot FILE [SCALE]] | --screenshot FILE [SCALE] | "
                   "--script DIR\n");
      return 2;
    }
  }
  return run_window(o);
}
