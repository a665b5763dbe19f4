// tolvui/ui/button.h: the push button.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tolvui/anim.h"
#include "tolvui/colour_math.h"
#include "tolvui/ui/element.h"

namespace tolvui {

// Declaring the name is enough, as the header only holds a shared pointer to it.
class Image;

class Button final : public Widget {
 public:
  enum class Variant : uint8_t { Filled = 0, Outline = 1, Secondary = 2 };
  // `state_` never holds kDisabled: paint substitutes it when its arguments say the widget is not
  // enabled, so pointer_state() gives 0 to 2.
  enum State : uint8_t { kIdle = 0, kHover = 1, kPressed = 2, kDisabled = 4 };

  explicit Button(TextSource text) : text_(std::move(text)) {}
  static Element make(std::string text);

  void set_size(uint8_t size) { size_ = size; }  // 1 padded, 0 compact
  void set_variant(Variant v) { variant_ = v; }
  // No tone paints like the primary one, except that a filled button then lets the style's
  // background replace the tone's fill.
  void set_tone(std::optional<Tone> t) { tone_ = t; }
  void set_icon(std::shared_ptr<const Image> icon) { icon_ = std::move(icon); }
  uint8_t pointer_state() const { return state_; }

  TextExtent measure(int32_t max_w, int32_t max_h, const StyleBlock& style, TextSystem& text) override;
  void paint(const PaintArgs& args, Canvas& canvas, const StyleBlock& style) override;
  bool event(EventContext& ctx, const Event& e) override;
  bool focusable() const override { return true; }
  void set_on_click(ClickFn f) override { on_click_ = std::move(f); }
  // Drops the running colour transition together with the state, so the next paint does not carry
  // on from the old hover or pressed colour.
  void reset_pointer_state() override {
    state_ = kIdle;
    background_.reset();
  }
  bool has_click() const { return on_click_.has_value(); }

 private:
  TextSource text_;
  std::shared_ptr<const Image> icon_;
  std::optional<ClickFn> on_click_;
  uint8_t size_ = 1;
  Variant variant_ = Variant::Filled;
  std::optional<Tone> tone_;
  uint8_t state_ = kIdle;
  ColourTransition background_;
};

}  // namespace tolvui
