// Theme pictures against the bound on their work: for each construct whose cost the drawing or
// the SVG parser multiplies (painted pixels by kind of paint, cut lines, the text itself, gradient
// stops, gradient and class references, CSS selectors), documents of growing counts, each drawn
// once at the size asked with the default limits. Prints the estimate, the time with the limits
// lifted (what the picture would cost), and what the default limits give: drawn and in how long,
// or refused and in how long. The verdict: every picture, accepted or refused, held the drawing
// thread at most 50 ms (a refusal costs at most the reading its estimate allowed).
//
//   svg_work_bench [unbounded-limit-ms]   (default 3000: lifted-limit runs past it are skipped)
//
// A plain timing program rather than Google Benchmark, so that the same figures come from the
// Windows build under Wine.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kavelune/ui/draw/svg_render.h"

namespace {

using Clock = std::chrono::steady_clock;
using kavelune::ui::draw::SvgLimits;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::string repeat(size_t n, const std::function<std::string(size_t)>& piece) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece(i);
  return out;
}

std::string svg(uint32_t side, const std::string& body) {
  return fmt::format(R"~(<svg width="{0}" height="{0}">{1}</svg>)~", side, body);
}

struct Family {
  const char* name;
  uint32_t side;
  std::vector<size_t> counts;
  std::function<std::string(size_t)> doc;
};

std::vector<Family> families() {
  const std::string gradient_defs =
      R"~(<linearGradient id="l"><stop offset="0" stop-color="#f00"/><stop offset="0.5" stop-color="#0f0" stop-opacity="0.5"/>)~"
      R"~(<stop offset="1" stop-color="#00f"/></linearGradient><radialGradient id="r"><stop offset="0" stop-color="#fff"/>)~"
      R"~(<stop offset="1" stop-color="#000" stop-opacity="0"/></radialGradient>)~";
  return {
      {"full-view rectangles, 2 % black",
       512,
       {10, 12, 30, 100, 300, 1000, 2000},
       [](size_t n) {
         return svg(512, repeat(n, [](size_t) {
                      return std::string(R"~(<rect width="512" height="512" fill-opacity="0.02"/>)~");
                    }));
       }},
      {"full-view rectangles, opaque",
       512,
       {10, 12, 30, 100},
       [](size_t n) {
         return svg(512,
                    repeat(n, [](size_t) { return std::string(R"~(<rect width="512" height="512" fill="#123"/>)~"); }));
       }},
      {"full-view rectangles, linear gradient",
       512,
       {5, 8, 10, 30, 100},
       [=](size_t n) {
         return svg(512, gradient_defs + repeat(n, [](size_t) {
                           return std::string(R"~(<rect width="512" height="512" fill="url(#l)"/>)~");
                         }));
       }},
      {"full-view rectangles, radial gradient",
       512,
       {3, 5, 10, 30, 100},
       [=](size_t n) {
         return svg(512, gradient_defs + repeat(n, [](size_t) {
                           return std::string(R"~(<rect width="512" height="512" fill="url(#r)"/>)~");
                         }));
       }},
      {"full-view circles, wide round stroke",
       512,
       {3, 10, 30, 100},
       [](size_t n) {
         return svg(512, repeat(n, [](size_t) {
           return std::string(R"~(<circle cx="256" cy="256" r="200" fill="none" stroke="#000" stroke-opacity="0.1" stroke-width="100" stroke-linejoin="round"/>)~");
         }));
       }},
      {"small zigzag paths (cut lines)",
       512,
       {1'000, 3'000, 10'000, 20'000},
       [](size_t n) {
         return svg(512, repeat(n, [](size_t i) {
           return fmt::format(R"~(<path d="M{0} {1}c2 8 6 -8 8 0s6 8 8 0" fill="none" stroke="#000" stroke-width="0.5"/>)~", i % 500, (i / 500) % 500);
         }));
       }},
      {"long path data (the text)",
       64,
       {10'000, 30'000, 100'000, 300'000},
       [](size_t n) {
         return svg(64, "<path d=\"M0 0" +
                            repeat(n, [](size_t i) { return fmt::format(" L{} {}", i % 64, (i * 7) % 64); }) + "\"/>");
       }},
      // Large documents of text the parser only passes, beside one small shape: what an editor
      // leaves in a saved picture.
      {"comment text (bytes)",
       64,
       {100'000, 300'000, 1'000'000, 3'000'000},
       [](size_t n) { return svg(64, "<!--" + std::string(n, 'c') + "--><rect width=\"8\" height=\"8\"/>"); }},
      {"an embedded picture's data (bytes)",
       64,
       {100'000, 300'000, 1'000'000, 3'000'000},
       [](size_t n) {
         return svg(64, "<image width=\"8\" height=\"8\" href=\"data:image/png;base64," + std::string(n, 'Q') +
                            "\"/><rect width=\"8\" height=\"8\"/>");
       }},
      {"editor metadata elements",
       64,
       {1'000, 3'000, 10'000, 30'000},
       [](size_t n) {
         return svg(
             64,
             repeat(n, [](size_t i) {
               return fmt::format(
                   R"~(<sodipodi:namedview id="v{}" pagecolor="#ffffff" bordercolor="#666666" inkscape:zoom="1.4"/>)~",
                   i);
             }) + "<rect width=\"8\" height=\"8\"/>");
       }},
      {"stops of one gradient",
       64,
       {300, 1'000, 3'000, 10'000, 50'000},
       [](size_t n) {
         return svg(64, "<linearGradient id=\"g\">" +
                            repeat(n, [](size_t i) { return fmt::format(R"~(<stop offset="{}" stop-color="#fff"/>)~", double(i % 100) / 100); }) +
                            "</linearGradient><rect width=\"64\" height=\"64\" fill=\"url(#g)\"/>");
       }},
      {"gradient references among gradients",
       64,
       {100, 300, 1'000, 3'000},
       [](size_t n) {
         return svg(64, repeat(n, [](size_t i) {
                          return fmt::format(R"~(<linearGradient id="a_long_shared_gradient_name_prefix_{}"><stop offset="0" stop-color="#fff"/></linearGradient>)~", i);
                        }) +
                            repeat(n, [](size_t) { return std::string(R"~(<rect width="1" height="1" fill="url(#a_long_shared_gradient_name_prefix_0)"/>)~"); }));
       }},
      {"gradient reference chains",
       64,
       {100, 300, 1'000, 3'000},
       [](size_t n) {
         return svg(64, repeat(n, [n](size_t i) { return fmt::format(R"~(<linearGradient id="g{}" xlink:href="#g{}"/>)~", i, (i + 1) % n); }) +
                            repeat(n, [](size_t) { return std::string(R"~(<rect width="1" height="1" fill="url(#g0)"/>)~"); }));
       }},
      {"class references among classes",
       64,
       {100, 300, 1'000, 3'000},
       [](size_t n) {
         return svg(64, "<style>" + repeat(n, [](size_t i) { return fmt::format(".c{}{{fill:red}}", i); }) + "</style>" +
                            repeat(n, [](size_t) { return std::string(R"~(<rect class="c1" width="1" height="1"/>)~"); }));
       }},
      {"selectors sharing one rule",
       64,
       {100, 300, 1'000, 3'000},
       [](size_t n) {
         return svg(64, "<style>" + repeat(n, [](size_t i) { return fmt::format(".c{},", i); }) + ".z{" +
                            repeat(n, [](size_t) { return std::string("fill:red;"); }) + "}</style>");
       }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  const double unbounded_limit = argc > 1 ? std::atof(argv[1]) : 3000;
  double worst_accepted = 0, worst_refusal = 0;
  std::printf("%-40s %8s %10s %12s  %s\n", "picture", "count", "estimate", "unbounded", "default limits");
  for (const Family& f : families()) {
    double last_unbounded = 0;
    for (const size_t n : f.counts) {
      const std::string doc = f.doc(n);
      const auto estimate = kavelune::ui::draw::svg_estimated_work(doc, f.side, f.side);
      const double est_ms = estimate ? *estimate / 1e6 : NAN;
      std::string unbounded = "skipped";
      // A run grows about with its estimate: one expected past the limit is left out.
      if (estimate && last_unbounded * 4 < unbounded_limit) {
        const auto t = Clock::now();
        const bool drew = kavelune::ui::draw::render_svg(doc, f.side, f.side, SvgLimits::none()).has_value();
        last_unbounded = ms_since(t);
        unbounded = fmt::format("{:.1f} ms{}", last_unbounded, drew ? "" : " (failed)");
      }
      const auto t = Clock::now();
      const auto drawn = kavelune::ui::draw::render_svg(doc, f.side, f.side);
      const double ms = ms_since(t);
      if (drawn) {
        worst_accepted = std::max(worst_accepted, ms);
      } else {
        worst_refusal = std::max(worst_refusal, ms);
      }
      std::printf("%-40s %8zu %7.1f ms %12s  %s in %.1f ms%s\n", f.name, n, est_ms, unbounded.c_str(),
                  drawn ? "drawn" : "refused", ms, drawn ? "" : fmt::format(" ({})", drawn.error().message).c_str());
    }
  }
  const bool met = worst_accepted <= 50 && worst_refusal <= 50;
  std::printf("slowest accepted picture %.1f ms, slowest refusal %.1f ms (bound 50 ms each): %s\n", worst_accepted,
              worst_refusal, met ? "met" : "MISSED");
  return met ? 0 : 1;
}
