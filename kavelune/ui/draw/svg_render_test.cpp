#include "kavelune/ui/draw/svg_render.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <fmt/format.h>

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
    const Result<PixelBuffer> p = render_svg(c.document, 64, 64);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(alpha_at(*p, 8, 32), c.left) << c.name;
    EXPECT_EQ(alpha_at(*p, 56, 32), c.right) << c.name;
  }
  const Result<PixelBuffer> whole = render_svg(R"(<svg viewBox="0 0 1 1"><rect width="8887" height="8887"/></svg>)", 64, 64);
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
  const std::string gradient =
      R"~(<svg viewBox="0 0 8 8"><linearGradient id="g"><stop offset="0" stop-color="#fff"/></linearGradient>)~"
      R"~(<rect width="8" height="8" fill="url(#g)"/></svg>)~";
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
           {"work", three_rects, {.work = 20'000}, {.work = 200'000}},
           {"memory", gradient, {.memory = 100}, {.memory = 1000}},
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
  const Result<PixelBuffer> red =
      render_svg(R"(<svg width="4" height="4"><style>.a { fill: #f00 }</style>)" + rect, 4, 4);
  ASSERT_TRUE(red);
  EXPECT_EQ(red->pixels[2], 255);
  EXPECT_EQ(red->pixels[3], 255);
}

std::string repeat(size_t n, const std::function<std::string(size_t)>& piece) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece(i);
  return out;
}

// Each construct whose count the parser multiplies (or the painter's pixels) at two counts: far
// past the bound the document is refused before it costs its time, with the reason; at an
// ordinary count it is drawn. `doc(n)` is the construct n times.
TEST(RenderSvg, HeavyDocumentsAreRefusedBeforeTheyCostTheirTime) {
  const auto svg = [](uint32_t side, const std::string& body) {
    return fmt::format(R"~(<svg width="{0}" height="{0}">{1}</svg>)~", side, body);
  };
  const auto stops = [&](size_t n) {
    return svg(64, "<linearGradient id=\"g\">" +
                       repeat(n, [](size_t i) { return fmt::format(R"~(<stop offset="{}" stop-color="#fff"/>)~", (i % 100) / 100.0); }) +
                       "</linearGradient>");
  };
  const auto lookups = [&](size_t n) {
    return svg(64, repeat(n, [](size_t i) { return fmt::format(R"~(<linearGradient id="a_shared_prefix_{}"><stop offset="0" stop-color="#fff"/></linearGradient>)~", i); }) +
                       repeat(n, [](size_t) { return std::string(R"~(<rect width="1" height="1" fill="url(#a_shared_prefix_0)"/>)~"); }));
  };
  const auto chains = [&](size_t n) {
    return svg(64, repeat(n, [n](size_t i) { return fmt::format(R"~(<linearGradient id="g{}" xlink:href="#g{}"/>)~", i, (i + 1) % n); }) +
                       repeat(n, [](size_t) { return std::string(R"~(<rect width="1" height="1" fill="url(#g0)"/>)~"); }));
  };
  const auto classes = [&](size_t n) {
    return svg(64, "<style>" + repeat(n, [](size_t i) { return fmt::format(".c{}{{fill:red}}", i); }) + "</style>" +
                       repeat(n, [](size_t) { return std::string(R"~(<rect class="c1" width="1" height="1"/>)~"); }));
  };
  const auto selectors = [&](size_t n) {
    return svg(64, "<style>" + repeat(n, [](size_t i) { return fmt::format(".c{},", i); }) + ".z{" +
                       repeat(n, [](size_t) { return std::string("fill:red;"); }) + "}</style>");
  };
  const auto text = [&](size_t n) { return svg(64, "<!--" + std::string(n, 'x') + "--><rect width=\"9\" height=\"9\"/>"); };
  // Full-picture rectangles at 2 % opacity, drawn at 512 x 512.
  const auto layers = [&](size_t n) {
    return svg(512, repeat(n, [](size_t) { return std::string(R"~(<rect width="512" height="512" fill="#000" fill-opacity="0.02"/>)~"); }));
  };
  struct Case {
    const char* name;
    std::function<std::string(size_t)> doc;
    size_t heavy, ordinary;
    uint32_t side;
    const char* reason;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"stops of one gradient", stops, 50'000, 100, 64, "读取预计"},
           {"gradient references among many gradients", lookups, 3'000, 30, 64, "读取预计"},
           {"gradient reference chains", chains, 3'000, 30, 64, "读取预计"},
           {"class references among many classes", classes, 3'000, 30, 64, "读取预计"},
           {"selectors sharing one rule", selectors, 20'000, 30, 64, "读取预计"},
           {"painted area", layers, 2'000, 10, 512, "绘制预计"},
           {"the text itself", text, 8'000'000, 10'000, 64, "读取预计"},
       }) {
    const std::string heavy = c.doc(c.heavy);
    const auto start = std::chrono::steady_clock::now();
    const Result<PixelBuffer> refused = render_svg(heavy, c.side, c.side);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(refused) << c.name;
    EXPECT_NE(refused.error().message.find(c.reason), std::string::npos) << c.name << ": " << refused.error().message;
    // Refused from its text or its shapes, not after drawing: far below the seconds it would take.
    EXPECT_LT(took, std::chrono::seconds(2)) << c.name;
    EXPECT_FALSE(svg_intrinsic_size(heavy).has_value() && c.reason == std::string_view("读取预计")) << c.name;
    EXPECT_TRUE(render_svg(c.doc(c.ordinary), c.side, c.side)) << c.name;
  }
}

// A large picture is judged by the work its text makes the parser do, not by its size: 2 MB of
// what editors save beside a small shape (comments, an embedded picture, metadata elements,
// text between tags) is drawn, where a document refused from about 750 KB on; 2 MB of path
// data, which the parser reads number by number, is refused with the reading's estimate.
TEST(RenderSvg, LargePicturesAreJudgedByTheirWorkNotTheirSize) {
  constexpr size_t kBytes = 2'000'000;
  const std::string shape = R"~(<rect width="9" height="9" fill="#f00"/>)~";
  const auto svg = [&](const std::string& body) {
    return R"~(<svg width="64" height="64">)~" + body + shape + "</svg>";
  };
  const std::string metadata_element =
      R"~(<sodipodi:namedview pagecolor="#ffffff" bordercolor="#666666" inkscape:zoom="1.4"/>)~";
  struct Case {
    const char* what;
    std::string doc;
    const char* refusal;  // "" for drawn
  };
  const Case cases[] = {
      {"a comment", svg("<!--" + std::string(kBytes, 'c') + "-->"), ""},
      {"an embedded picture",
       svg(R"~(<image width="8" height="8" href="data:image/png;base64,)~" + std::string(kBytes, 'Q') + R"~("/>)~"),
       ""},
      {"metadata elements", svg(repeat(kBytes / metadata_element.size(), [&](size_t) { return metadata_element; })),
       ""},
      {"text between tags", svg("<desc>" + std::string(kBytes, 't') + "</desc>"), ""},
      {"path data",
       svg("<path d=\"M0 0" +
           repeat(kBytes / 8, [](size_t i) { return fmt::format(" L{} {}", i % 64, (i * 7) % 64); }) + "\"/>"),
       "读取预计"},
  };
  for (const Case& c : cases) {
    const Result<PixelBuffer> drawn = render_svg(c.doc, 64, 64);
    if (*c.refusal == 0) {
      ASSERT_TRUE(drawn) << c.what << ": " << drawn.error().message;
      EXPECT_EQ(drawn->at(4, 4)[2], 255) << c.what;  // the shape's red
    } else {
      ASSERT_FALSE(drawn) << c.what;
      EXPECT_TRUE(drawn.error().message.starts_with(c.refusal)) << c.what << ": " << drawn.error().message;
    }
  }
}

// The parser follows a rule that names a class into that class's rules with no bound on the
// depth: a rule naming its own class (directly or round a cycle) would recurse until the stack
// runs out. Such a document is refused unread; a class named from an element is drawn.
TEST(RenderSvg, ARuleNamingAClassIsRefused) {
  const std::string rect = R"~(<rect class="a" width="4" height="4"/></svg>)~";
  for (const std::string& style : {std::string("<style>.a{class:a}</style>"), std::string("<style>.a{class:b} .b{class:a}</style>"),
                                   std::string("<style>.a{fill:#f00; class : a}</style>")}) {
    const Result<PixelBuffer> refused = render_svg(R"~(<svg width="4" height="4">)~" + style + rect, 4, 4);
    ASSERT_FALSE(refused) << style;
    EXPECT_NE(refused.error().message.find("CSS"), std::string::npos) << refused.error().message;
  }
  EXPECT_TRUE(render_svg(R"~(<svg width="4" height="4"><style>.a{fill:#f00}</style><rect class="a" style="class:a" width="4" height="4"/></svg>)~", 4, 4));
  // A rule that only mentions the word elsewhere is read.
  EXPECT_TRUE(render_svg(R"~(<svg width="4" height="4"><style>.a{fill:url(#classic)} .classy{fill:#f00}</style>)~" + rect, 4, 4));
}

// Pictures as drawing programs write them, with gradients referring to others, classes and
// strokes, drawn at the sizes a high-DPI window asks for: all accepted.
TEST(RenderSvg, OrdinaryPicturesAreAccepted) {
  const std::string inkscape =
      R"~(<svg width="400" height="120" viewBox="0 0 400 120"><defs>)~"
      R"~(<linearGradient id="base"><stop offset="0" stop-color="#4a90d9"/><stop offset="0.5" stop-color="#fff" stop-opacity="0.6"/><stop offset="1" stop-color="#2c5d8f"/></linearGradient>)~"
      R"~(<linearGradient id="fillA" xlink:href="#base" x1="0" y1="0" x2="400" y2="120" gradientUnits="userSpaceOnUse"/>)~"
      R"~(<radialGradient id="glow" xlink:href="#base" cx="200" cy="60" r="180" gradientUnits="userSpaceOnUse"/></defs>)~"
      R"~(<rect width="400" height="120" rx="12" fill="url(#fillA)"/><rect width="400" height="120" rx="12" fill="url(#glow)" opacity="0.4"/>)~" +
      repeat(40, [](size_t i) {
        return fmt::format(R"~(<path d="M{} 0 C{} 40 {} 80 {} 120" stroke="#fff" stroke-opacity="0.15" stroke-width="2" fill="none"/>)~",
                           10 * int(i), 10 * int(i) + 20, 10 * int(i) - 20, 10 * int(i));
      }) +
      "</svg>";
  const std::string illustrator =
      R"~(<svg viewBox="0 0 64 64"><style>.st0{fill:#E94E1B;} .st1{fill:none;stroke:#333;stroke-width:2;stroke-linejoin:round}</style>)~" +
      repeat(30, [](size_t i) { return fmt::format(R"~(<circle class="st{}" cx="{}" cy="32" r="{}"/>)~", i % 2, 2 * i + 2, 1 + i % 5); }) + "</svg>";
  std::ifstream logo(std::string(std::getenv("KV_TEST_DATA")) + "/tools/uninstall-window-shots/themed_logo.svg");
  const std::string shipped((std::istreambuf_iterator<char>(logo)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(shipped.empty());
  for (const std::string* doc : {&inkscape, &illustrator, &shipped}) {
    for (const auto& [w, h] : {std::pair{64u, 64u}, std::pair{800u, 240u}, std::pair{1200u, 360u}}) {
      const Result<PixelBuffer> p = render_svg(*doc, w, h);
      EXPECT_TRUE(p) << w << "x" << h << ": " << (p ? "" : p.error().message) << "\n" << doc->substr(0, 80);
    }
  }
}

}  // namespace
}  // namespace kavelune::ui::draw
