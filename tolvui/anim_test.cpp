// Theme roles, colour functions, easing, animated values and the frame requests.
#include <gtest/gtest.h>

#include <thread>

#include "tolvui/anim.h"
#include "tolvui/colour_math.h"
#include "tolvui/frame.h"
#include "tolvui/theme.h"

namespace tolvui {
namespace {

struct FrameClock {
  explicit FrameClock(std::optional<uint64_t> now) {
    frame_context() = FrameContext{};
    frame_context().now_ms = now;
  }
  ~FrameClock() { frame_context() = FrameContext{}; }
};

TEST(Theme, RolesResolveWithOverrides) {
  UiTheme t;
  EXPECT_EQ(resolve_role(20, t), hex(0xCFD4DC));
  EXPECT_EQ(resolve_role(21, t), t.bg_secondary);
  EXPECT_EQ(resolve_role(22, t), t.surface);
  EXPECT_EQ(resolve_role(13, t), hex(0x2563C4));
  EXPECT_EQ(resolve_role(19, t), hex(0x92400E));
  t.role20 = hex(0x112233);
  EXPECT_EQ(resolve_role(20, t), hex(0x112233));
  EXPECT_EQ(red_of(hex(0x112233)), 0x11);
}

TEST(Theme, CurrentThemeIsPerThread) {
  auto mine = UiTheme{.accent = hex(0x010203)}.into_shared();
  set_current_theme(mine);
  EXPECT_EQ(current_theme(), mine);
  std::thread([] { EXPECT_EQ(current_theme()->accent, UiTheme{}.accent); }).join();
  set_current_theme(UiTheme::defaults().into_shared());
}

TEST(Ease, EndsAndMiddle) {
  for (Easing e : {Easing::Linear, Easing::EaseIn, Easing::EaseOut, Easing::EaseInOut}) {
    EXPECT_FLOAT_EQ(ease(e, 0), 0) << int(e);
    EXPECT_FLOAT_EQ(ease(e, 1), 1) << int(e);
    EXPECT_FLOAT_EQ(ease(e, -3), 0) << int(e);
    EXPECT_FLOAT_EQ(ease(e, 7), 1) << int(e);
  }
  EXPECT_FLOAT_EQ(ease(Easing::EaseInOut, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(ease(Easing::EaseOut, 0.5f), 0.875f);
}

TEST(AnimatedColour, FadesWithTheFrameClock) {
  FrameClock clock(1000);
  AnimatedColor c = AnimatedColor::at(hex(0x000000));
  c.animate_to(hex(0xFFFFFF), 120);
  EXPECT_EQ(c.current(), hex(0x000000));
  frame_context().now_ms = 1060;
  EXPECT_EQ(c.current(), rgba(223, 223, 223));  // ease-out at half time: 0.875
  frame_context().frame_requested = false;
  c.value();
  EXPECT_TRUE(frame_context().frame_requested);
  frame_context().now_ms = 900;  // the clock went back: elapsed 0
  EXPECT_EQ(c.current(), hex(0x000000));
  frame_context().now_ms = 1120;
  frame_context().frame_requested = false;
  EXPECT_EQ(c.value(), hex(0xFFFFFF));
  EXPECT_FALSE(frame_context().frame_requested);
}

TEST(AnimatedColour, OutsideAFrameJumps) {
  FrameClock clock(std::nullopt);
  AnimatedColor c = AnimatedColor::at(hex(0x000000));
  c.animate_to(hex(0x00FF00), 120);
  EXPECT_EQ(c.current(), hex(0x00FF00));
  EXPECT_EQ(c.duration_ms, 0u);
}

TEST(FrameRequests, DamageAndUpdatePasses) {
  FrameClock clock(0);
  request_frame();
  EXPECT_TRUE(frame_context().full_damage);  // no node painting: the whole window

  frame_context() = FrameContext{};
  frame_context().paint_rect = IntRect{10, 10, 5, 5};
  request_frame();
  frame_context().paint_rect = IntRect{30, 0, 5, 5};
  request_frame();
  EXPECT_FALSE(frame_context().full_damage);
  EXPECT_EQ(frame_context().damage_rect, (IntRect{10, 0, 25, 15}));

  frame_context() = FrameContext{};
  frame_context().in_update_pass = true;
  request_update();
  EXPECT_FALSE(frame_context().frame_requested);
  EXPECT_TRUE(frame_context().update_again);
  frame_context().in_update_pass = false;
  request_update();
  EXPECT_TRUE(frame_context().frame_requested);
}

TEST(ColourFunctions, EdgeCases) {
  const Colour a = rgba(10, 200, 30, 0x40);
  for (float t : {0.0f, 0.3f, 1.0f, 2.0f}) EXPECT_EQ(mix(a, a, t), a) << t;
  const Colour b = rgba(250, 0, 100, 0xFF);
  EXPECT_EQ(mix(a, b, 2.0f), mix(a, b, 1.0f));
  EXPECT_EQ(alpha_of(mix(a, b, 0.7f)), 0x40);
  EXPECT_EQ(alpha_of(blend(a, b, 1.0f)), 0xFF);
  EXPECT_EQ(with_alpha_factor(rgba(255, 0, 0, 0x80), 0.5f), rgba(255, 0, 0, 0x40));
  EXPECT_EQ(alpha_of(with_alpha_factor(rgba(255, 0, 0, 0x80), -1.0f)), 0);
  const Colour light = 1, dark = 2;
  EXPECT_EQ(luminance_pick(hex(0x999999), light, dark), dark);
  EXPECT_EQ(luminance_pick(hex(0x9A9A9A), light, dark), light);
  EXPECT_EQ(darken(rgba(100, 100, 100), 0.1f), rgba(90, 90, 90));
  EXPECT_EQ(lighten(rgba(100, 100, 100)), rgba(116, 116, 116));
}

TEST(ColourFunctions, ToneColours) {
  const UiTheme t;
  EXPECT_EQ(tone_colours(Tone::primary(), t), (StateColours{t.accent, t.accent_hover, t.accent_pressed, t.on_accent}));
  const StateColours sec = tone_colours(Tone::of(Tone::Kind::Secondary), t);
  EXPECT_EQ(sec.hover, darken(t.border, 0.1f));
  EXPECT_EQ(sec.pressed, darken(t.border, 0.2f));
  // The danger red is dark: its text is on_accent; a light custom colour takes text_primary.
  EXPECT_EQ(tone_colours(Tone::of(Tone::Kind::Danger), t).text, t.on_accent);
  EXPECT_EQ(tone_colours(Tone::custom_colour(hex(0xF0F0F0)), t).text, t.text_primary);
  EXPECT_EQ(tone_colours(Tone::of_role(role::kSuccess), t).base, t.success);
  EXPECT_EQ(tone_tint(Tone::of(Tone::Kind::Secondary), t).solid, t.text_secondary);
  EXPECT_EQ(alpha_of(tone_tint(Tone::primary(), t).faint), 38);  // 255 x 0.15
}

}  // namespace
}  // namespace tolvui
