// One candidate-window-like frame: a shadowed rounded window with a composition line and seven
// rows of index, candidate and comment, measured, arranged and painted. Warm frames reuse the
// engine's caches and the shadow mask as a window does from key to key; the cold frame starts
// with a new text engine and an empty shadow cache.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/fake_text.h"
#include "kavelune/ui/draw/layout.h"
#include "kavelune/ui/draw/shadow.h"

namespace {

using namespace kavelune::ui::draw;

const std::vector<std::pair<std::string, std::string>> kRows = {
    {"你好", "nǐ hǎo"}, {"拟好", "nǐ hǎo"}, {"你", "nǐ"},   {"妮", "nī"},
    {"泥", "ní"},       {"尼", "ní"},       {"倪", "ní"}};

LayoutBox text_box(std::string text, Color color, std::optional<float> size = {}) {
  LayoutBox b;
  b.text = std::move(text);
  b.text_color = color;
  b.font_size = size;
  return b;
}

LayoutBox candidate_tree(int highlighted) {
  LayoutBox window;
  window.vertical = true;
  window.padding = {10, 8, 10, 8};
  window.gap = 4;
  window.radius = 8;
  window.background = rgba(255, 255, 255);
  window.border = BoxBorder{rgba(210, 210, 215), 1};
  LayoutBox preedit = text_box("ni hao", rgba(40, 40, 40), 16.0f);
  preedit.caret = 6;
  preedit.caret_width = 1;
  window.children.push_back(preedit);
  for (size_t i = 0; i < kRows.size(); ++i) {
    LayoutBox row;
    row.gap = 8;
    row.align = 1;
    row.padding = {6, 3, 6, 3};
    row.radius = 4;
    row.stretch = true;
    row.id = static_cast<int32_t>(i);
    if (static_cast<int>(i) == highlighted) {
      row.background = rgba(66, 133, 244);
      row.accent_bar = AccentBar{rgba(255, 255, 255), 3, 0.6f, 0};
    }
    row.children.push_back(text_box(std::to_string(i + 1) + ".", rgba(120, 120, 120)));
    row.children.push_back(text_box(kRows[i].first, rgba(20, 20, 20)));
    row.children.push_back(text_box(kRows[i].second, rgba(140, 140, 140), 14.0f));
    window.children.push_back(std::move(row));
  }
  return window;
}

void frame(TextEngine& engine, PixelBuffer& buffer, int key) {
  LayoutBox tree = candidate_tree(key % 7);
  const TextSize size = measure(tree, engine);
  const uint32_t w = static_cast<uint32_t>(size.width) + 24, h = static_cast<uint32_t>(size.height) + 24;
  if (buffer.width != w || buffer.height != h) {
    buffer.reset(w, h);
  } else {
    buffer.clear();
  }
  arrange(tree, 12, 12);
  draw_shadow(buffer, 12, 12, size.width, size.height, 8, 6, 0, 0, 2, rgba(0, 0, 0, 60));
  paint_box(tree, buffer, engine);
  std::vector<HitRegion> regions;
  collect_hit_regions(tree, regions);
  benchmark::DoNotOptimize(regions.data());
}

void BM_WarmFrame(benchmark::State& state) {
  auto engine = TextEngine::create(18);
  if (!engine) return state.SkipWithError(engine.error().message.c_str());
  PixelBuffer buffer;
  frame(*engine, buffer, 0);
  int key = 0;
  for (auto _ : state) frame(*engine, buffer, ++key);
}
BENCHMARK(BM_WarmFrame)->Unit(benchmark::kMicrosecond);

void BM_ColdFrame(benchmark::State& state) {
  for (auto _ : state) {
    clear_shadow_cache();
    auto engine = TextEngine::create(18);
    if (!engine) return state.SkipWithError(engine.error().message.c_str());
    PixelBuffer buffer;
    frame(*engine, buffer, 0);
  }
}
BENCHMARK(BM_ColdFrame)->Unit(benchmark::kMicrosecond);

// The same frame with fixed-metric text: the canvas and layout alone.
void BM_WarmFrameCanvasOnly(benchmark::State& state) {
  TextEngine engine(make_fake_text_backend(), 18);
  PixelBuffer buffer;
  frame(engine, buffer, 0);
  int key = 0;
  for (auto _ : state) frame(engine, buffer, ++key);
}
BENCHMARK(BM_WarmFrameCanvasOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
