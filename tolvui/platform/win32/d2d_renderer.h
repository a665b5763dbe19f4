// tolvui/platform/win32/d2d_renderer.h: the Direct2D window renderer. One device set per UI
// thread (Direct3D 11 on the hardware driver, DXGI, Direct2D 1.1, DirectWrite) serves every
// window; each window has a flip-sequential swap chain of two B8G8R8A8 buffers and repaints
// whole every frame. A lost device is rebuilt on the next frame; after three failed rebuilds in
// a row `render` asks the window to stop using Direct2D.
#pragma once

#include <dxgi1_2.h>

#include <functional>
#include <memory>

#include "tolvui/platform/win32/d2d_resources.h"
#include "tolvui/platform/win32/renderer.h"

namespace tolvui::platform::win32 {

struct SharedD2dDevices {
  Com<ID3D11Device> d3d;
  Com<IDXGIFactory2> dxgi_factory;
  Com<ID2D1Factory1> d2d_factory;
  Com<ID2D1Device> d2d_device;
  Com<IDWriteFactory> dwrite;
  uint64_t generation = 0;  // 1 for the thread's first set, one more for each set made after it
};

// The calling thread's set, made when there is none; null when making it fails.
std::shared_ptr<SharedD2dDevices> shared_d2d_devices();
// Making the Direct3D device is the slow step of a thread's first Direct2D window (most of a
// second under Wine) and needs no UI thread, so a window can ask for the set here and paint in
// software until its device is made: true when the set exists already (make the renderer now);
// otherwise the device is made on a thread of its own and `window` is posted kD2dReadyMessage
// when it is done, after which `shared_d2d_devices` finishes the set (or returns null when the
// device could not be made).
inline constexpr UINT kD2dReadyMessage = WM_APP + 3;
bool request_shared_d2d_devices(HWND window);
// The thread's current set without making one.
std::shared_ptr<SharedD2dDevices> current_shared_d2d_devices();
// Drops the thread's set (at the end of a run).
void release_shared_d2d_devices();

// The results that mean the device is gone.
bool is_device_loss(HRESULT hr);

// Tests cannot remove a device: the calls that report loss pass their result through this hook
// of the calling thread, which may replace it (S_OK keeps the real result). CreateDevice stands
// for making the Direct3D device, before the real call; OffscreenHardware and OffscreenWarp for
// making the screenshot mode's device of that driver.
enum class D2dCall : uint8_t { CreateDevice, ResizeBuffers, EndDraw, Present, OffscreenHardware, OffscreenWarp };
using D2dFaultHook = std::function<HRESULT(D2dCall)>;
void set_d2d_fault_hook(D2dFaultHook hook);
// `real`, or what the calling thread's hook puts in its place.
HRESULT through_d2d_fault_hook(D2dCall call, HRESULT real);

class D2dRenderer final : public WindowRenderer, private RenderTarget {
 public:
  ~D2dRenderer() override;
  void resize(uint32_t width, uint32_t height) override;
  bool render(HWND window, Colour background, WindowHandler& handler) override;

  // For tests: the generation of the device set in use (or last used, while rebuilding fails).
  uint64_t generation() const { return generation_; }
  uint32_t rebuild_failures() const { return failures_; }
  bool device_lost() const { return lost_; }

 private:
  struct Window;
  explicit D2dRenderer(std::unique_ptr<Window> window);
  friend std::unique_ptr<D2dRenderer> d2d_renderer_new(HWND window, uint32_t width, uint32_t height);

  std::unique_ptr<Canvas> open_canvas(TextSystem& text, float scale) override;
  kavelune::ui::draw::PixelBuffer* retained_pixels() override { return nullptr; }
  bool preserves_content() const override { return false; }
  void begin_frame(std::optional<IntRect>, Colour) override {}

  std::unique_ptr<Window> window_;  // none after a loss until a rebuild succeeds
  uint64_t generation_ = 0;
  uint32_t failures_ = 0;
  bool lost_ = false;
};

// The renderer of a window whose client area is width x height device pixels; null when any
// step fails (the window then stays with the software renderer or stops, as it chose).
std::unique_ptr<D2dRenderer> d2d_renderer_new(HWND window, uint32_t width, uint32_t height);

}  // namespace tolvui::platform::win32
