#include "tolvui/app/headless.h"

#include "tolvui/render/software_canvas.h"

namespace tolvui {

std::unique_ptr<Canvas> HeadlessSurface::open_canvas(TextSystem& text, float scale) {
  return std::make_unique<SoftwareCanvas>(pixels_, &text, scale);
}

HeadlessDriver::HeadlessDriver(WindowState& w, uint32_t pw, uint32_t ph) : window(w), surface(pw, ph) {
  window.set_clock([this] { return clock_ms; });
}

namespace {
PointerEvent headless_pointer(const WindowState& w, PointerKind k, int32_t x, int32_t y, uint8_t button) {
  PointerEvent e;
  e.kind = k;
  e.x = round_i32(double(x) * w.scale());
  e.y = round_i32(double(y) * w.scale());
  e.button = button;
  return e;
}
}  // namespace

bool HeadlessDriver::move(int32_t x, int32_t y) {
  return window.pointer_event(headless_pointer(window, PointerKind::Move, x, y, 0));
}
bool HeadlessDriver::wheel(int32_t x, int32_t y, int32_t delta) {
  PointerEvent e = headless_pointer(window, PointerKind::Wheel, x, y, 0);
  e.wheel_delta = delta;
  return window.pointer_event(e);
}
bool HeadlessDriver::press(int32_t x, int32_t y, uint8_t button) {
  return window.pointer_event(headless_pointer(window, PointerKind::Down, x, y, button));
}
bool HeadlessDriver::release(int32_t x, int32_t y, uint8_t button) {
  return window.pointer_event(headless_pointer(window, PointerKind::Up, x, y, button));
}
bool HeadlessDriver::click(int32_t x, int32_t y, uint8_t button) {
  move(x, y);  // a real pointer arrives before it presses
  const bool a = press(x, y, button);
  const bool b = release(x, y, button);
  return a || b;
}
bool HeadlessDriver::key(Key k, bool shift) {
  KeyEvent e;
  e.key = k;
  e.shift = shift;
  return window.key_event(e);
}

}  // namespace tolvui
