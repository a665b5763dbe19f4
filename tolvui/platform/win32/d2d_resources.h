// tolvui/platform/win32/d2d_resources.h: the Direct2D objects and caches a renderer keeps for
// its canvases: the drawing context with its recoloured solid brush, the shadow context and
// effect, and the caches of gradient brushes, text formats and layouts, image bitmaps and shadow
// bitmaps. UI thread only.
#pragma once

#include <d2d1_1.h>
#include <dwrite.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "kavelune/ui/draw/win32/dwrite_private_fonts.h"
#include "tolvui/platform/win32/graphics.h"

namespace tolvui::platform::win32 {

struct D2dResources {
  Com<ID2D1Factory1> factory;
  Com<IDWriteFactory> dwrite;
  Com<ID2D1DeviceContext> context;         // draws the frame
  Com<ID2D1SolidColorBrush> brush;         // recoloured before each use
  Com<ID2D1DeviceContext> effect_context;  // builds shadow bitmaps
  Com<ID2D1Effect> shadow_effect;          // made on first use
  // Set when the Shadow effect cannot be made or refuses its properties: shadows are then blurred
  // on the CPU (the same blur as the software canvas) and drawn as bitmaps.
  bool shadow_effect_unusable = false;

  // Keys are byte strings of the cached values' inputs.
  std::unordered_map<std::string, Com<ID2D1Brush>> gradients;
  std::unordered_map<std::string, Com<IDWriteTextFormat>> formats;
  std::unordered_map<std::string, std::wstring> families;  // asked for -> drawn with
  std::unordered_map<std::string, Com<IDWriteTextLayout>> layouts;
  // The toolkit's icon font, made on the first layout; none when it cannot be made, and the
  // icon characters then show as the system draws them.
  std::unique_ptr<kavelune::ui::draw::PrivateFonts> icon_fonts;
  bool icon_fonts_tried = false;
  std::unordered_map<uint64_t, Com<ID2D1Bitmap1>> images;
  std::unordered_map<std::string, Com<ID2D1Bitmap1>> shadows;
  uint64_t shadow_bytes = 0;

  static constexpr size_t kGradientLimit = 256;
  static constexpr size_t kLayoutLimit = 512;
  static constexpr size_t kImageLimit = 64;
  static constexpr uint64_t kShadowByteLimit = 16u << 20;
};

// Two device contexts of `device` (drawing and shadow), the solid brush and ClearType text.
HrResult<std::unique_ptr<D2dResources>> make_d2d_resources(ID2D1Device& device, ID2D1Factory1& factory,
                                                           IDWriteFactory& dwrite);

}  // namespace tolvui::platform::win32
