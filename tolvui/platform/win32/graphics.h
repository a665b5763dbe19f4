// tolvui/platform/win32/graphics.h: the Direct3D, Direct2D and DirectWrite objects the
// renderers and the text code make, with the toolkit's fixed settings. Each gives the interface
// or the HRESULT of the failing call; the callers choose their fallbacks.
#pragma once

#include <d2d1_1.h>
#include <d3d11.h>
#include <dwrite.h>
#include <windows.h>
#include <wrl/client.h>

#include <expected>
#include <string_view>

namespace tolvui::platform::win32 {

template <typename T>
using Com = Microsoft::WRL::ComPtr<T>;
template <typename T>
using HrResult = std::expected<T, HRESULT>;

// No adapter, the given driver, BGRA support, the default feature levels; no immediate context.
HrResult<Com<ID3D11Device>> d3d11_create_device(D3D_DRIVER_TYPE driver);
// Single-threaded, no options.
HrResult<Com<ID2D1Factory1>> d2d1_create_factory();
HrResult<Com<ID2D1Device>> d2d1_create_device(ID2D1Factory1& factory, IDXGIDevice& dxgi_device);
// The shared factory.
HrResult<Com<IDWriteFactory>> dwrite_create_factory();
// System fonts, normal stretch.
HrResult<Com<IDWriteTextFormat>> create_text_format(IDWriteFactory& factory, std::wstring_view family,
                                                    DWRITE_FONT_WEIGHT weight, DWRITE_FONT_STYLE style, float size,
                                                    std::wstring_view locale);
// The maximum height is the largest float. A text past 2^32 - 1 UTF-16 units stops the program.
HrResult<Com<IDWriteTextLayout>> create_text_layout(IDWriteFactory& factory, std::wstring_view text,
                                                    IDWriteTextFormat& format, float max_width);

// Direct2D colours are straight channels / 255 of an RGBA word (red in the lowest byte).
inline D2D1_COLOR_F d2d_colour(uint32_t rgba) {
  return {float(rgba & 0xFF) / 255.0f, float((rgba >> 8) & 0xFF) / 255.0f, float((rgba >> 16) & 0xFF) / 255.0f,
          float(rgba >> 24) / 255.0f};
}

}  // namespace tolvui::platform::win32
