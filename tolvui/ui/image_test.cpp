// Images: sniffing, SVG sizes and limits, premultiplying, ids, tints, the image view's
// re-rasterising, and real icons decoding to the same pixels on both builds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kavelune/base/siphash.h"
#include "kavelune/base/test_zlib.h"
#include "tolvui/tolvui_testing.h"
#include "tolvui/ui/image.h"

namespace tolvui {
namespace {

std::string svg(int w, int h) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" + std::to_string(h) +
         "'><rect x='0' y='0' width='" + std::to_string(w) + "' height='" + std::to_string(h) + "' fill='#ff0000'/></svg>";
}

std::string gzip(std::string_view data) {
  return kavelune::testing::zlib_compress(data, kavelune::testing::ZlibWrapping::gzip, 9);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Images, Sniffing) {
  const std::string png_sig("\x89PNG\r\n\x1A\n", 8);
  EXPECT_TRUE(is_png(png_sig));
  EXPECT_FALSE(is_png(png_sig.substr(0, 7)));
  std::string at1020(1020, ' ');
  at1020 += "<SVG";
  EXPECT_TRUE(is_svg(at1020));
  std::string at1021(1021, ' ');
  at1021 += "<svg";
  at1021.resize(2000, ' ');
  EXPECT_FALSE(is_svg(at1021));
  EXPECT_TRUE(is_svg("\x1F\x8B"));
  // A PNG signature followed by an SVG document goes to the SVG decoder, which is asked first.
  const auto both = decode_image(png_sig + svg(3, 2));
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->width(), 3u);
}

TEST(Images, SvgSizesAndLimits) {
  struct Case {
    std::string doc;
    std::optional<uint32_t> target;
    uint32_t w, h;
    std::string error;
  };
  const std::vector<Case> cases = {
      {svg(24, 24), std::nullopt, 24, 24, ""},
      {svg(24, 12), 78, 78, 39, ""},
      {svg(300, 1), 10, 10, 1, ""},  // the height is at least 1
      {"<svg xmlns='http://www.w3.org/2000/svg' width='10.2' height='3.5'/>", std::nullopt, 11, 4, ""},
      {svg(0, 10), std::nullopt, 0, 0, "SVG 固有尺寸非法"},
      {svg(100000, 100000), std::nullopt, 0, 0, "SVG 目标尺寸过大或非法"},
      {svg(1, 1000000), 4000, 0, 0, "SVG 目标尺寸过大或非法"},  // tall: the height is bounded too
      {svg(10, 10), 0, 0, 0, "SVG 目标尺寸过大或非法"},
      // Past the drawing's own bound: its reason, not the target size's.
      {"<svg width='512' height='512'>" +
           [] {
             std::string layers;
             for (int i = 0; i < 2000; ++i) layers += "<rect width='512' height='512' fill-opacity='0.02'/>";
             return layers;
           }() +
           "</svg>",
       std::nullopt, 0, 0, "SVG 不予绘制: 在 512x512 上绘制预计超过 30.0 ms（逐个形状所涂像素之和过大）"},
  };
  for (const Case& c : cases) {
    const auto got = rasterize_svg(c.doc, c.target);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << c.doc << ": " << got.error().message;
      EXPECT_EQ(got->width, c.w) << c.doc;
      EXPECT_EQ(got->height, c.h) << c.doc;
    } else {
      ASSERT_FALSE(got.has_value()) << c.doc;
      EXPECT_EQ(got.error().message, c.error) << c.doc;
    }
  }
}

TEST(Images, GzipSvgAndItsCap) {
  const auto small = rasterize_svg(gzip(svg(8, 4)), std::nullopt);
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->width, 8u);
  EXPECT_EQ(small->rgba[0], 255);  // red, straight alpha
  // A few kilobytes that inflate past the limit are refused instead of filling memory.
  std::string bomb = svg(8, 4);
  bomb.insert(bomb.size() - 6, std::string(max_image_bytes() + 1, ' '));
  const auto refused = rasterize_svg(gzip(bomb), std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message.find("larger than"), std::string::npos);
  EXPECT_FALSE(rasterize_svg("\x1F\x8B garbage", std::nullopt).has_value());
}

TEST(Images, FromRgbaPremultipliesAndNumbers) {
  EXPECT_FALSE(Image::from_rgba(DecodedImage{{}, 0, 10}).has_value());
  EXPECT_FALSE(Image::from_rgba(DecodedImage{std::vector<uint8_t>(7), 1, 2}).has_value());
  // 2^30 x 1 pixels need 2^32 bytes, which is 0 in 32 bits: an empty buffer must not pass.
  EXPECT_FALSE(Image::from_rgba(DecodedImage{{}, 0x40000000u, 1}).has_value());
  const DecodedImage px{{200, 100, 50, 128}, 1, 1};
  const auto a = Image::from_rgba(px), b = Image::from_rgba(px);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->id(), b->id());
  const uint8_t* p = a->raster().at(0, 0);  // B, G, R, A premultiplied
  EXPECT_EQ(p[0], 25);
  EXPECT_EQ(p[1], 50);
  EXPECT_EQ(p[2], 100);
  EXPECT_EQ(p[3], 128);
  const Image t = a->tinted(rgba(0, 0, 255, 255));
  EXPECT_NE(t.id(), a->id());
  EXPECT_EQ(t.raster().at(0, 0)[0], 128);
  EXPECT_EQ(t.raster().at(0, 0)[2], 0);
}

TEST(ImageView, RasterisesAtTheShownWidthAndFallsBack) {
  auto text = testing::fixed_text();
  testing::RecordingCanvas canvas(*text, 1.5f);
  auto view = ImageView::from_bytes(svg(24, 24));
  ASSERT_TRUE(view->image().has_value());
  view->paint({{0, 0, 52, 52}, {0, 0, 52, 52}, false, true}, canvas, StyleBlock{});
  EXPECT_EQ(view->svg_width(), 78u);
  EXPECT_EQ(canvas.find("draw_image")->text, "78");

  auto broken = ImageView::from_bytes(svg(0, 10));
  EXPECT_FALSE(broken->image().has_value());
  EXPECT_EQ(broken->measure(0, 0, StyleBlock{}, *text), (TextExtent{48, 48}));
  canvas.ops.clear();
  broken->paint({{0, 0, 52, 52}, {0, 0, 52, 52}, false, true}, canvas, StyleBlock{});
  EXPECT_EQ(canvas.find("fill_rect")->colour, UiTheme{}.bg_secondary);  // the placeholder
}

uint64_t pixel_hash(const Image& image) {
  return kavelune::siphash(1, 3, 0, 0,
                           std::string_view(reinterpret_cast<const char*>(image.raster().pixels.data()),
                                            image.raster().pixels.size()));
}

// The same files decode to the same pixels natively and under Wine.
TEST(Images, RealIconsDecodeAlike) {
  struct Case {
    std::string path;
    bool gzipped;
    uint32_t width;
    uint64_t hash;  // of the premultiplied pixels, as the native build decodes them
  };
  const std::vector<Case> cases = {
      {"/usr/share/icons/Adwaita/256x256/places/user-trash.png", false, 256, 0x669129154be20be9},
      {"/usr/share/icons/Adwaita/scalable/places/folder-symbolic.svg", false, 16, 0x2b56c94c739c57e5},
      {"/usr/share/icons/Adwaita/scalable/places/folder-symbolic.svg", true, 16, 0x2b56c94c739c57e5},
  };
  for (const Case& c : cases) {
    std::string bytes = read_file(c.path);
    if (bytes.empty()) GTEST_SKIP() << "adwaita-icon-theme is not installed";
    if (c.gzipped) bytes = gzip(bytes);
    const auto image = decode_image(bytes);
    ASSERT_TRUE(image.has_value()) << c.path;
    EXPECT_EQ(image->width(), c.width) << c.path;
    const uint64_t h = pixel_hash(*image);
    EXPECT_EQ(h, c.hash) << c.path;
    std::printf("%s%s %ux%u pixels %016llx\n", c.path.c_str(), c.gzipped ? " (gzip)" : "", image->width(),
                image->height(), static_cast<unsigned long long>(h));
  }
}

}  // namespace
}  // namespace tolvui
