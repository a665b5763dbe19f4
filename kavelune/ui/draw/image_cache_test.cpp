/*
 * Google Test cases that drive the image cache and the SVG icon painter through their public calls
 * and check the resulting pixels, log lines and byte counts. The fixture writes small pictures
 * into a temporary directory and passes their paths to a cache. Raster tests rely on a picture
 * whose red and green channels store its own coordinates, so an output pixel can be read back as
 * the source pixel it was sampled from. Buffers hold B, G, R, A, and the expected byte vectors are
 * written in that order. The box test also takes a layout through measure, arrange and paint.
 */
#include "kavelune/ui/draw/image_cache.h"

#include <gtest/gtest.h>

#include <fstream>

#include <webp/encode.h>

#include "kavelune/base/log_capture.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/ui/draw/fake_text.h"
#include "kavelune/ui/draw/layout.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kavelune::ui::draw {
namespace {

// A picture whose pixel (x, y) is red x, green y, blue 7 and opaque, so a sampled output pixel
// names its source.
std::vector<uint8_t> coordinates(uint32_t w, uint32_t h) {
  // Rows go top to bottom without padding, 4 bytes a pixel. Coordinates are stored in 8 bits, so a
  // side above 256 would wrap and make two source pixels look alike; the widest picture built this
  // way is 100.
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) rgba.insert(rgba.end(), {uint8_t(x), uint8_t(y), 7, 255});
  }
  return rgba;
}

// Google Test builds a new fixture for each test, so cached pictures and remembered failures do
// not pass from one test to the next.
class ImageCacheTest : public ::testing::Test {
 protected:
  // An empty `rgba` asks for the coordinate picture; otherwise it must hold w * h * 4 bytes of
  // straight alpha. The returned path goes into the cache keys.
  std::string png(const std::string& name, uint32_t w, uint32_t h, std::vector<uint8_t> rgba = {}) {
    if (rgba.empty()) rgba = coordinates(w, h);
    const std::string path = path_to_utf8(dir_ / name);
    EXPECT_TRUE(stbi_write_png(path.c_str(), int(w), int(h), 4, rgba.data(), int(w * 4)));
    return path;
  }
  std::string file(const std::string& name, const std::string& content) {
    // Binary mode keeps the bytes exact, which the WebP content needs. The temporary stream closes
    // at the end of this statement, so the content is written out before a caller opens the path.
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return path_to_utf8(dir_ / name);
  }
  // The source coordinates an output pixel came from; (-1, -1) for a transparent one.
  static std::pair<int, int> source(const PixelBuffer& b, uint32_t x, uint32_t y) {
    const uint8_t* p = b.at(x, y);
    if (p[3] == 0) return {-1, -1};
    // Red is byte 2 and holds x, green is byte 1 and holds y. This reads back exact values only
    // for opaque pictures, because premultiplying by a lower alpha would change both.
    return {p[2], p[1]};
  }

  kavelune::testing::TempDir dir_;
  ImageCache cache_;
};

TEST_F(ImageCacheTest, SamplesEachModeFromTheRightSourcePixels) {
  const std::string path = png("grid.png", 10, 10);
  struct Case {
    FitMode mode;
    uint32_t w, h;
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::pair<int, int>>> probes;
  };
  // Stretch takes floor(out * source / size): x 19 gives 19 * 10 / 20 = 9 and y 4 gives 4 * 10 / 5
  // = 8, where sampling at pixel centres would give 9. Tile takes the remainder, so 13 reads
  // column 3. Center crops (10 - 4) / 2 = 3 columns on the left and leaves (14 - 10) / 2 = 2 clear
  // rows above and below.
  const std::vector<Case> cases = {
      {FitMode::Stretch, 20, 5, {{{0, 0}, {0, 0}}, {{19, 4}, {9, 8}}, {{7, 3}, {3, 6}}}},
      {FitMode::Tile, 25, 12, {{{13, 11}, {3, 1}}, {{24, 0}, {4, 0}}}},
      {FitMode::Center, 4, 14, {{{0, 0}, {-1, -1}}, {{0, 2}, {3, 0}}, {{3, 11}, {6, 9}}, {{0, 12}, {-1, -1}}}},
  };
  for (const Case& c : cases) {
    const PixelBuffer* out = cache_.scaled_image({path, c.mode, {}, c.w, c.h, 0});
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->width, c.w);
    for (const auto& [at, want] : c.probes) {
      EXPECT_EQ(source(*out, at.first, at.second), want) << int(c.mode) << " " << at.first << "," << at.second;
    }
  }
}

TEST_F(ImageCacheTest, NineSliceKeepsCornersAndFallsBackToStretching) {
  const std::string path = png("frame.png", 10, 10);
  const PixelBuffer* out = cache_.scaled_image({path, FitMode::NineSlice, {3, 3, 3, 3}, 30, 20, 0});
  ASSERT_NE(out, nullptr);
  for (uint32_t i = 0; i < 3; ++i) {
    for (uint32_t j = 0; j < 3; ++j) {
      EXPECT_EQ(source(*out, j, i), (std::pair<int, int>(j, i)));                // top left
      // The last 3 output pixels start at 30 - 3 = 27 and 20 - 3 = 17, and map one to one onto the
      // source from 10 - 3 = 7.
      EXPECT_EQ(source(*out, 27 + j, 17 + i), (std::pair<int, int>(7 + j, 7 + i)));  // bottom right
    }
  }
  EXPECT_EQ(source(*out, 3, 3), (std::pair<int, int>(3, 3)));   // the middle starts at the inset
  // Across: 3 + floor((26 - 3) * 4 / 24) = 6. Down: 3 + floor((16 - 3) * 4 / 14) = 6. Both are the
  // last source pixel before the far inset at 7.
  EXPECT_EQ(source(*out, 26, 16), (std::pair<int, int>(6, 6)));  // and stretches 4 over 24 / 14
  EXPECT_EQ(source(*out, 15, 10), (std::pair<int, int>(5, 5)));

  // Insets of 6 and 6 do not fit 10 pixels: stretched across, sliced down.
  const PixelBuffer* wide = cache_.scaled_image({path, FitMode::NineSlice, {2, 6, 2, 6}, 30, 20, 0});
  const PixelBuffer* stretched = cache_.scaled_image({path, FitMode::Stretch, {}, 30, 20, 0});
  ASSERT_NE(wide, nullptr);
  ASSERT_NE(stretched, nullptr);
  // Only x is compared, since the fallback is decided for each axis: left and right need 12 of 10
  // pixels, while top and bottom need 4 of 10 and stay sliced.
  for (uint32_t j = 0; j < 30; ++j) EXPECT_EQ(source(*wide, j, 0).first, source(*stretched, j, 0).first);
}

TEST_F(ImageCacheTest, FitCentresTheScaledPictureAndLeavesTheRestClear) {
  const std::string path = png("wide.png", 100, 50);
  // The scale is the smaller of 40 / 100 and 40 / 50, so the picture becomes 40x20 and fills rows
  // 10 to 29. The last pixel reads floor(39 * 100 / 40) = 97 and floor(19 * 50 / 20) = 47.
  const PixelBuffer* out = cache_.scaled_image({path, FitMode::Fit, {}, 40, 40, 0});
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(source(*out, 20, 9), (std::pair<int, int>(-1, -1)));
  EXPECT_EQ(source(*out, 0, 10), (std::pair<int, int>(0, 0)));
  EXPECT_EQ(source(*out, 39, 29), (std::pair<int, int>(97, 47)));
  EXPECT_EQ(source(*out, 20, 30), (std::pair<int, int>(-1, -1)));
}

TEST_F(ImageCacheTest, PremultipliesAndTints) {
  const std::string path = png("half.png", 1, 1, {200, 100, 50, 128});
  // The pixels are copied out because a returned buffer is valid only until the next call, and two
  // results are compared below.
  const auto bytes = [&](Color tint) {
    const PixelBuffer* out = cache_.scaled_image({path, FitMode::Stretch, {}, 1, 1, tint});
    return out ? out->pixels : std::vector<uint8_t>{};
  };
  // Each colour is scaled by 128 / 255: blue 50 becomes 25, green 100 becomes 50 and red 200
  // becomes 100.
  EXPECT_EQ(bytes(0), (std::vector<uint8_t>{25, 50, 100, 128}));
  EXPECT_EQ(bytes(rgba(255, 0, 0, 0)), bytes(0));  // alpha 0 is no tint
  const std::string opaque = png("opaque.png", 1, 1, {9, 9, 9, 255});
  // A tint replaces the picture's colour and multiplies its alpha: 255 * 128 / 255 = 128, and red
  // is premultiplied to the same 128. Nothing of the grey 9 remains.
  const PixelBuffer* red = cache_.scaled_image({opaque, FitMode::Stretch, {}, 1, 1, rgba(255, 0, 0, 128)});
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->pixels, (std::vector<uint8_t>{0, 0, 128, 128}));
}

TEST_F(ImageCacheTest, FailuresAreRememberedAndLoggedOnce) {
  kavelune::testing::LogCapture log("warn");
  const std::string missing = path_to_utf8(dir_ / "missing.png");
  // The two keys differ in mode and size, and the third call asks for the decoded picture. One
  // warning for all three shows that the failure is remembered by path, not by the full key.
  EXPECT_EQ(cache_.scaled_image({missing, FitMode::Stretch, {}, 4, 4, 0}), nullptr);
  EXPECT_EQ(cache_.scaled_image({missing, FitMode::Tile, {}, 8, 8, 0}), nullptr);
  EXPECT_EQ(cache_.decoded_image(missing), nullptr);
  size_t warnings = 0;
  for (const std::string& line : log.lines()) warnings += line.find("主题背景图解码失败") != std::string::npos;
  EXPECT_EQ(warnings, 1u);

  const std::string path = png("ok.png", 2, 2);
  // These fail for different reasons: a zero height; 2^29 pixels, which take 2 GiB against the 16
  // MiB bound; names without a usable extension, including the data URI, whose text after the last
  // slash has no dot, and ".png", whose only dot comes first; content that is not a PNG; and an
  // extension that is neither a raster type nor svg.
  for (const ImageKey& key : std::initializer_list<ImageKey>{
           {path, FitMode::Stretch, {}, 4, 0, 0},
           {path, FitMode::Stretch, {}, 1u << 29, 1, 0},
           {"data:image/png;base64,AAAA", FitMode::Stretch, {}, 4, 4, 0},
           {file("noext", "x"), FitMode::Stretch, {}, 4, 4, 0},
           {file(".png", "x"), FitMode::Stretch, {}, 4, 4, 0},
           {file("bad.png", "not a png"), FitMode::Stretch, {}, 4, 4, 0},
           {file("icon.svgz", "<svg/>"), FitMode::Stretch, {}, 4, 4, 0},
       }) {
    EXPECT_EQ(cache_.scaled_image(key), nullptr) << key.path << " " << key.width;
  }
}

// A theme picture past the bound on its work draws nothing at any size, and the log says once
// which picture and why; one that passes at a small size and not at a large one is refused from
// then on at every size, so that it does not show behind some frames and not others.
TEST_F(ImageCacheTest, HeavySvgPicturesAreRefusedForGoodWithOneWarning) {
  kavelune::testing::LogCapture log("warn");
  // With the aspect ratio ignored, each rectangle covers the whole output, so the area to paint is
  // n times width times height.
  const auto rects = [](int n) {
    std::string doc = R"(<svg viewBox="0 0 100 100" preserveAspectRatio="none">)";
    for (int i = 0; i < n; ++i) doc += R"(<rect width="100" height="100" fill="#000" fill-opacity=".02"/>)";
    return doc + "</svg>";
  };
  const std::string heavy = file("heavy.svg", rects(1000));
  // The last size paints 1000 * 64 * 16, about 1 million pixels, less than the 2 million of
  // plain.svg, which is drawn below. It is refused because the larger sizes already were.
  for (const auto& [w, h] : {std::pair{751u, 175u}, std::pair{752u, 175u}, std::pair{64u, 16u}}) {
    EXPECT_EQ(cache_.scaled_image({heavy, FitMode::Stretch, {}, w, h, 0}), nullptr) << w;
  }
  const std::string edge = file("edge.svg", rects(20));
  // The order matters: the small size has to succeed first, so that the third call shows a later
  // refusal overriding a size that was already drawn.
  ASSERT_NE(cache_.scaled_image({edge, FitMode::Stretch, {}, 100, 100, 0}), nullptr);
  EXPECT_EQ(cache_.scaled_image({edge, FitMode::Stretch, {}, 1000, 1000, 0}), nullptr);
  EXPECT_EQ(cache_.scaled_image({edge, FitMode::Stretch, {}, 100, 100, 0}), nullptr) << "drawn again after a refusal";
  const std::string plain = file("plain.svg", rects(2));
  EXPECT_NE(cache_.scaled_image({plain, FitMode::Stretch, {}, 1000, 1000, 0}), nullptr);

  std::vector<std::string> warnings;
  for (const std::string& line : log.lines()) {
    if (line.find("主题 SVG 图片不予绘制") != std::string::npos) warnings.push_back(line);
  }
  // Five refused lookups of two files must give two warnings, in the order of first refusal. The
  // count is asserted before the elements are indexed.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find(heavy), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("绘制预计超过"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find(edge), std::string::npos) << warnings[1];
}

TEST_F(ImageCacheTest, DecodesWebpAndSvgOfAnyCase) {
  uint8_t* encoded = nullptr;
  const std::vector<uint8_t> pixels = coordinates(3, 2);
  // The stride is 3 pixels * 4 bytes = 12. Lossless encoding is what allows the exact comparison
  // with `pixels` below. The encoder allocates the output, which WebPFree releases once file() has
  // written a copy.
  const size_t size = WebPEncodeLosslessRGBA(pixels.data(), 3, 2, 12, &encoded);
  ASSERT_GT(size, 0u);
  const std::string webp = file("p.WEBP", std::string(reinterpret_cast<char*>(encoded), size));
  WebPFree(encoded);
  const DecodedImage* decoded = cache_.decoded_image(webp);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->rgba, pixels);

  const std::string svg = file("Square.SVG",
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="5">)"
      R"(<rect x="0" y="0" width="10" height="5" fill="#ff0000"/></svg>)");
  const PixelBuffer* out = cache_.scaled_image({svg, FitMode::Center, {1, 1, 1, 1}, 8, 8, 0});
  ASSERT_NE(out, nullptr);  // modes and insets do not apply: the document fills the size
  // Centred at its own 10x5, the picture would leave row 0 of the 8x8 output clear, so a red
  // corner proves that the document was stretched.
  for (const auto& [x, y] : std::initializer_list<std::pair<uint32_t, uint32_t>>{{0, 0}, {7, 7}, {3, 4}}) {
    EXPECT_EQ((std::vector<uint8_t>(out->at(x, y), out->at(x, y) + 4)), (std::vector<uint8_t>{0, 0, 255, 255}));
  }
  const PixelBuffer* tinted = cache_.scaled_image({svg, FitMode::Stretch, {}, 2, 2, rgba(0, 255, 0, 255)});
  ASSERT_NE(tinted, nullptr);
  EXPECT_EQ((std::vector<uint8_t>(tinted->at(1, 1), tinted->at(1, 1) + 4)), (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(cache_.decoded_image(svg), nullptr);  // natural sizes are for raster pictures
}

TEST_F(ImageCacheTest, StaysWithinItsByteLimits) {
  // A 64x64 buffer takes 64 * 64 * 4 = 16384 bytes, exactly the single-picture bound, so it is
  // still accepted; 65x64 takes 16640 and is not. The 80x80 file would decode to 25600.
  ImageCache small({.decoded_bytes = 20000, .scaled_bytes = 20000, .max_image_bytes = 16384});
  const std::string path = png("p.png", 16, 16);
  for (uint32_t size = 1; size <= 64; ++size) {
    ASSERT_NE(small.scaled_image({path, FitMode::Stretch, {}, size, size, 0}), nullptr) << size;
    EXPECT_LE(small.scaled_bytes(), 20000u);
  }
  // All 64 sizes together would need 357760 bytes. The last two alone take 16384 + 15876 = 32260,
  // so even the second newest has to go.
  EXPECT_LT(small.scaled_count(), 20u);
  // The newest entries stay; a picture past the single-picture bound is refused outright.
  EXPECT_NE(small.scaled_image({path, FitMode::Stretch, {}, 64, 64, 0}), nullptr);
  EXPECT_EQ(small.scaled_image({path, FitMode::Stretch, {}, 65, 64, 0}), nullptr);
  EXPECT_EQ(small.decoded_image(png("big.png", 80, 80)), nullptr);

  for (int i = 0; i < 30; ++i) {
    // Each picture decodes to 1600 bytes, so at most 12 fit in 20000. The names differ because the
    // same path would be found in the cache and add nothing.
    ASSERT_NE(small.decoded_image(png("d" + std::to_string(i) + ".png", 20, 20)), nullptr);
    EXPECT_LE(small.decoded_bytes(), 20000u);
  }
}

TEST_F(ImageCacheTest, SvgGradientsAndStrokesFollowTheDocument) {
  // The lines with url(#l) and url(#r) use the raw string delimiter svg, because the )" inside
  // them would end a plain R"( literal.
  const std::string svg = file("g.svg",
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10" width="20" height="10">)"
      R"(<defs><linearGradient id="l" x1="0%" y1="0%" x2="100%" y2="0%">)"
      R"(<stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#0000ff"/></linearGradient>)"
      R"(<radialGradient id="r" cx="50%" cy="50%" r="50%">)"
      R"(<stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#000000"/></radialGradient></defs>)"
      R"svg(<rect x="0" y="0" width="10" height="10" fill="url(#l)"/>)svg"
      R"svg(<circle cx="15" cy="5" r="5" fill="url(#r)"/>)svg"
      R"(<line x1="0" y1="9.5" x2="20" y2="9.5" stroke="#00ff00" stroke-width="1"/></svg>)");
  // Twice the document's size: every length doubles.
  const PixelBuffer* out = cache_.scaled_image({svg, FitMode::Stretch, {}, 40, 20, 0});
  ASSERT_NE(out, nullptr);
  // Pixel 1 has its centre at 0.75 of the 10 units, 7.5% along the gradient, so red is near 236
  // and blue near 19. Pixel 18 mirrors this at 92.5%. The checks are loose to allow for rounding.
  const uint8_t* left = out->at(1, 5);
  const uint8_t* right = out->at(18, 5);
  EXPECT_GT(left[2], 200);  // red at the rectangle's left end
  EXPECT_LT(left[0], 40);
  EXPECT_GT(right[0], 200);  // blue at its right end
  EXPECT_LT(right[2], 40);
  EXPECT_GT(out->at(30, 10)[1], 200);  // the circle's white centre
  // The centre of row 1 lies 4.25 units from the circle's centre, 85% of the radius, which leaves
  // about 38 of 255.
  EXPECT_LT(out->at(30, 1)[1], 80);    // darker towards its edge
  EXPECT_EQ((std::vector<uint8_t>(out->at(5, 19), out->at(5, 19) + 4)), (std::vector<uint8_t>{0, 255, 0, 255}));
  // The line covers document y 9 to 10, which is rows 18 and 19. The red to blue gradient above it
  // has no green, so any green here would come from the stroke.
  EXPECT_EQ(out->at(5, 17)[1], 0);  // the stroke is 2 pixels high at this size
}

TEST_F(ImageCacheTest, BoxesDrawPicturesAndLayersWhereTheyBelong) {
  TextEngine engine(make_fake_text_backend(), 20);
  const std::string dot = png("dot.png", 2, 2, std::vector<uint8_t>(16, 255));
  LayoutBox box;
  box.width = 20;
  box.height = 10;
  // The layer keeps its natural 2 x 2 and sits 4 pixels inside the bottom-right corner.
  box.layers = {ImageLayer{dot, "bottom-right", 0, -4, -4, 0, 0, 0, 0, 1}};
  box.image = BoxImage{png("fill.png", 1, 1, {0, 0, 255, 255}), "stretch", {}, 0.5f, std::nullopt};
  // Sizes are measured before positions are arranged, and painting uses both. The box then covers
  // x 2 to 21 and y 3 to 12.
  measure(box, engine);
  arrange(box, 2, 3);
  PixelBuffer b(30, 20);
  // The same frame again only looks pictures up.
  for (int frame = 0; frame < 2; ++frame) {
    // Without clearing, the half-opaque picture would blend over the previous frame and alpha
    // would rise from 128 to about 192.
    b.clear();
    paint_box(box, b, engine);
  }
  const auto px = [&](uint32_t x, uint32_t y) { return std::vector<uint8_t>(b.at(x, y), b.at(x, y) + 4); };
  EXPECT_EQ(px(2, 3), (std::vector<uint8_t>{128, 0, 0, 128}));  // the picture at half opacity
  EXPECT_EQ(px(21, 12), (std::vector<uint8_t>{128, 0, 0, 128}));
  EXPECT_EQ(px(1, 3), (std::vector<uint8_t>{0, 0, 0, 0}));
  // Box right 22 - 2 - 4 = 16, bottom 13 - 2 - 4 = 7.
  EXPECT_EQ(px(16, 7), (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(px(17, 8), (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(px(18, 8), (std::vector<uint8_t>{128, 0, 0, 128}));
  EXPECT_EQ(px(16, 9), (std::vector<uint8_t>{128, 0, 0, 128}));
  EXPECT_EQ(px(15, 7), (std::vector<uint8_t>{128, 0, 0, 128}));

  // A layer from an SVG file has no natural size and is not drawn; a missing picture neither.
  LayoutBox plain = box;
  // The copy keeps the arranged position, so it is painted without another measure and arrange.
  // With the picture removed, only the two layers could leave a mark.
  plain.image.reset();
  plain.layers = {ImageLayer{file("l.svg", "<svg/>"), "", -1, 0, 0, 0, 0, 0, 0, 1},
                  ImageLayer{path_to_utf8(dir_ / "gone.png"), "", 0, 0, 0, 0, 0, 4, 4, 1}};
  PixelBuffer empty(30, 20);
  paint_box(plain, empty, engine);
  EXPECT_EQ(empty, PixelBuffer(30, 20));
}

TEST(SvgIcon, DrawsOnlyTheCoverageInTheGivenColour) {
  const char* icon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4" width="4" height="4">)"
                     R"(<rect x="0" y="0" width="2" height="4" fill="#123456"/></svg>)";
  PixelBuffer b(10, 10);
  // The position rounds to (2, 4) and the 4-unit view doubles to 8 pixels. The filled half covers
  // x 2 to 5 from row 4 down, cut off by the buffer's last row, 9.
  draw_svg_icon(b, icon, 2.4f, 3.6f, 8, rgba(0, 0, 255, 255));
  EXPECT_EQ((std::vector<uint8_t>(b.at(2, 4), b.at(2, 4) + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ((std::vector<uint8_t>(b.at(5, 11 - 2), b.at(5, 9) + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(b.at(6, 5)[3], 0);  // the right half of the icon is empty
  EXPECT_EQ(b.at(1, 4)[3], 0);
  EXPECT_EQ(b.at(2, 3)[3], 0);

  PixelBuffer untouched(10, 10);
  // A transparent colour, unreadable SVG text and a position outside the buffer must each leave
  // every pixel as it was.
  draw_svg_icon(untouched, icon, 0, 0, 8, rgba(0, 0, 255, 0));
  draw_svg_icon(untouched, "not svg", 0, 0, 8, rgba(0, 0, 255, 255));
  draw_svg_icon(untouched, icon, 20, 20, 8, rgba(0, 0, 255, 255));
  EXPECT_EQ(untouched, PixelBuffer(10, 10));
  // A size from a theme far past any screen is bounded, not allocated.
  draw_svg_icon(untouched, icon, 0, 0, 1e9f, rgba(0, 0, 255, 255));
  // The icon's right half is empty, so paint at (9, 9) shows that the bounded size still reaches
  // well past this buffer.
  EXPECT_EQ(untouched.at(9, 9)[3], 255);
}

}  // namespace
}  // namespace kavelune::ui::draw
