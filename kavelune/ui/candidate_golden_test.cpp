// Golden pictures of the candidate window: the default theme in both palettes at 96, 144 and
// 192 DPI, drawn with the real text engine and Noto Sans CJK SC (fonts-noto-cjk, which
// scripts/setup installs), compared with the pictures kept in kavelune/ui/golden. A change in
// what the window draws shows as a failing picture; when the change is meant, write the pictures
// again and look at them before committing:
//
//   KV_UPDATE_GOLDEN=1 KV_TEST_DATA=$PWD build/native-asan/kavelune/ui/ui_test --gtest_filter='CandidateGolden.*'
//
// Native only: under Wine the text comes from DirectWrite, whose glyph shapes and grey levels
// are not FreeType's, so no one set of pictures holds for both builds. What the Windows build
// draws is checked there by the pixel and layout tests of candidate_window_test.cpp and by the
// contrast test of the shipped themes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <zlib.h>

#include "kavelune/platform/offscreen_window_system.h"
#include "kavelune/theme/theme_load.h"
#include "kavelune/ui/candidate_window.h"
#include "kavelune/ui/draw/image_decode.h"
#include "kavelune/ui/draw/png_write.h"

namespace kavelune::ui::candidate_golden {
namespace {

namespace fs = std::filesystem;

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// How far two pictures may part: a pixel counts as changed when one of its channels moves by
// more than kChannelSlack (the rasteriser's rounding between library builds), and at most
// kChangedShare of the pixels may change. Text moved by one pixel changes every edge of every
// glyph, many times that share; the test below shows it on the first picture.
constexpr int kChannelSlack = 24;
constexpr double kChangedShare = 0.002;

struct Difference {
  bool same_size = false;
  size_t changed = 0;
  size_t total = 0;
  bool within() const { return same_size && double(changed) <= kChangedShare * double(total); }
};

Difference compare(const Picture& a, const Picture& b) {
  Difference d;
  d.same_size = a.width == b.width && a.height == b.height && a.rgba.size() == b.rgba.size();
  if (!d.same_size) return d;
  d.total = size_t{a.width} * a.height;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    for (size_t k = 0; k < 4; ++k) {
      if (std::abs(int(a.rgba[i + k]) - int(b.rgba[i + k])) > kChannelSlack) {
        ++d.changed;
        break;
      }
    }
  }
  return d;
}

// The picture one pixel to the right, its first column repeated.
Picture shifted_right(const Picture& p) {
  Picture out = p;
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = p.width; x-- > 1;) {
      std::copy_n(&p.rgba[(size_t{y} * p.width + x - 1) * 4], 4, &out.rgba[(size_t{y} * p.width + x) * 4]);
    }
  }
  return out;
}

view::CandidateView golden_view() {
  view::CandidateView v;
  v.preedit = "ni";
  v.preedit_caret = 2;
  v.rows = {{.text = "你", .label = "1", .comment = "ni"}, {.text = "泥", .label = "2"}};
  v.selected = 0;
  v.hover = 1;
  v.page = 1;
  v.page_count = 2;
  v.caret_x = 100;
  v.caret_y = 300;
  v.caret_height = 20;
  return v;
}

// The frame laid over an opaque grey desktop, on which the shadow of either palette shows: the
// pictures keep no alpha, whose low values would make the colours of the shadow's edge noise.
constexpr uint8_t kDesktop = 0xD0;

struct Drawn {
  draw::PixelBuffer pixels;  // opaque
  Picture picture;           // the same in RGBA, as a PNG reads back
};

std::optional<Drawn> render(const fs::path& themes, bool dark, float dpi) {
  const fs::path roots[] = {themes};
  auto theme = theme::load_resolved_theme(roots, "default", dark);
  if (!theme) {
    ADD_FAILURE() << theme.error().message;
    return std::nullopt;
  }
  platform::OffscreenWindowSystem ws;
  ws.set_monitors({platform::MonitorInfo{.full = {0, 0, 1920, 1080}, .work = {0, 0, 1920, 1040}, .dpi = dpi}});
  auto engine = draw::TextEngine::create(float(theme->font_size));
  if (!engine) {
    ADD_FAILURE() << engine.error().message;
    return std::nullopt;
  }
  engine->set_font_family("Noto Sans CJK SC");
  auto window = CandidateWindow::create(ws, std::move(*engine), std::nullopt, {});
  if (!window) {
    ADD_FAILURE() << window.error().message;
    return std::nullopt;
  }
  (*window)->set_theme(std::make_shared<const theme::ResolvedTheme>(std::move(*theme)));
  (*window)->store(golden_view());
  auto frame = (*window)->render_frame();
  if (!frame) {
    ADD_FAILURE() << "no frame";
    return std::nullopt;
  }
  Drawn out;
  // Where the shadow is fainter than alpha 10 it is left out; the rest of it stays in.
  out.pixels = draw::crop_to_content(frame->pixels);
  for (size_t i = 0; i + 3 < out.pixels.pixels.size(); i += 4) {
    uint8_t* p = &out.pixels.pixels[i];
    for (int k = 0; k < 3; ++k) p[k] = uint8_t(p[k] + (kDesktop * (255 - p[3]) + 127) / 255);
    p[3] = 255;
  }
  out.picture = Picture{out.pixels.width, out.pixels.height, platform::premultiplied_bgra_to_rgba(out.pixels.pixels)};
  return out;
}

// An opaque picture as an 8-bit RGB PNG, each row with the filter that leaves the smallest sum,
// deflated at zlib's best: the pictures stay small in the tree.
std::string rgb_png(const Picture& p) {
  const size_t row = size_t{p.width} * 3;
  std::vector<uint8_t> rgb(row * p.height);
  for (size_t i = 0, j = 0; i + 3 < p.rgba.size(); i += 4, j += 3) std::copy_n(&p.rgba[i], 3, &rgb[j]);
  std::string raw;
  std::vector<uint8_t> line(row), best(row);
  for (uint32_t y = 0; y < p.height; ++y) {
    const uint8_t* cur = &rgb[y * row];
    const uint8_t* up = y > 0 ? &rgb[(y - 1) * row] : nullptr;
    uint64_t best_sum = UINT64_MAX;
    uint8_t best_filter = 0;
    for (uint8_t filter = 0; filter < 5; ++filter) {
      uint64_t sum = 0;
      for (size_t x = 0; x < row; ++x) {
        const int a = x >= 3 ? cur[x - 3] : 0, b = up ? up[x] : 0, c = x >= 3 && up ? up[x - 3] : 0;
        int predicted = 0;
        if (filter == 1) predicted = a;
        if (filter == 2) predicted = b;
        if (filter == 3) predicted = (a + b) / 2;
        if (filter == 4) {
          const int q = a + b - c, pa = std::abs(q - a), pb = std::abs(q - b), pc = std::abs(q - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        line[x] = uint8_t(cur[x] - predicted);
        sum += std::min<int>(line[x], 256 - line[x]);
      }
      if (sum < best_sum) best_sum = sum, best_filter = filter, best = line;
    }
    raw += char(best_filter);
    raw.append(best.begin(), best.end());
  }
  uLongf packed_size = compressBound(uLong(raw.size()));
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
            uLong(raw.size()), Z_BEST_COMPRESSION);
  packed.resize(packed_size);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  const auto chunk = [&](std::string_view type, std::string_view body) {
    const auto be32 = [&](uint32_t v) {
      for (int s = 24; s >= 0; s -= 8) out += char(v >> s);
    };
    be32(uint32_t(body.size()));
    const std::string typed = std::string(type) + std::string(body);
    out += typed;
    be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
  };
  std::string header;
  for (const uint32_t v : {p.width, p.height}) {
    for (int s = 24; s >= 0; s -= 8) header += char(v >> s);
  }
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, standard filters, no interlace
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return out;
}

std::optional<Picture> read_golden(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto decoded = draw::decode_png_bytes(bytes.str(), 64u << 20);
  if (!decoded) return std::nullopt;
  return Picture{decoded->width, decoded->height, std::move(decoded->rgba)};
}

TEST(CandidateGolden, DefaultThemeInBothPalettesAtThreeScales) {
  const char* data = std::getenv("KV_TEST_DATA");
  if (!data) GTEST_SKIP() << "KV_TEST_DATA is not set";
  const fs::path themes = fs::path(data) / "data" / "themes";
  const fs::path golden = fs::path(data) / "kavelune" / "ui" / "golden";
  const bool update = std::getenv("KV_UPDATE_GOLDEN") != nullptr;
  bool tolerance_checked = false;
  for (const bool dark : {false, true}) {
    for (const float dpi : {96.0f, 144.0f, 192.0f}) {
      const std::string name = fmt::format("candidate_default_{}_{}.png", dark ? "dark" : "light", int(dpi));
      SCOPED_TRACE(name);
      const std::optional<Drawn> frame = render(themes, dark, dpi);
      ASSERT_TRUE(frame);
      if (update) {
        fs::create_directories(golden);
        std::ofstream(golden / name, std::ios::binary) << rgb_png(frame->picture);
        continue;
      }
      const Picture* drawn = &frame->picture;
      const std::optional<Picture> kept = read_golden(golden / name);
      ASSERT_TRUE(kept) << "no golden picture " << (golden / name) << "; write it with KV_UPDATE_GOLDEN=1";
      const Difference d = compare(*drawn, *kept);
      EXPECT_TRUE(d.within()) << fmt::format(
          "drawn {}x{}, kept {}x{}: {} of {} pixels changed (fonts-noto-cjk missing, or the drawing changed)",
          drawn->width, drawn->height, kept->width, kept->height, d.changed, d.total);
      if (!tolerance_checked) {
        tolerance_checked = true;
        EXPECT_FALSE(compare(shifted_right(*drawn), *kept).within()) << "the tolerance lets a 1-pixel shift through";
      }
    }
  }
}

}  // namespace
}  // namespace kavelune::ui::candidate_golden
