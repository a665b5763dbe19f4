// tolvui_demo: the toolkit's demo window. Without a display (this build has no platform
// window yet) it writes pictures: "--screenshot FILE [SCALE]" the first frame, "--script DIR"
// the scripted walk at scales 1, 1.25 and 2.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tolvui/demo/demo.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "--screenshot") {
    const float scale = argc > 3 ? std::strtof(argv[3], nullptr) : 1.0f;
    if (auto r = tolvui::demo::write_first_frame(argv[2], scale > 0 ? scale : 1.0f); !r) {
      std::fprintf(stderr, "%s\n", r.error().message.c_str());
      return 1;
    }
    return 0;
  }
  if (mode == "--script") {
    auto files = tolvui::demo::run_script(argv[2], {1.0f, 1.25f, 2.0f});
    if (!files) {
      std::fprintf(stderr, "%s\n", files.error().message.c_str());
      return 1;
    }
    for (const auto& f : *files) std::printf("%s\n", f.string().c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: tolvui_demo --screenshot FILE [SCALE] | --script DIR\n");
  return 2;
}
