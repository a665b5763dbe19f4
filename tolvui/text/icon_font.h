// tolvui/text/icon_font.h: the toolkit's icon font. It is made once per run in memory (a small
// TrueType font) and handed to every window's text system, which draws the private-use
// characters of a text from it. It carries the marks the toolkit draws itself, so that they
// show on systems whose fonts lack "ℹ" and "✕" (Wine's Noto Sans CJK SC among them).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tolvui {

inline constexpr std::string_view kIconFontFamily = "TolvUI Icons";

// The icon font's characters (UTF-8).
inline constexpr std::string_view kIconInfo = "\xEE\x80\x80";   // U+E000, as "ℹ"
inline constexpr std::string_view kIconCheck = "\xEE\x80\x81";  // U+E001, as "✓"
inline constexpr std::string_view kIconCross = "\xEE\x80\x82";  // U+E002, as "✕"

// The font file's bytes, built on first use and shared for the rest of the run.
std::shared_ptr<const std::vector<uint8_t>> icon_font_data();

}  // namespace tolvui
