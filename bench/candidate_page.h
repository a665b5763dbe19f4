// bench/candidate_page.h: the candidate page and the timing helpers of the candidate-window
// frame benchmark, shared with the benchmarks that compare their frames to it.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kavelune/platform/window_system.h"
#include "kavelune/theme/theme_load.h"
#include "kavelune/ui/candidate_window.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The page after `keys` letters of "nihaozhongguo": 7 rows with their codes as comments.
inline kavelune::ui::CandidateView page_for(size_t keys) {
  static const char* words[] = {"你好", "你", "拟", "泥", "逆", "尼", "呢", "中国", "中", "种", "重", "众", "钟", "忠"};
  static const char* codes[] = {"ni hao", "ni", "ni", "ni", "ni", "ni", "ne", "zhong guo", "zhong", "zhong", "zhong",
                                "zhong", "zhong", "zhong"};
  const std::string input = std::string("nihaozhongguo").substr(0, 1 + keys % 13);
  kavelune::ui::CandidateView v;
  v.preedit = input;
  v.preedit_caret = uint32_t(input.size());
  for (size_t i = 0; i < 7; ++i) {
    const size_t w = (keys + i) % 14;
    v.rows.push_back({.text = words[w], .comment = codes[w]});
  }
  v.page = 1;
  v.page_count = 4;
  v.caret_x = 400;
  v.caret_y = 300;
  v.caret_height = 20;
  return v;
}

// The times of `rounds` warm frames, a new page each, recycled as presenting does; none when a
// frame fails.
inline std::vector<double> time_warm_frames(kavelune::ui::CandidateWindow& window, int rounds) {
  std::vector<double> warm;
  for (int i = 0; i < rounds; ++i) {
    window.store(page_for(size_t(i + 1)));
    const auto t = Clock::now();
    auto f = window.render_frame();
    warm.push_back(ms_since(t));
    if (!f) return {};
    window.recycle(std::move(*f));
  }
  return warm;
}

// Median of `rounds` frames of a headless driver (anything with `frame()`), each after `before`
// has run with the round's number.
template <typename Driver, typename Before>
double frame_ms(Driver& d, int rounds, Before before) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    before(i);
    const auto t = Clock::now();
    d.frame();
    ms.push_back(ms_since(t));
  }
  return percentile(ms, 0.5);
}

// The median warm frame of the candidate window in the default theme from `themes`: the
// yardstick other windows' frames are set beside; 0 when the window cannot be made.
inline double candidate_warm_frame_ms(const std::filesystem::path& themes, int rounds) {
  std::shared_ptr<const kavelune::theme::ResolvedTheme> theme;
  const std::vector<std::filesystem::path> roots{themes};
  if (auto loaded = kavelune::theme::load_resolved_theme(roots, "default", false)) {
    theme = std::make_shared<const kavelune::theme::ResolvedTheme>(std::move(*loaded));
  }
  auto ws = kavelune::platform::make_window_system();
  auto engine = kavelune::ui::draw::TextEngine::create(24);
  if (!engine) return 0;
  auto window = kavelune::ui::CandidateWindow::create(*ws, std::move(*engine), std::nullopt, {});
  if (!window) return 0;
  (*window)->set_theme(theme);
  (*window)->store(page_for(0));
  (*window)->render_frame();
  return percentile(time_warm_frames(**window, rounds), 0.5);
}

}  // namespace bench
