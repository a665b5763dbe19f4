// tolvui/ui/widgets.h: labels, check boxes and the window's caption buttons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tolvui/anim.h"
#include "tolvui/colour_math.h"
#include "tolvui/ui/element.h"

namespace tolvui {

class Label final : public Widget {
 public:
  enum class Ellipsis : uint8_t { None = 0, End = 1, Start = 2, Middle = 3 };
  explicit Label(TextSource text) : text_(std::move(text)) {}

  static Element make(std::string_view text);
  static Element from_string(std::string text);
  static Element from_signal(Signal<std::string> text);

  void set_max_lines(std::optional<uint32_t> n) { max_lines_ = n; }
  void set_ellipsis(Ellipsis e) { ellipsis_ = e; }
  // Where the lines sit across the content box; the start by default.
  void set_align(TextAlign a) { align_ = a; }
  bool truncated() const { return truncated_; }

  TextExtent measure(int32_t max_w, int32_t max_h, const StyleBlock& style, TextSystem& text) override;
  void paint(const PaintArgs& args, Canvas& canvas, const StyleBlock& style) override;
  uint8_t tooltip_allowed() const override { return max_lines_ ? (truncated_ ? 1 : 0) : 2; }

 private:
  TextSource text_;
  std::optional<uint32_t> max_lines_;
  Ellipsis ellipsis_ = Ellipsis::None;
  TextAlign align_ = TextAlign::Start;
  bool truncated_ = false;
  int32_t cap_ = 0;  // max_lines x line height, from the last measure
  struct Shortened {
    std::string text;
    int32_t width = 0;
    float font_size = 0;
    std::string result;
  };
  std::optional<Shortened> single_line_;
};

// `text` shortened with "…" to fit `width` as `mode` says, measured by `measure_width`.
std::string shorten_with_ellipsis(std::string_view text, int32_t width, Label::Ellipsis mode,
                                  const std::function<int32_t(std::string_view)>& measure_width);

class Checkbox final : public Widget {
 public:
  Checkbox(std::string text, Signal<bool> checked);
  static Element make(std::string text, Signal<bool> checked);

  void set_compact(bool c) { compact_ = c; }
  void set_tone(std::optional<Tone> t) { tone_ = t; }
  float progress() const { return progress_.current(); }

  TextExtent measure(int32_t max_w, int32_t max_h, const StyleBlock& style, TextSystem& text) override;
  void paint(const PaintArgs& args, Canvas& canvas, const StyleBlock& style) override;
  bool event(EventContext& ctx, const Event& e) override;
  bool focusable() const override { return true; }
  void set_on_click(ClickFn f) override { on_toggle_ = std::move(f); }
  void reset_pointer_state() override {}

 private:
  void toggle(EventContext& ctx);
  std::string text_;
  Signal<bool> checked_;
  AnimatedF32 progress_;
  std::optional<ClickFn> on_toggle_;
  bool compact_ = false;
  std::optional<Tone> tone_;
  bool started_ = false;
};

class CaptionButton final : public Widget {
 public:
  enum class Kind : uint8_t { Minimize = 0, Maximize = 1, Close = 2 };
  explicit CaptionButton(Kind kind) : kind_(kind) {}
  static Element make(Kind kind);

  uint8_t pointer_state() const { return state_; }
  TextExtent measure(int32_t, int32_t, const StyleBlock&, TextSystem&) override { return {46, 32}; }
  void paint(const PaintArgs& args, Canvas& canvas, const StyleBlock& style) override;
  bool event(EventContext& ctx, const Event& e) override;
  bool focusable() const override { return true; }

 private:
  void run(EventContext& ctx) const;
  Kind kind_;
  uint8_t state_ = 0;  // 0 idle, 1 hover, 2 pressed
  ColourTransition background_;
};

}  // namespace tolvui
