// The language-bar icon: drawing and publishing all fourteen images of a status with the
// platform's text engine into a real icon memory (render_langbar_icons: a changed status),
// and the answer for an unchanged one. Targets: 3 ms natively and 10 ms under Wine for the
// fourteen images (an eighth of the demonstration's 80 ms frame), 2 us unchanged.
//
//   langbar_icon_bench [rounds]
//
// A plain timing program rather than Google Benchmark, so that the same figures come from the
// Windows build under Wine.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kavelune/langbar/icon_publisher.h"
#include "kavelune/platform/process.h"

#include "candidate_page.h"

using namespace kavelune;

namespace {

using IconClock = std::chrono::steady_clock;

double icon_ms_since(IconClock::time_point start) {
  return std::chrono::duration<double, std::milli>(IconClock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::string name = langbar::icon_section_name(true, "_bench" + std::to_string(platform::current_process_id()));
  auto publisher = langbar::IconPublisher::create({.section_name = name});
  if (!publisher) {
    std::fprintf(stderr, "icon memory: %s\n", publisher.error().message.c_str());
    return 1;
  }
  const char* labels[] = {"中", "英", "A", "五", "拼"};
  coordinator::menu::IconSettings plain;
  coordinator::menu::IconSettings busy;  // badge, triangle and the demonstration's dash
  busy.badge_style = 4;
  busy.badge_alpha = 1;
  busy.full_width_mark = true;
  busy.demo = true;
  struct Style {
    const char* what;
    coordinator::menu::IconSettings settings;
  };
  for (const Style& style : {Style{"render_langbar_icons plain", plain}, Style{"render_langbar_icons badge+mark+ring", busy}}) {
    std::vector<double> ms;
    bridge::StatusUpdateData status;
    status.chinese_mode = true;
    status.full_width = true;
    for (int i = 0; i < rounds + 1; ++i) {
      status.icon_label = labels[i % 5];
      status.chinese_punct = (i / 5) % 2 == 0;
      coordinator::menu::IconSettings s = style.settings;
      s.frame = uint32_t(i % 40);
      const auto start = IconClock::now();
      if (!(*publisher)->render(status, s, i != 0)) {  // a new style drops the cache
        std::fprintf(stderr, "round %d published nothing\n", i);
        return 1;
      }
      if (i > 0) ms.push_back(icon_ms_since(start));  // the first one warms the font caches
    }
    std::printf("%-40s n=%zu p50=%.3f ms p99=%.3f ms max=%.3f ms (target 3 ms native, 10 ms Wine)\n", style.what,
                ms.size(), bench::percentile(ms, 0.5), bench::percentile(ms, 0.99), bench::percentile(ms, 1.0));
  }
  bridge::StatusUpdateData same;
  same.chinese_mode = true;
  same.icon_label = "中";
  (void)(*publisher)->render(same, plain, true);
  constexpr int kUnchanged = 200000;
  const auto start = IconClock::now();
  int published = 0;
  for (int i = 0; i < kUnchanged; ++i) published += (*publisher)->render(same, plain, true) ? 1 : 0;
  const double us = icon_ms_since(start) * 1000 / kUnchanged;
  std::printf("%-40s n=%d mean=%.3f us (target 2 us), published %d\n", "render_langbar_icons unchanged", kUnchanged, us,
              published);
  return published == 0 ? 0 : 1;
}
