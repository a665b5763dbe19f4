/*
 * Sizes, paints and drives the push button. Pointer events move `state_` between idle, hover and
 * pressed, and paint turns that state, the tone and the theme into fill, label and border colours.
 * Measuring and painting share one rule for the icon, a square as high as the text followed by a
 * gap of 6, and have to change together. The click handler runs on a release inside the box after
 * a press, or on Enter or Space.
 */
#include "tolvui/ui/button.h"

#include <algorithm>

#include "tolvui/text/text_system.h"
#include "tolvui/ui/image.h"

namespace tolvui {

Element Button::make(std::string text) {
  return plain().set_widget(std::make_unique<Button>(TextSource{std::move(text), std::nullopt}));
}

// Text stays on one line and the offered space is ignored. For text of 40 by 20 the padded size is
// 72 by 38, or 98 by 38 with an icon (20 + 6 more). The sums saturate instead of overflowing.
TextExtent Button::measure(int32_t, int32_t, const StyleBlock& style, TextSystem& text) {
  const TextExtent t = text.measure(text_.read(), text_style_of(style), false, 0);
  const int32_t icon = icon_ ? sat_add(t.height, 6) : 0;
  return {sat_add(sat_add(t.width, icon), size_ == 1 ? 32 : 20), sat_add(t.height, size_ == 1 ? 18 : 10)};
}

void Button::paint(const PaintArgs& a, Canvas& canvas, const StyleBlock& style) {
  // Holding the handle keeps `t` valid for the whole paint, even if the thread's theme is
  // replaced.
  const ThemeHandle theme = current_theme();
  const UiTheme& t = *theme;
  const uint8_t s = a.enabled ? state_ : uint8_t{kDisabled};
  const StateColours c = tone_ ? tone_colours(*tone_, t) : tone_colours(Tone::primary(), t);
  const bool filled = variant_ == Variant::Filled;

  Colour target;
  if (!filled) {
    target = s == kHover ? with_alpha_factor(c.base, 0.1f) : s == kPressed ? with_alpha_factor(c.base, 0.18f) : rgba(0, 0, 0, 0);
  } else if (s == kDisabled) {
    // Order decides: disabled comes first, then a background from the style, used only when no
    // tone is set. That background is the target in idle, hover and pressed alike.
    target = t.disabled_fill_colour();
  } else if (!tone_ && style.background && fill_colour(*style.background, t)) {
    target = *fill_colour(*style.background, t);
  } else {
    target = s == kHover ? c.hover : s == kPressed ? c.pressed : c.base;
  }
  const Colour bg = background_.paint(target, t.transition_ms());
  // A style radius of 0 counts as unset and falls back to the theme.
  const float radius = style.corner_radius > 0 ? style.corner_radius : t.button_radius.value_or(t.control_radius);
  canvas.fill_rounded_rect(RectF::of(a.box), radius, Paint::solid(bg));

  Colour label;
  if (s == kDisabled) {
    label = t.text_disabled;
  } else if (!filled) {
    label = tone_ && tone_->kind == Tone::Kind::Secondary ? t.text_secondary : c.base;
  } else {
    label = style.text_colour_set ? text_colour_of(style, t) : c.text;
  }
  if (!filled) {
    Colour border = label;
    if (s == kDisabled) {
      border = variant_ == Variant::Outline ? t.text_disabled : t.border;
    } else if (variant_ == Variant::Secondary && s == kIdle) {
      border = t.disabled_fill_colour();
    }
    float width = t.border_width;
    // Divided by the scale, a width of 1 at scale 2 becomes 0.5, one device pixel. The check keeps
    // a scale of 0 out of the division.
    if (t.hairline_borders && canvas.scale() > 0) width /= canvas.scale();
    canvas.stroke_rounded_rect(RectF::of(a.box), radius, width, Paint::solid(border));
  }

  const std::string text = text_.read();
  const TextStyle ts = text_style_of(style);
  if (!icon_) {
    canvas.draw_text(text, RectF::of(a.box), label, TextAlign::Center, ts);
    return;
  }
  const TextExtent m = canvas.measure_text(text, ts);
  // Centres icon, gap and text as one group: a box 98 wide with text of 40 by 20 leaves (98 - 60 -
  // 6) / 2 = 16 on the left. In a box too small the group starts at its edge.
  const int32_t gx = std::max((a.box.w - (m.width + m.height) - 6) / 2, 0);
  const int32_t gy = std::max((a.box.h - m.height) / 2, 0);
  canvas.draw_image(*icon_, RectF{float(a.box.x + gx), float(a.box.y + gy), float(m.height), float(m.height)},
                    ImageFit::Contain, 0, s == kDisabled ? 0.38f : 1.0f);
  canvas.draw_text(text, RectF{float(a.box.x + gx + m.height + 6), float(a.box.y), float(m.width + 2), float(a.box.h)},
                   label, TextAlign::Start, ts);
}

bool Button::event(EventContext& ctx, const Event& e) {
  switch (e.kind) {
    case Event::Kind::Press:
      state_ = kPressed;
      ctx.capture();
      ctx.outcome.press_at = IntRect{e.x, e.y, 0, 0};
      ctx.request_focus();
      ctx.repaint();
      return true;
    case Event::Kind::Release: {
      // Read before `state_` changes, so a release without a press does not click. The new state
      // is set before the handler runs.
      const bool was_pressed = state_ == kPressed;
      ctx.release();
      ctx.repaint();
      if (ctx.box.contains(e.x, e.y)) {
        state_ = kHover;
        if (was_pressed && on_click_) (*on_click_)(ctx);
      } else {
        state_ = kIdle;
      }
      return true;
    }
    case Event::Kind::Enter:
      if (state_ == kIdle) {
        state_ = kHover;
        ctx.repaint();
      }
      return true;
    case Event::Kind::Leave:
      // A pressed button keeps its state when the pointer leaves, so dragging out and back in
      // still clicks; Release settles it.
      if (state_ != kPressed) {
        state_ = kIdle;
        ctx.repaint();
      }
      return true;
    case Event::Kind::Key:
      // A held key clicks once, as repeats are refused. Returning false reports the key as
      // unhandled.
      if (!e.key.pressed || e.key.repeat || e.key.ctrl || (e.key.key != Key::Enter && e.key.key != Key::Space)) {
        return false;
      }
      if (on_click_) (*on_click_)(ctx);
      ctx.repaint();
      return true;
    default: return false;
  }
}

}  // namespace tolvui
