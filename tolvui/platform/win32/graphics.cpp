/*
 * Wraps the creation calls of Direct3D 11, Direct2D and DirectWrite so that each returns an owning
 * pointer, or the failed HRESULT as the unexpected value. No state is kept here; callers pass in
 * the factory or device that a later object is built on.
 */
#include "tolvui/platform/win32/graphics.h"

#include <cfloat>
#include <cstdint>
#include <string>

#include "tolvui/fatal.h"

namespace tolvui::platform::win32 {

HrResult<Com<ID3D11Device>> d3d11_create_device(D3D_DRIVER_TYPE driver) {
  Com<ID3D11Device> device;
  // Direct2D can only share a Direct3D device made with BGRA support, so d2d1_create_device
  // depends on this flag. The null adapter selects the default one.
  const HRESULT hr = D3D11CreateDevice(nullptr, driver, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                                       D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, nullptr);
  if (FAILED(hr)) return std::unexpected(hr);
  return device;
}

HrResult<Com<ID2D1Factory1>> d2d1_create_factory() {
  Com<ID2D1Factory1> factory;
  const D2D1_FACTORY_OPTIONS options = {D2D1_DEBUG_LEVEL_NONE};
  // A single-threaded factory does no locking, so it and the objects made from it must not be used
  // by several threads at once.
  const HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                                       reinterpret_cast<void**>(factory.GetAddressOf()));
  if (FAILED(hr)) return std::unexpected(hr);
  return factory;
}

HrResult<Com<ID2D1Device>> d2d1_create_device(ID2D1Factory1& factory, IDXGIDevice& dxgi_device) {
  Com<ID2D1Device> device;
  const HRESULT hr = factory.CreateDevice(&dxgi_device, device.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(hr);
  return device;
}

HrResult<Com<IDWriteFactory>> dwrite_create_factory() {
  Com<IDWriteFactory> factory;
  // The shared type lets DirectWrite reuse its cached font data across the process.
  const HRESULT hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                         reinterpret_cast<IUnknown**>(factory.GetAddressOf()));
  if (FAILED(hr)) return std::unexpected(hr);
  return factory;
}

HrResult<Com<IDWriteTextFormat>> create_text_format(IDWriteFactory& factory, std::wstring_view family,
                                                    DWRITE_FONT_WEIGHT weight, DWRITE_FONT_STYLE style, float size,
                                                    std::wstring_view locale) {
  // A string_view need not end in a null character, which CreateTextFormat requires, so both are
  // copied.
  const std::wstring family_z(family), locale_z(locale);
  Com<IDWriteTextFormat> format;
  const HRESULT hr = factory.CreateTextFormat(family_z.c_str(), nullptr, weight, style, DWRITE_FONT_STRETCH_NORMAL,
                                              size, locale_z.c_str(), format.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(hr);
  return format;
}

HrResult<Com<IDWriteTextLayout>> create_text_layout(IDWriteFactory& factory, std::wstring_view text,
                                                    IDWriteTextFormat& format, float max_width) {
  // The length is passed as a UINT32; without this check, 2^32 + 5 characters would be cast to 5.
  if (text.size() > UINT32_MAX) fatal("文本过长，无法排版");
  Com<IDWriteTextLayout> layout;
  // The height is unbounded, so max_width alone limits the layout.
  const HRESULT hr = factory.CreateTextLayout(text.data(), UINT32(text.size()), &format, max_width, FLT_MAX,
                                              layout.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(hr);
  return layout;
}

}  // namespace tolvui::platform::win32
