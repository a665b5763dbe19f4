// The toolkit's default theme held to WCAG's contrast ratio as its widgets use it: text at
// 4.5:1 on every background it is drawn on, secondary text, check boxes and disabled controls at
// 3:1, the labels of filled buttons in every state and tone, the menu, the tooltip and the toasts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "kavelune/ui/draw/contrast_testing.h"
#include "tolvui/colour_math.h"
#include "tolvui/theme.h"

namespace tolvui {
namespace {

using kavelune::ui::draw::testing::contrast;
using kavelune::ui::draw::testing::over;

// One check: `contrast` is taken between the two stacks once each is flattened. `page` repeats
// `ink` without its last layer, so a mark is compared with exactly what lies beneath it.
struct Pair {
  std::string role;
  std::vector<Colour> ink;  // the layers from the window's fill up, the mark last
  std::vector<Colour> page;
  double need;
};

// Lays the layers over the desktop from the bottom up, so the order in the list matters. An empty
// list gives the desktop itself.
Colour flatten(const std::vector<Colour>& layers, Colour desktop) {
  Colour c = desktop;
  for (Colour layer : layers) c = over(layer, c);
  return c;
}

TEST(ToolkitTheme, EveryPairReachesItsContrast) {
  const UiTheme t = UiTheme::defaults();
  constexpr double kText = 4.5, kSecondary = 3.0;
  std::vector<Pair> pairs;
  for (const auto& [bg, bg_name] : {std::pair{t.bg_primary, "bg_primary"}, std::pair{t.surface, "surface"},
                                    std::pair{t.bg_secondary, "bg_secondary"}}) {
    const std::string on = std::string(" on ") + bg_name;
    pairs.push_back({"text_primary" + on, {bg, t.text_primary}, {bg}, kText});
    // Held to the 4.5 limit like primary text, whatever the name `kSecondary` suggests; the 3.0
    // limit serves muted and disabled ink, outlines and marks.
    pairs.push_back({"text_secondary" + on, {bg, t.text_secondary}, {bg}, kText});
    pairs.push_back({"text_muted" + on, {bg, t.text_muted}, {bg}, kSecondary});
    pairs.push_back({"text_disabled" + on, {bg, t.text_disabled}, {bg}, kSecondary});
    // An idle outline button paints a transparent fill, so its label meets the window's background
    // directly.
    pairs.push_back({"accent label of an outline button" + on, {bg, t.accent}, {bg}, kText});
  }
  pairs.push_back({"check box outline", {t.surface, t.text_muted}, {t.surface}, kSecondary});
  pairs.push_back({"disabled check box outline", {t.surface, t.text_disabled}, {t.surface}, kSecondary});
  pairs.push_back({"disabled ticked box's mark", {t.text_disabled, t.on_accent}, {t.text_disabled}, kSecondary});
  // The same two colours Button::paint picks for a disabled filled button.
  pairs.push_back({"disabled button label", {t.disabled_fill_colour(), t.text_disabled}, {t.disabled_fill_colour()},
                   kSecondary});
  pairs.push_back({"inverse text", {t.inverse_bg, t.inverse_text}, {t.inverse_bg}, kText});
  for (const auto& [tone, name] : {std::pair{Tone::primary(), "primary"}, std::pair{Tone::of(Tone::Kind::Secondary), "secondary"},
                                   std::pair{Tone::of(Tone::Kind::Danger), "danger"}, std::pair{Tone::of(Tone::Kind::Success), "success"},
                                   std::pair{Tone::of(Tone::Kind::Warning), "warning"}}) {
    // Button::paint takes its colours from this function too. One label colour has to serve all
    // three fills of a tone.
    const StateColours c = tone_colours(tone, t);
    for (const auto& [fill, state] : {std::pair{c.base, "idle"}, std::pair{c.hover, "hovered"}, std::pair{c.pressed, "pressed"}}) {
      pairs.push_back({fmt::format("{} button label, {}", name, state), {fill, c.text}, {fill}, kText});
    }
  }
  // The default theme leaves the menu, tooltip and toast overrides empty, so from here on the
  // fallback in value_or is what gets measured.
  const Colour menu_bg = t.menu_background.value_or(t.surface);
  // The accent with its alpha byte replaced by 0x22, about 13 %: 0xFFC46325 becomes 0x22C46325.
  // The label is therefore checked on the mix of highlight and menu fill.
  const Colour highlight = t.menu_highlight.value_or((t.accent & 0x00FFFFFFu) | 0x22000000u);
  pairs.push_back({"menu row", {menu_bg, t.menu_text.value_or(t.text_primary)}, {menu_bg}, kText});
  pairs.push_back({"disabled menu row", {menu_bg, t.menu_disabled_text.value_or(t.text_disabled)}, {menu_bg}, kSecondary});
  pairs.push_back({"highlighted menu row", {menu_bg, highlight, t.menu_accent_text.value_or(t.accent)}, {menu_bg, highlight},
                   kText});
  const Colour tip_bg = t.tooltip_bg.value_or(hex(0x303033));
  pairs.push_back({"tooltip", {tip_bg, t.tooltip_text.value_or(hex(0xFFFFFF))}, {tip_bg}, kText});
  // Alpha 235 lets about 8 % of the desktop through: a red of 50 ends near 66 over white and near
  // 46 over black.
  const Colour toast_bg = t.toast_bg.value_or(rgba(50, 50, 53, 235));
  pairs.push_back({"toast", {toast_bg, t.toast_text.value_or(hex(0xFFFFFF))}, {toast_bg}, kText});
  pairs.push_back({"toast success mark", {toast_bg, t.toast_success.value_or(hex(0x4ADE80))}, {toast_bg}, kSecondary});
  pairs.push_back({"toast error mark", {toast_bg, t.toast_error.value_or(kToastErrorMark)}, {toast_bg}, kSecondary});

  // EXPECT_GE does not stop the test, so one run reports every pair that falls short.
  for (const Pair& p : pairs) {
    // A translucent layer shows the desktop through it: the worse of a white and a black one.
    for (const Colour desktop : {hex(0xFFFFFF), hex(0x000000)}) {
      // Both stacks get the same desktop; opaque ones give the same result in both rounds.
      const Colour ink = flatten(p.ink, desktop), page = flatten(p.page, desktop);
      EXPECT_GE(contrast(ink, page), p.need)
          << fmt::format("{}: #{:02X}{:02X}{:02X} on #{:02X}{:02X}{:02X} is {:.2f}:1", p.role, red_of(ink), green_of(ink),
                         blue_of(ink), red_of(page), green_of(page), blue_of(page), contrast(ink, page));
    }
  }
}

}  // namespace
}  // namespace tolvui
