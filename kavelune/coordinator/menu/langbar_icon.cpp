/*
 * Lays out the table of icon images and turns the `ui.langbar` settings into the style the
 * renderer draws. The byte records are made from the computed layout, so the two cannot disagree.
 * The flag setters change the settings under a lock the caller already holds, and clear the cache
 * flag on a real change. Badge styles are names in the configuration and numbers in the style,
 * with one name list serving both directions.
 */
#include "kavelune/coordinator/menu/langbar_icon.h"

#include <string_view>

#include "kavelune/base/log.h"
#include "kavelune/config/config_ui.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/theme/color.h"

namespace kavelune::coordinator::menu {

namespace {

constexpr std::array<uint32_t, 7> kSizes{16, 20, 24, 28, 32, 40, 48};
// The place in this list is the style number, so a reordering changes what saved names and menu
// entries select.
constexpr std::array<std::string_view, 6> kBadgeNames{"none",     "corner_triangle", "outer_ring",
                                                      "circle_square", "ring_dot",   "bottom_bar"};

void put_u32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Offsets add up as the variants are laid down: 16 plain is 1024 bytes at 0, 16 flagged 1024 at
// 1024, 20 plain 1600 at 2048. The sum over the 14 is 55552, which `kIconPixelAreaSize` must
// match.
std::array<IconVariant, kIconVariantCount> icon_variant_layout() {
  std::array<IconVariant, kIconVariantCount> out{};
  uint32_t offset = 0;
  size_t i = 0;
  for (uint32_t size : kSizes) {
    for (uint32_t flagged : {0u, kIconFlaggedBit}) {
      const uint32_t length = size * size * 4;
      out[i++] = IconVariant{size | flagged, offset, length};
      offset += length;
    }
  }
  return out;
}

std::array<uint8_t, kIconVariantCount * 16> icon_variant_records() {
  std::array<uint8_t, kIconVariantCount * 16> out{};
  const auto layout = icon_variant_layout();
  // Three numbers fill 12 of the 16 bytes; the last four stay zero.
  for (size_t i = 0; i < layout.size(); ++i) {
    put_u32(&out[i * 16], layout[i].key);
    put_u32(&out[i * 16 + 4], layout[i].offset);
    put_u32(&out[i * 16 + 8], layout[i].length);
  }
  return out;
}

void set_icon_render_flag(IconState& state, bool size_marks) {
  if (state.settings.size_marks == size_marks) return;
  state.settings.size_marks = size_marks;
  state.cache_valid = false;
}

void set_icon_global_flag(IconState& state, bool demo) {
  if (state.settings.demo == demo) return;
  state.settings.demo = demo;
  // A demo switched on or off starts from frame 0, whatever frame the last run stopped at.
  state.settings.frame = 0;
  state.cache_valid = false;
}

IconRgb parse_langbar_colour(std::string_view text, IconRgb fallback, std::string_view item) {
  if (const auto parsed = theme::parse_hex_color(text)) return IconRgb{parsed->r, parsed->g, parsed->b};
  log::warn(kLogTarget, "语言栏图标配色无法解析，沿用默认 value={} item={}", text, item);
  return fallback;
}

IconStyle icon_style_of(const config::LangBarConfig& langbar) {
  IconStyle style;
  style.badge_style = badge_style_of(langbar.punct_badge);
  style.badge_scale = langbar.punct_badge_scale;
  style.full_width_mark = langbar.full_width_mark;
  style.full_width_mark_scale = langbar.full_width_mark_scale;
  style.badge_alpha = langbar.badge_alpha;
  style.colored = langbar.colored;
  if (langbar.colored) {
    style.punct_chinese = parse_langbar_colour(langbar.punct_color_cn, kPunctColorChinese, "punct_color_cn");
    style.punct_english = parse_langbar_colour(langbar.punct_color_en, kPunctColorEnglish, "punct_color_en");
    style.full_width = parse_langbar_colour(langbar.full_width_color, kFullWidthColor, "full_width_color");
  }
  return style;
}

uint8_t punct_kind_of(const bridge::StatusUpdateData& status) {
  if (!status.chinese_mode || status.caps_lock) return 0;
  return status.chinese_punct ? 1 : 2;
}

std::string_view badge_style_name(uint8_t style) { return style < kBadgeNames.size() ? kBadgeNames[style] : "none"; }

uint8_t badge_style_of(std::string_view name) {
  for (size_t i = 0; i < kBadgeNames.size(); ++i) {
    if (kBadgeNames[i] == name) return static_cast<uint8_t>(i);
  }
  // An unknown name counts as 0, the number of "none", so a misspelt setting draws no badge.
  return 0;
}

}  // namespace kavelune::coordinator::menu
