/*
 * Implements the text label, the checkbox and the window caption buttons, plus the ellipsis
 * shortening the label uses. The make functions wrap a widget in a plain element. For label and
 * checkbox, measure reports a size and paint draws into the box that results, so the two must
 * agree on their numbers; Label::paint also uses the height cap that measure stored. Events change
 * a signal or a small state and ask for a repaint, and paint derives colours and animation targets
 * from them.
 */
#include "tolvui/ui/widgets.h"

#include <algorithm>

#include "kavelune/base/utf8.h"
#include "tolvui/text/text_system.h"

namespace tolvui {
namespace {

constexpr std::string_view kEllipsis = "…";

// Key repeats are ignored, so holding Enter or Space activates a control once and does not toggle
// it back and forth.
bool activates(const Event& e) {
  return e.kind == Event::Kind::Key && e.key.pressed && !e.key.repeat &&
         (e.key.key == Key::Enter || e.key.key == Key::Space);
}

// Character boundaries of a UTF-8 text, 0 and the end included.
std::vector<size_t> boundaries(std::string_view text) {
  std::vector<size_t> out{0};
  for (size_t i = 1; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are no place to cut: a two-byte
    // character alone yields {0, 2}.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) out.push_back(i);
  }
  if (!text.empty()) out.push_back(text.size());
  return out;
}

}  // namespace

// Appends the ellipsis in every mode but None, even to a text that would fit, so the caller
// compares widths first. Cuts fall only on character boundaries.
std::string shorten_with_ellipsis(std::string_view text, int32_t width, Label::Ellipsis mode,
                                  const std::function<int32_t(std::string_view)>& measure_width) {
  // Floored at 0: when the ellipsis alone is wider than the room, it is still returned, with no
  // text that takes up width.
  const int32_t budget = std::max(0, sat_sub(width, measure_width(kEllipsis)));
  const std::vector<size_t> cuts = boundaries(text);
  const auto prefix_fitting = [&](int32_t room) {
    size_t best = 0;
    for (const size_t c : cuts) {
      if (measure_width(text.substr(0, c)) <= room) best = c;
    }
    return best;
  };
  const auto suffix_fitting = [&](int32_t room, size_t not_before) {
    size_t best = text.size();
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
      // Keeps the tail from reaching back into the head, which would show characters twice.
      if (*it < not_before) break;
      if (measure_width(text.substr(*it)) <= room) best = *it;
    }
    return best;
  };
  switch (mode) {
    case Label::Ellipsis::None: return std::string(text);
    case Label::Ellipsis::End: return std::string(text.substr(0, prefix_fitting(budget))) + std::string(kEllipsis);
    case Label::Ellipsis::Start: return std::string(kEllipsis) + std::string(text.substr(suffix_fitting(budget, 0)));
    case Label::Ellipsis::Middle: {
      // The head gets half and the tail all that the head left over. With 10-pixel characters and
      // ellipsis and a width of 100, the budget is 90: the head takes 4 characters (40 of 45) and
      // the tail 5 (50).
      const size_t head = prefix_fitting(budget / 2);
      const int32_t used = measure_width(text.substr(0, head));
      const size_t tail = suffix_fitting(budget - used, head);
      return std::string(text.substr(0, head)) + std::string(kEllipsis) + std::string(text.substr(tail));
    }
  }
  return std::string(text);
}

Element Label::make(std::string_view text) { return from_string(std::string(text)); }
Element Label::from_string(std::string text) {
  return plain().set_widget(std::make_unique<Label>(TextSource{std::move(text), std::nullopt}));
}
Element Label::from_signal(Signal<std::string> text) {
  return plain().set_widget(std::make_unique<Label>(TextSource{{}, text}));
}

TextExtent Label::measure(int32_t max_w, int32_t, const StyleBlock& style, TextSystem& text) {
  const std::string s = text_.read();
  const TextStyle ts = text_style_of(style);
  // A max_w of 0 or less means no limit, and the text is measured unwrapped.
  TextExtent ext = text.measure(s, ts, max_w > 0, max_w);
  if (max_lines_) {
    // One line's height comes from a sample text and is at least 1. With 16-pixel lines and
    // max_lines_ of 2 the cap is 32, so a text 48 high is reported as 32 and marked truncated.
    const int32_t ay = text.measure("Ay", ts, false, 0).height;
    const int32_t line = ay < 2 ? 1 : ay;
    cap_ = sat_mul(sat_u32(*max_lines_), line);
    truncated_ = cap_ < ext.height;
    if (truncated_) ext.height = cap_;
  } else {
    truncated_ = false;
  }
  return ext;
}

void Label::paint(const PaintArgs& a, Canvas& canvas, const StyleBlock& style) {
  const ThemeHandle theme = current_theme();
  const Colour colour = a.enabled ? text_colour_of(style, *theme) : theme->text_disabled;
  const TextStyle ts = text_style_of(style);
  std::string s = text_.read();
  if (max_lines_) {
    canvas.save_clip();
    // Text past the cap is still handed to draw_text, and this clip hides the extra lines. It
    // relies on cap_ from an earlier measure.
    canvas.push_clip(RectF{float(a.content.x), float(a.content.y), float(a.content.w), float(std::min(cap_, a.box.h))});
  }
  if (ellipsis_ != Ellipsis::None && max_lines_ == 1u && !s.empty()) {
    const int32_t avail = a.content.w;
    if (canvas.measure_text(s, ts).width > avail) {
      // Shortening measures the text at many boundaries, so the result is kept until the text, the
      // width or the font size changes.
      if (!single_line_ || single_line_->text != s || single_line_->width != avail ||
          single_line_->font_size != style.font_size) {
        std::string shortened = shorten_with_ellipsis(
            s, avail, ellipsis_, [&](std::string_view t) { return canvas.measure_text(t, ts).width; });
        single_line_ = Shortened{s, avail, style.font_size, std::move(shortened)};
      }
      s = single_line_->result;
    }
  }
  canvas.draw_text(s, RectF::of(a.content), colour, align_, ts);
  // Must run under the same condition as save_clip above, or the clip would leak into whatever is
  // painted next.
  if (max_lines_) canvas.restore_clip();
}

Checkbox::Checkbox(std::string text, Signal<bool> checked)
    : text_(std::move(text)), checked_(checked), progress_(AnimatedF32::at(checked.get() ? 1.0f : 0.0f)) {}

Element Checkbox::make(std::string text, Signal<bool> checked) {
  return plain().set_widget(std::make_unique<Checkbox>(std::move(text), checked));
}

TextExtent Checkbox::measure(int32_t max_w, int32_t, const StyleBlock& style, TextSystem& text) {
  // g is the column before the text, box and gap together, and b the side of the box. paint
  // repeats these numbers and the compact font size; change them together, or text is drawn at
  // another width than was measured.
  const int32_t g = compact_ ? 20 : 26, b = compact_ ? 14 : 18;
  TextStyle ts = text_style_of(style);
  if (compact_) ts.size = std::max(ts.size - 2, 10.0f);
  // The text wraps in what the box column leaves: 126 wide leaves 100, and a text 90 wide reports
  // 116. If nothing is left, the text is not wrapped.
  const int32_t wrap_at = sat_sub(max_w, g);
  const TextExtent t = text.measure(text_, ts, wrap_at > 0, wrap_at);
  return {sat_add(t.width, g), std::max(t.height, b)};
}

void Checkbox::paint(const PaintArgs& a, Canvas& canvas, const StyleBlock& style) {
  const ThemeHandle theme = current_theme();
  const UiTheme& t = *theme;
  const int32_t g = compact_ ? 20 : 26, b = compact_ ? 14 : 18;
  const float want = checked_.try_get().value_or(false) ? 1.0f : 0.0f;
  // The first paint jumps to the signal's current value, so a box that is already checked does not
  // animate when it appears.
  if (!started_) {
    progress_ = AnimatedF32::at(want);
    started_ = true;
  } else if (want != progress_.to) {
    // Compared with the animation's target, not its present value, so repaints during the
    // transition do not start it again.
    progress_.animate_to(want, t.transition_ms());
  }
  const float p = progress_.value();
  Colour checked_fill = tone_ ? tone_colours(*tone_, t).base : t.accent;
  const Colour mark = a.enabled && tone_ ? tone_colours(*tone_, t).text : t.on_accent;
  // The box's outline and a disabled box's fill stand 3:1 from the page (the divider colour
  // gave 1.45:1, a box one could not find).
  if (!a.enabled) checked_fill = t.text_disabled;
  const Colour outline = a.enabled ? t.text_muted : t.text_disabled;
  const float bx = float(a.content.x), by = float(a.content.y) + float((a.content.h - b) / 2);
  const RectF box{bx, by, float(b), float(b)};
  const float radius = compact_ ? 3.0f : 4.0f;
  // p runs from 0 (unchecked) to 1 (checked): the fill moves from surface to the checked colour
  // while the outline fades out and the tick fades in.
  canvas.fill_rounded_rect(box, radius, Paint::solid(blend(t.surface, checked_fill, p)));
  if (p < 1) {
    canvas.stroke_rounded_rect(box, radius, compact_ ? 1.0f : 1.5f, Paint::solid(with_alpha_factor(outline, 1 - p)));
  }
  if (p > 0) {
    // The tick is laid out on an 18-unit grid and scaled to the box; in the compact 14-pixel box
    // one unit is about 0.78.
    const float u = float(b) / 18;
    const PointF pts[3] = {{bx + 4 * u, by + 9 * u}, {bx + 8 * u, by + 13 * u}, {bx + 14 * u, by + 5 * u}};
    canvas.draw_polyline(pts, compact_ ? 1.5f : 2.0f, with_alpha_factor(mark, p));
  }
  TextStyle ts = text_style_of(style);
  if (compact_) ts.size = std::max(ts.size - 2, 10.0f);
  const Colour text_colour = a.enabled ? text_colour_of(style, t) : t.text_disabled;
  canvas.draw_text(text_, RectF{float(a.content.x + g), float(a.content.y), float(std::max(0, a.content.w - g)), float(a.content.h)},
                   text_colour, TextAlign::Start, ts);
}

bool Checkbox::event(EventContext& ctx, const Event& e) {
  switch (e.kind) {
    case Event::Kind::Press:
      ctx.request_focus();
      return true;
    case Event::Kind::Release:
      // Letting go outside the box changes nothing, so a press can be cancelled by dragging off.
      if (ctx.box.contains(e.x, e.y)) toggle(ctx);
      return true;
    case Event::Kind::Key:
      if (!activates(e)) return false;
      toggle(ctx);
      return true;
    default: return false;
  }
}

void Checkbox::toggle(EventContext& ctx) {
  // A handler replaces the flip: the signal is left alone here, and the box shows a change only if
  // the signal is changed elsewhere.
  if (on_toggle_) {
    (*on_toggle_)(ctx);
  } else {
    checked_.set(!checked_.get());
  }
  ctx.repaint();
}

Element CaptionButton::make(Kind kind) { return plain().set_widget(std::make_unique<CaptionButton>(kind)); }

void CaptionButton::paint(const PaintArgs& a, Canvas& canvas, const StyleBlock& style) {
  const ThemeHandle theme = current_theme();
  const Colour s = theme->surface;
  // 384 is three times 128, so a surface whose channels average below 128 counts as dark and gets
  // a white overlay instead of a black one.
  const bool dark = int(red_of(s)) + green_of(s) + blue_of(s) < 384;
  Colour want = rgba(0, 0, 0, 0);
  if (kind_ == Kind::Close) {
    if (state_ == 1) want = hex(0xE81123);
    if (state_ == 2) want = hex(0xC50F1F);
  } else if (state_ == 1) {
    want = dark ? rgba(255, 255, 255, 0x20) : rgba(0, 0, 0, 0x14);
  } else if (state_ == 2) {
    want = dark ? rgba(255, 255, 255, 0x33) : rgba(0, 0, 0, 0x22);
  }
  const Colour bg = background_.paint(want, theme->transition_ms());
  if (alpha_of(bg) != 0) canvas.fill_rect(RectF::of(a.box), Paint::solid(bg));
  // The close button's fill is red in states 1 and 2, so its cross turns white there whatever the
  // theme's text colour.
  const Colour glyph = kind_ == Kind::Close && state_ != 0 ? rgba(255, 255, 255) : text_colour_of(style, *theme);
  const float cx = float(a.box.x + a.box.w / 2), cy = float(a.box.y + a.box.h / 2);
  switch (kind_) {
    case Kind::Minimize: canvas.draw_line({cx - 5, cy}, {cx + 5, cy}, 1.0f, glyph); break;
    case Kind::Maximize:
      canvas.stroke_rounded_rect(RectF{cx - 5, cy - 5, 10, 10}, 0, 1.0f, Paint::solid(glyph));
      break;
    case Kind::Close:
      canvas.draw_line({cx - 5, cy - 5}, {cx + 5, cy + 5}, 1.0f, glyph);
      canvas.draw_line({cx + 5, cy - 5}, {cx - 5, cy + 5}, 1.0f, glyph);
      break;
  }
}

void CaptionButton::run(EventContext& ctx) const {
  switch (kind_) {
    case Kind::Minimize: ctx.command(WindowCommand::Minimize); break;
    case Kind::Maximize: ctx.command(WindowCommand::ToggleMaximize); break;
    case Kind::Close: ctx.close_window(); break;
  }
}

bool CaptionButton::event(EventContext& ctx, const Event& e) {
  switch (e.kind) {
    case Event::Kind::Press:
      // state_ is 0 at rest, 1 under the pointer and 2 while pressed. The pointer is captured so
      // that the release is delivered here even outside the button.
      state_ = 2;
      ctx.capture();
      ctx.repaint();
      return true;
    case Event::Kind::Release: {
      // Read before state_ is overwritten: only a release that ends a press on this button runs
      // the command.
      const bool was_pressed = state_ == 2;
      ctx.release();
      ctx.repaint();
      if (ctx.box.contains(e.x, e.y)) {
        state_ = 1;
        if (was_pressed) run(ctx);
      } else {
        state_ = 0;
      }
      return true;
    }
    case Event::Kind::Enter:
      if (state_ == 0) state_ = 1;
      ctx.repaint();
      return true;
    case Event::Kind::Leave:
      // A pressed button stays pressed when the pointer leaves, so dragging off and back before
      // letting go still counts as a click.
      if (state_ != 2) state_ = 0;
      ctx.repaint();
      return true;
    case Event::Kind::Key:
      if (!activates(e)) return false;
      run(ctx);
      return true;
    default: return false;
  }
}

}  // namespace tolvui
