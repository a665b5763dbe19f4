// kavelune/ui/draw/win32/dwrite_private_fonts.h: one font of our own beside the system's, for
// DirectWrite layouts. The service's text engine and the toolkit's Direct2D canvas both draw the
// private-use characters of a text from it (the toolkit's icon marks), since no system font has
// them; a layout made without it draws them as empty boxes.
#pragma once

#include <dwrite.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"

struct IDWriteInMemoryFontFileLoader;  // dwrite_3.h, kept out of this header

namespace kavelune::ui::draw {

class PrivateFonts {
 public:
  // The font in `data` (DirectWrite keeps its own copy of the bytes) as family `family`.
  // `factory` must outlive the result.
  static Result<std::unique_ptr<PrivateFonts>> from_memory(IDWriteFactory& factory, std::span<const uint8_t> data,
                                                           std::string_view family);
  // The font file at `path`.
  static Result<std::unique_ptr<PrivateFonts>> from_file(IDWriteFactory& factory, std::string_view path,
                                                         std::string_view family);
  ~PrivateFonts();
  PrivateFonts(const PrivateFonts&) = delete;
  PrivateFonts& operator=(const PrivateFonts&) = delete;

  // Gives every run of private-use characters (U+E000–U+F8FF and the supplementary private-use
  // planes) of `text`, the layout's own text, to this font.
  void apply(IDWriteTextLayout& layout, std::wstring_view text) const;

 private:
  PrivateFonts() = default;
  static Result<std::unique_ptr<PrivateFonts>> from_font_file(IDWriteFactory& factory, IDWriteFontFile& file,
                                                              std::string_view family);

  IDWriteFactory* factory_ = nullptr;
  IDWriteInMemoryFontFileLoader* memory_loader_ = nullptr;  // registered on `factory_` while this lives
  IDWriteFontCollection* collection_ = nullptr;
  std::wstring family_;
};

}  // namespace kavelune::ui::draw
