/*
 * Renders one frame through Direct2D without a window and hands it back as a pixel buffer.
 * gpu_offscreen decides whether to try at all and what a failure means, and D2dOffscreen::create
 * builds the device chain down to the two bitmaps. render then passes itself to the handler as the
 * render target, and the handler calls back into open_canvas to get something to draw on. That
 * canvas must be gone before paint returns, because EndDraw follows and needs every push popped.
 */
#include "tolvui/platform/win32/d2d_offscreen.h"

#include <cstdio>
#include <cstring>

#include "tolvui/fatal.h"
#include "tolvui/platform/win32/d2d_canvas.h"
#include "tolvui/platform/win32/d2d_renderer.h"

namespace tolvui::platform {
namespace win32 {

std::unique_ptr<D2dOffscreen> D2dOffscreen::create(uint32_t width, uint32_t height) {
  const auto format = D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);
  const struct {
    // Each driver has its own hook call, so a test can refuse the hardware and still get WARP.
    D3D_DRIVER_TYPE driver;
    D2dCall call;
  } drivers[] = {{D3D_DRIVER_TYPE_HARDWARE, D2dCall::OffscreenHardware}, {D3D_DRIVER_TYPE_WARP, D2dCall::OffscreenWarp}};
  for (const auto& d : drivers) {
    // Each attempt starts from nothing, so a failed one leaves nothing behind.
    std::unique_ptr<D2dOffscreen> s(new D2dOffscreen());
    s->driver_ = d.driver;
    s->width_ = width;
    s->height_ = height;
    if (FAILED(through_d2d_fault_hook(d.call, S_OK))) continue;
    auto d3d = d3d11_create_device(d.driver);
    if (!d3d) continue;
    s->d3d_ = std::move(*d3d);
    Com<IDXGIDevice> dxgi_device;
    // Direct2D is set up on the DXGI side of the Direct3D device, so it draws with the driver
    // chosen above.
    if (FAILED(s->d3d_.As(&dxgi_device))) continue;
    auto factory = d2d1_create_factory();
    if (!factory) continue;
    auto device = d2d1_create_device(*factory->Get(), *dxgi_device.Get());
    if (!device) continue;
    s->device_ = std::move(*device);
    auto dwrite = dwrite_create_factory();
    if (!dwrite) continue;
    auto res = make_d2d_resources(*s->device_.Get(), *factory->Get(), *dwrite->Get());
    if (!res) continue;
    s->res_ = std::move(*res);
    const D2D1_SIZE_U size = D2D1::SizeU(width, height);
    if (FAILED(s->res_->context->CreateBitmap(
            size, nullptr, 0, D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, format),
            s->target_.GetAddressOf())) ||
        FAILED(s->res_->context->CreateBitmap(
            size, nullptr, 0,
            D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_CANNOT_DRAW | D2D1_BITMAP_OPTIONS_CPU_READ, format),
            s->readback_.GetAddressOf()))) {
      continue;
    }
    return s;
  }
  return nullptr;
}

D2dOffscreen::~D2dOffscreen() {
  // res_ is null when an attempt in create was dropped before its resources were made.
  if (res_) res_->context->SetTarget(nullptr);
}

std::unique_ptr<Canvas> D2dOffscreen::open_canvas(TextSystem& text, float scale) {
  // Stays on the context after the canvas is gone; render sets it back to identity.
  res_->context->SetTransform(D2D1::Matrix3x2F::Scale(scale, scale));
  return std::make_unique<D2dCanvas>(*res_, scale, text);
}

// On any failure returns false and leaves the caller's pixels as they were.
bool D2dOffscreen::render(WindowHandler& handler, Colour background, kavelune::ui::draw::PixelBuffer& pixels) {
  ID2D1DeviceContext& context = *res_->context.Get();
  context.SetTarget(target_.Get());
  context.BeginDraw();
  context.Clear(d2d_colour(background));
  handler.paint(*this, width_, height_);
  context.SetTransform(D2D1::Matrix3x2F::Identity());
  // EndDraw is evaluated before the hook sees its result, so an injected failure still closes the
  // BeginDraw.
  if (FAILED(through_d2d_fault_hook(D2dCall::EndDraw, context.EndDraw()))) return false;
  context.SetTarget(nullptr);
  if (FAILED(readback_->CopyFromBitmap(nullptr, target_.Get(), nullptr))) return false;
  D2D1_MAPPED_RECT mapped = {};
  if (FAILED(readback_->Map(D2D1_MAP_OPTIONS_READ, &mapped))) return false;
  // Direct2D's premultiplied B, G, R, A is the pixmap's own layout: rows are copied as they are.
  kavelune::ui::draw::PixelBuffer picture(width_, height_);
  for (uint32_t y = 0; y < height_; ++y) {
    // size_t{y} makes the offsets size_t products, which would otherwise be computed in 32 bits.
    // The source advances by the pitch, the destination by width * 4.
    std::memcpy(picture.pixels.data() + size_t{y} * width_ * 4, mapped.bits + size_t{y} * mapped.pitch,
                size_t{width_} * 4);
  }
  if (FAILED(readback_->Unmap())) return false;
  pixels = std::move(picture);
  return true;
}

}  // namespace win32

std::unique_ptr<GpuOffscreen> gpu_offscreen(uint32_t width, uint32_t height, Renderer choice) {
  // Tested before the choice of Gpu, so an empty size gives null even there and isn't fatal.
  if (choice == Renderer::Soft || width == 0 || height == 0) return nullptr;
  if (auto surface = win32::D2dOffscreen::create(width, height)) return surface;
  if (choice == Renderer::Gpu) {
    fatal("Renderer::Gpu 要求 GPU 截图，但 D2D 离屏设备建不起来（硬件与 WARP 都失败）。需要自动回退请改用 Renderer::Auto");
  }
  std::fputs("[tolvui] D2D 离屏设备创建失败，截图回退软渲染\n", stderr);
  return nullptr;
}

}  // namespace tolvui::platform
