#include "tolvui/platform/win32/d2d_renderer.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

#include "kavelune/base/detached_thread.h"
#include "kavelune/base/thread_object.h"
#include "tolvui/platform/win32/d2d_canvas.h"

namespace tolvui::platform::win32 {

namespace {

// A Direct3D device being made on a thread of its own for this UI thread's next set.
struct PendingDevice {
  std::mutex mutex;
  bool done = false;
  std::optional<Com<ID3D11Device>> device;  // when done and made
  std::vector<HWND> waiters;                // told with kD2dReadyMessage when done
};

struct D2dThreadState {
  std::shared_ptr<SharedD2dDevices> devices;
  std::shared_ptr<PendingDevice> pending;
  uint64_t generations = 0;
  D2dFaultHook fault_hook;
};
D2dThreadState& d2d_state() { return kavelune::thread_object<D2dThreadState>(); }

HRESULT through_hook(D2dCall call, HRESULT real) { return through_d2d_fault_hook(call, real); }

// The rest of a set around a Direct3D device; the Direct2D objects are single-threaded, so they
// are made on the UI thread that uses them.
std::shared_ptr<SharedD2dDevices> make_shared_devices(Com<ID3D11Device> d3d) {
  auto set = std::make_shared<SharedD2dDevices>();
  set->d3d = std::move(d3d);
  Com<IDXGIDevice> dxgi_device;
  Com<IDXGIAdapter> adapter;
  if (FAILED(set->d3d.As(&dxgi_device)) || FAILED(dxgi_device->GetAdapter(adapter.GetAddressOf())) ||
      FAILED(adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(set->dxgi_factory.GetAddressOf())))) {
    return nullptr;
  }
  auto factory = d2d1_create_factory();
  if (!factory) return nullptr;
  set->d2d_factory = std::move(*factory);
  auto device = d2d1_create_device(*set->d2d_factory.Get(), *dxgi_device.Get());
  if (!device) return nullptr;
  set->d2d_device = std::move(*device);
  auto dwrite = dwrite_create_factory();
  if (!dwrite) return nullptr;
  set->dwrite = std::move(*dwrite);
  set->generation = ++d2d_state().generations;
  return set;
}

}  // namespace

std::shared_ptr<SharedD2dDevices> shared_d2d_devices() {
  D2dThreadState& state = d2d_state();
  if (state.devices) return state.devices;
  // Whatever happens here, a device still being made elsewhere is no longer wanted: its thread
  // still tells its windows, which then find this set.
  const std::shared_ptr<PendingDevice> pending = std::move(state.pending);
  std::optional<Com<ID3D11Device>> made;
  bool from_pending = false;
  if (pending) {
    std::lock_guard lock(pending->mutex);
    if (pending->done) {
      made = std::move(pending->device);
      from_pending = true;
    }
  }
  if (from_pending) {
    if (!made) return nullptr;  // the device could not be made there either
  } else {
    // Still being made elsewhere, or never asked for: this caller cannot wait for it.
    if (FAILED(through_hook(D2dCall::CreateDevice, S_OK))) return nullptr;
    auto d3d = d3d11_create_device(D3D_DRIVER_TYPE_HARDWARE);
    if (!d3d) return nullptr;
    made = std::move(*d3d);
  }
  state.devices = make_shared_devices(std::move(*made));
  return state.devices;
}

bool request_shared_d2d_devices(HWND window) {
  D2dThreadState& state = d2d_state();
  if (state.devices) return true;
  if (!state.pending) {
    auto pending = std::make_shared<PendingDevice>();
    if (FAILED(through_hook(D2dCall::CreateDevice, S_OK))) {
      pending->done = true;
    } else {
      try {
        kavelune::start_detached_thread([pending] {
          auto d3d = d3d11_create_device(D3D_DRIVER_TYPE_HARDWARE);
          std::lock_guard lock(pending->mutex);
          if (d3d) pending->device = std::move(*d3d);
          pending->done = true;
          for (HWND w : pending->waiters) PostMessageW(w, kD2dReadyMessage, 0, 0);
          pending->waiters.clear();
        });
      } catch (const std::system_error&) {
        return true;  // no thread to spare: the caller makes the set itself
      }
    }
    state.pending = std::move(pending);
  }
  std::lock_guard lock(state.pending->mutex);
  if (state.pending->done) {
    PostMessageW(window, kD2dReadyMessage, 0, 0);
  } else {
    state.pending->waiters.push_back(window);
  }
  return false;
}

std::shared_ptr<SharedD2dDevices> current_shared_d2d_devices() { return d2d_state().devices; }

void release_shared_d2d_devices() {
  d2d_state().devices.reset();
  d2d_state().pending.reset();
}

bool is_device_loss(HRESULT hr) {
  return hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET || hr == HRESULT(D2DERR_RECREATE_TARGET);
}

void set_d2d_fault_hook(D2dFaultHook hook) { d2d_state().fault_hook = std::move(hook); }

HRESULT through_d2d_fault_hook(D2dCall call, HRESULT real) {
  const D2dFaultHook& hook = d2d_state().fault_hook;
  if (!hook) return real;
  const HRESULT injected = hook(call);
  return FAILED(injected) ? injected : real;
}

// What one window's renderer holds; rebuilt whole after device loss.
struct D2dRenderer::Window {
  std::shared_ptr<SharedD2dDevices> devices;  // own references to the set's objects
  Com<IDXGISwapChain1> swap_chain;
  std::unique_ptr<D2dResources> res;
  Com<ID2D1Bitmap1> target;

  // Makes the back buffer the drawing context's target.
  bool bind_target() {
    if (!target) {
      Com<IDXGISurface> surface;
      if (FAILED(swap_chain->GetBuffer(0, __uuidof(IDXGISurface), reinterpret_cast<void**>(surface.GetAddressOf())))) {
        return false;
      }
      const D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
          D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
          D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
      if (FAILED(res->context->CreateBitmapFromDxgiSurface(surface.Get(), &props, target.GetAddressOf())) || !target) {
        return false;
      }
    }
    res->context->SetTarget(target.Get());
    return true;
  }
};

std::unique_ptr<D2dRenderer> d2d_renderer_new(HWND window, uint32_t width, uint32_t height) {
  auto devices = shared_d2d_devices();
  if (!devices) return nullptr;
  auto w = std::make_unique<D2dRenderer::Window>();
  w->devices = devices;
  DXGI_SWAP_CHAIN_DESC1 desc = {};
  desc.Width = std::max(width, 1u);
  desc.Height = std::max(height, 1u);
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = 2;
  desc.Scaling = DXGI_SCALING_NONE;
  desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
  desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
  if (FAILED(devices->dxgi_factory->CreateSwapChainForHwnd(devices->d3d.Get(), window, &desc, nullptr, nullptr,
                                                           w->swap_chain.GetAddressOf()))) {
    return nullptr;
  }
  auto res = make_d2d_resources(*devices->d2d_device.Get(), *devices->d2d_factory.Get(), *devices->dwrite.Get());
  if (!res) return nullptr;
  w->res = std::move(*res);
  if (!w->bind_target()) return nullptr;
  return std::unique_ptr<D2dRenderer>(new D2dRenderer(std::move(w)));
}

D2dRenderer::D2dRenderer(std::unique_ptr<Window> window)
    : window_(std::move(window)), generation_(window_->devices->generation) {}

D2dRenderer::~D2dRenderer() {
  if (window_ && window_->res) window_->res->context->SetTarget(nullptr);
}

void D2dRenderer::resize(uint32_t width, uint32_t height) {
  if (!window_) return;  // lost and not yet rebuilt: the next frame makes buffers of the new size
  window_->res->context->SetTarget(nullptr);
  window_->target.Reset();
  const HRESULT hr = through_hook(D2dCall::ResizeBuffers,
                                  window_->swap_chain->ResizeBuffers(0, std::max(width, 1u), std::max(height, 1u),
                                                                     DXGI_FORMAT_UNKNOWN, 0));
  if (SUCCEEDED(hr)) {
    window_->bind_target();  // a failure here is tried again by the next frame
  } else if (is_device_loss(hr)) {
    lost_ = true;
  }
}

std::unique_ptr<Canvas> D2dRenderer::open_canvas(TextSystem& text, float scale) {
  window_->res->context->SetTransform(D2D1::Matrix3x2F::Scale(scale, scale));
  return std::make_unique<D2dCanvas>(*window_->res, scale, text);
}

bool D2dRenderer::render(HWND window, Colour background, WindowHandler& handler) {
  if (lost_) {
    // Only the first window to find the set lost discards it; a set of a newer generation was
    // already made by another window after the loss.
    if (auto current = current_shared_d2d_devices(); current && current->generation == generation_) {
      d2d_state().devices.reset();
    }
    // The old swap chain goes first: a window takes only one flip-model swap chain at a time.
    if (window_) window_->res->context->SetTarget(nullptr);
    window_.reset();
    RECT client = {};
    GetClientRect(window, &client);
    auto rebuilt = d2d_renderer_new(window, uint32_t(std::max<LONG>(client.right - client.left, 0)),
                                    uint32_t(std::max<LONG>(client.bottom - client.top, 0)));
    if (!rebuilt) {
      ++failures_;
      return failures_ >= 3;
    }
    window_ = std::move(rebuilt->window_);
    generation_ = window_->devices->generation;
    failures_ = 0;
    lost_ = false;
  }
  if (!window_->bind_target()) return false;
  RECT client = {};
  GetClientRect(window, &client);
  const uint32_t width = uint32_t(std::max<LONG>(client.right - client.left, 0));
  const uint32_t height = uint32_t(std::max<LONG>(client.bottom - client.top, 0));
  ID2D1DeviceContext& context = *window_->res->context.Get();
  context.BeginDraw();
  context.Clear(d2d_colour(background));
  handler.paint(*this, width, height);
  context.SetTransform(D2D1::Matrix3x2F::Identity());
  HRESULT hr = through_hook(D2dCall::EndDraw, context.EndDraw());
  if (is_device_loss(hr)) {
    lost_ = true;
    return false;
  }
  hr = through_hook(D2dCall::Present, window_->swap_chain->Present(1, 0));
  if (is_device_loss(hr)) {
    // The window stays invalid, so another paint follows and rebuilds.
    lost_ = true;
    return false;
  }
  ValidateRect(window, nullptr);
  return false;
}

}  // namespace tolvui::platform::win32
