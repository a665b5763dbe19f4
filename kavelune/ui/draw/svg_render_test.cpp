#include "kavelune/ui/draw/svg_render.h"

#include <gtest/gtest.h>

#include <string>

namespace kavelune::ui::draw {
namespace {

uint8_t alpha_at(const PixelBuffer& p, uint32_t x, uint32_t y) { return p.pixels[(size_t{y} * p.width + x) * 4 + 3]; }

// Shapes many times the picture's size after the view box's scale: they are clipped to the
// picture, and what reaches it is covered as a small shape would be.
TEST(RenderSvg, ShapesFarLargerThanThePictureFillWhatTheyCover) {
  struct Case {
    const char* name;
    std::string document;
    uint8_t left, right;  // alpha at (8, 32) and (56, 32)
  };
  for (const Case& c : std::initializer_list<Case>{
           {"whole", R"(<svg viewBox="0 0 1 1"><rect width="8887" height="8887"/></svg>)", 255, 255},
           {"from far left to the middle",
            R"(<svg viewBox="0 0 1 1"><rect x="-8887" y="-8887" width="8887.5" height="17774"/></svg>)", 255, 0},
           {"from the middle to far right, even-odd",
            R"(<svg viewBox="0 0 1 1"><path fill-rule="evenodd" d="M0.5 -9000H9000V9000H0.5Z"/></svg>)", 0, 255},
           {"a stroke wider than the picture",
            R"(<svg viewBox="0 0 1 1"><path d="M-9000 0.5H9000" stroke="#000" stroke-width="9000"/></svg>)", 255, 255},
       }) {
    const std::optional<PixelBuffer> p = render_svg(c.document, 64, 64);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(alpha_at(*p, 8, 32), c.left) << c.name;
    EXPECT_EQ(alpha_at(*p, 56, 32), c.right) << c.name;
  }
  const std::optional<PixelBuffer> whole = render_svg(R"(<svg viewBox="0 0 1 1"><rect width="8887" height="8887"/></svg>)", 64, 64);
  ASSERT_TRUE(whole);
  for (size_t i = 0; i < whole->pixels.size(); i += 4) {
    ASSERT_EQ(whole->pixels[i + 3], 255) << "pixel " << i / 4;
    ASSERT_EQ(whole->pixels[i], 0) << "pixel " << i / 4;
  }
}

// Each limit refuses the picture whole once passed, and lets the same document through below it.
TEST(RenderSvg, DocumentsPastALimitDrawNothing) {
  const std::string three_rects =
      R"(<svg viewBox="0 0 8 8"><rect width="8" height="8"/><rect width="8" height="8"/><rect width="4" height="4"/></svg>)";
  const std::string circle = R"(<svg viewBox="0 0 8 8"><circle cx="4" cy="4" r="4"/></svg>)";
  const std::string far_point = R"(<svg viewBox="0 0 1 1"><path d="M0 0H1V1L20000 1Z"/></svg>)";
  const std::string wide_stroke = R"(<svg viewBox="0 0 1 1"><path d="M0 0.5H1" stroke="#000" stroke-width="20000"/></svg>)";
  const std::string round_stroke =
      R"(<svg viewBox="0 0 8 8"><path d="M0 4H8" stroke="#000" stroke-width="400000" stroke-linejoin="round"/></svg>)";
  struct Case {
    const char* name;
    const std::string& document;
    SvgLimits passed, kept;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"paths", three_rects, {.paths = 2}, {.paths = 3}},
           {"points", circle, {.points = 15}, {.points = 16}},  // four curves and the closing line
           {"coordinate", far_point, {.coordinate = 1e6f}, {.coordinate = 2e6f}},
           {"coordinate of a stroke's outline", wide_stroke, {.coordinate = 1e6f}, {.coordinate = 4e6f}},
           {"segments", circle, {.segments = 4}, {.segments = 100}},
           {"segments of round joins", round_stroke, {.segments = 1000}, {.segments = 100'000}},
           {"area", three_rects, {.area = 2 * 64 * 64}, {.area = 2 * 64 * 64 + 32 * 32}},
       }) {
    EXPECT_FALSE(render_svg(c.document, 64, 64, c.passed)) << c.name;
    EXPECT_TRUE(render_svg(c.document, 64, 64, c.kept)) << c.name;
  }
}

// CSS classes: a class whose rules never close would have the parser read through a null
// pointer where an element names it; such a document is refused, a sound one drawn.
TEST(RenderSvg, AStyleClassWithoutClosedRulesIsRefused) {
  const std::string rect = R"(<rect class="a" width="4" height="4"/></svg>)";
  for (const std::string& style : {std::string("<style>.a {</style>"), std::string("<style>.b, .a</style>"),
                                   std::string("<defs><style>.a { fill: #f00 <x/> }</style></defs>")}) {
    const std::string document = R"(<svg width="4" height="4">)" + style + rect;
    EXPECT_FALSE(render_svg(document, 4, 4)) << style;
    EXPECT_FALSE(svg_intrinsic_size(document)) << style;
  }
  const std::optional<PixelBuffer> red =
      render_svg(R"(<svg width="4" height="4"><style>.a { fill: #f00 }</style>)" + rect, 4, 4);
  ASSERT_TRUE(red);
  EXPECT_EQ(red->pixels[2], 255);
  EXPECT_EQ(red->pixels[3], 255);
}

}  // namespace
}  // namespace kavelune::ui::draw
