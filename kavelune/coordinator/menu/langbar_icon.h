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

#include "kavelune/bridge/key_action.h"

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

// What the menu chooses for the icon, and the renderer's own flags.
struct IconSettings {
  uint8_t badge_style = 0;  // 0 none .. 5 bottom bar
  bool colored = false;
  bool full_width_mark = false;
  bool size_marks = false;
  bool demo = false;
  uint32_t frame = 0;  // demo frame, 0 to 39
  friend bool operator==(const IconSettings&, const IconSettings&) = default;
};

// Draws the icon images for a status into the icon memory; false when nothing was written.
class IconRenderer {
 public:
  virtual ~IconRenderer() = default;
  virtual bool render(const bridge::StatusUpdateData& status, const IconSettings& settings, bool cached_valid) = 0;
};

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
