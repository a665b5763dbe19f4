/*
 * Checks the colour literal parser and the palette step on small tables, comparing exact channel
 * values for the light and the dark palette. Entries that cannot be resolved are expected to be
 * absent from the palette rather than stored with a default colour. The last test covers the
 * bounds: inputs that are no table, and a reference chain long enough to show that links are
 * followed in a loop.
 */
#include "kavelune/theme/palette.h"

#include <gtest/gtest.h>

#include "kavelune/base/log_capture.h"
#include "kavelune/base/toml.h"
#include "kavelune/theme/theme_testing.h"

namespace kavelune::theme {
namespace {

using testing::parse;

TEST(ParseHexColor, SixOrEightDigitsWithOptionalHashes) {
  struct Case {
    std::string_view text;
    std::optional<Rgba> want;
  };
  const Rgba dodger{30, 144, 255, 255};
  // Length is counted in bytes after trimming and dropping hashes: "1e90" plus a two-byte letter
  // has length six and fails on its digits instead. "# 1e90ff" fails because the space behind the
  // hash is not trimmed again, which leaves seven characters.
  for (const Case& c : std::initializer_list<Case>{
           {"#1E90FF", dodger},     {"1e90ff", dodger},       {"##1e90ff", dodger},
           {" \t#1E90fF\u3000", dodger}, {"#1e90ff80", Rgba{30, 144, 255, 128}},
           {"#fff", std::nullopt},  {"#1e90f", std::nullopt}, {"#1e90fff", std::nullopt},
           {"#1e90fg", std::nullopt}, {"", std::nullopt},     {"#", std::nullopt},
           {"1e90\xc3\xa9", std::nullopt}, {"+F+F+F", std::nullopt}, {"# 1e90ff", std::nullopt},
           {"transparent", std::nullopt},
       }) {
    EXPECT_EQ(parse_hex_color(c.text), c.want) << c.text;
  }
  // Red, 0x11, lands in the lowest byte, so the channels read backwards in the packed number.
  EXPECT_EQ((Rgba{0x11, 0x22, 0x33, 0x44}).packed(), 0x44332211u);
}

TEST(BuildPalette, ReferencesPairsAndCycles) {
  const toml::table colors = parse(R"(
    a = "${b}"            # resolves through b, whichever comes first
    b = "#102030"
    chain0 = "${chain1}"
    chain1 = "  ${chain2} "
    chain2 = "#ffffff"
    self = "${self}"
    p = "${q}"
    q = "${p}"
    into = "${p}"
    missing = "${nowhere}"
    light_only = { light = "#010203" }
    nested = { dark = { dark = "#0a0b0c", light = "#000000" }, light = "#111111" }
    number = 5
    flag = true
    list = ["#fff"]
    clear = "transparent"
    "" = "#abcdef"
    empty_ref = "${}"
    bad = "#12345"
  )");
  struct Case {
    std::string_view name;
    std::optional<Rgba> light, dark;
  };
  const Rgba b{0x10, 0x20, 0x30, 255};
  const Rgba white{255, 255, 255, 255};
  const Rgba abcdef{0xab, 0xcd, 0xef, 255};
  // Created before both builds so that it covers them.
  kavelune::testing::LogCapture log;
  const Palette light = build_palette(&colors, false);
  const Palette dark = build_palette(&colors, true);
  // The dark side of "nested" is itself a pair, so it is descended twice to reach #0a0b0c.
  // "light_only" has no dark side and stays out of the dark palette.
  for (const Case& c : std::initializer_list<Case>{
           {"a", b, b},
           {"chain0", white, white},
           {"self", std::nullopt, std::nullopt},
           {"p", std::nullopt, std::nullopt},
           {"q", std::nullopt, std::nullopt},
           {"into", std::nullopt, std::nullopt},
           {"missing", std::nullopt, std::nullopt},
           {"light_only", Rgba{1, 2, 3, 255}, std::nullopt},
           {"nested", Rgba{0x11, 0x11, 0x11, 255}, Rgba{0x0a, 0x0b, 0x0c, 255}},
           {"number", std::nullopt, std::nullopt},
           {"flag", std::nullopt, std::nullopt},
           {"list", std::nullopt, std::nullopt},
           {"clear", std::nullopt, std::nullopt},
           {"", abcdef, abcdef},
           {"empty_ref", abcdef, abcdef},
           {"bad", std::nullopt, std::nullopt},
       }) {
    for (const auto& [palette, want, side] :
         {std::tuple{&light, c.light, "light"}, std::tuple{&dark, c.dark, "dark"}}) {
      const auto found = palette->find(std::string(c.name));
      const std::optional<Rgba> got = found == palette->end() ? std::nullopt : std::optional(found->second);
      EXPECT_EQ(got, want) << c.name << " " << side;
    }
  }
  EXPECT_TRUE(log.lines().empty());  // the palette step logs nothing
}

TEST(BuildPalette, NonTablesGiveAnEmptyPaletteAndLongChainsDoNotRecurse) {
  const toml::table doc = parse("colors = 'x'");
  EXPECT_TRUE(build_palette(doc.get("colors"), false).empty());
  EXPECT_TRUE(build_palette(nullptr, false).empty());

  toml::table chain;
  constexpr int kLinks = 50000;  // far past what one call level per link would survive
  for (int i = 0; i < kLinks; ++i) chain.insert("c" + std::to_string(i), "${c" + std::to_string(i + 1) + "}");
  chain.insert("c" + std::to_string(kLinks), "#000000");
  // Whichever link is visited first, every name behind it is stored when the chain ends, so later
  // keys are found in the palette at once.
  const Palette palette = build_palette(&chain, false);
  EXPECT_EQ(palette.size(), static_cast<size_t>(kLinks + 1));
  EXPECT_EQ(palette.at("c0"), (Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace kavelune::theme
