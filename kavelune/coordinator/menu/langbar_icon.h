// kavelune/coordinator/menu/langbar_icon.h: the language-bar icon's images as the text-service
// module finds them in the icon memory (seven sizes, each plain and flagged), the render state
// the popup menu switches, and what draws the images. The drawing and the shared memory belong
// to the icon's own part; the core holds it behind `IconRenderer`, and without one the icon
// memory counts as unavailable.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "kavelune/bridge/key_action.h"

namespace kavelune::config {
struct LangBarConfig;
}

namespace kavelune::coordinator::menu {

struct IconVariant {
  uint32_t key = 0;  // size in the low 16 bits; bit 16 for the flagged form
  uint32_t offset = 0;  // from the start of the pixel area
  uint32_t length = 0;  // size x size x 4
  friend bool operator==(const IconVariant&, const IconVariant&) = default;
};

inline constexpr uint32_t kIconFlaggedBit = 1u << 16;
inline constexpr size_t kIconVariantCount = 14;
inline constexpr uint32_t kIconPixelAreaSize = 55552;

// The 14 variants in table order: 16, 20, 24, 28, 32, 40, 48 pixels, plain then flagged, packed
// without gaps.
std::array<IconVariant, kIconVariantCount> icon_variant_layout();
// The 16-byte little-endian records of the table, as written at byte 64 of the icon memory.
std::array<uint8_t, kIconVariantCount * 16> icon_variant_records();

struct IconRgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const IconRgb&, const IconRgb&) = default;
};

inline constexpr IconRgb kPunctColorChinese{0x22, 0x88, 0xE0}, kPunctColorEnglish{0xEE, 0x99, 0x22},
    kFullWidthColor{0xE0, 0x44, 0x7A};

// The `ui.langbar` style as the icon draws it.
struct IconStyle {
  uint8_t badge_style = 0;  // 0 none .. 5 bottom bar
  float badge_scale = 1;
  bool full_width_mark = false;
  float full_width_mark_scale = 1;
  float badge_alpha = 0.88f;
  // Off: badges and the full-width mark take the glyph's colour and the colours below are unused.
  bool colored = true;
  IconRgb punct_chinese = kPunctColorChinese, punct_english = kPunctColorEnglish, full_width = kFullWidthColor;
  friend bool operator==(const IconStyle&, const IconStyle&) = default;
};

// What the menu chooses for the icon, and the renderer's own flags.
struct IconSettings : IconStyle {
  bool size_marks = false;
  bool demo = false;
  uint32_t frame = 0;  // demo frame, 0 to 39
  friend bool operator==(const IconSettings&, const IconSettings&) = default;
};

// The style of `ui.langbar`. Colours go through `parse_langbar_colour`, which logs each one
// that does not parse; `colored` false leaves the default colours in place, unused.
IconStyle icon_style_of(const config::LangBarConfig& langbar);
// A theme colour text (its alpha digits ignored); the default, after a warning naming the
// text and the item, for anything else.
IconRgb parse_langbar_colour(std::string_view text, IconRgb fallback, std::string_view item);

// Draws the icon images for a status into the icon memory; false when nothing was written
// (the same status, frame and settings as the last publication while `cached_valid`, or a
// failure). Called with the state's lock held.
class IconRenderer {
 public:
  virtual ~IconRenderer() = default;
  virtual bool render(const bridge::StatusUpdateData& status, const IconSettings& settings, bool cached_valid) = 0;
};

// 0 no badge (English mode, or Caps Lock on); 1 Chinese punctuation, 2 English punctuation.
uint8_t punct_kind_of(const bridge::StatusUpdateData& status);

// The process-wide icon state behind its one lock: the settings, whether the last render can be
// reused, and the renderer. Exists only while the icon memory does.
struct IconState {
  std::mutex mutex;
  IconSettings settings;
  bool cache_valid = false;  // false: the next publish renders every variant again
  std::shared_ptr<IconRenderer> renderer;
};

// With the state's lock held. A value equal to the current one keeps the cached render.
void set_icon_render_flag(IconState& state, bool size_marks);
void set_icon_global_flag(IconState& state, bool demo);

// Badge style names as `ui.langbar.punct_badge` holds them; 6 and above give "none".
std::string_view badge_style_name(uint8_t style);
uint8_t badge_style_of(std::string_view name);

}  // namespace kavelune::coordinator::menu
