#include "kavelune/platform/offscreen_window_system.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "kavelune/base/file.h"

namespace kavelune::platform {

namespace {

int64_t distance_to(const ScreenRect& r, ScreenPoint p) {
  const int64_t dx = p.x < r.left ? int64_t{r.left} - p.x : p.x >= r.right ? int64_t{p.x} - r.right + 1 : 0;
  const int64_t dy = p.y < r.top ? int64_t{r.top} - p.y : p.y >= r.bottom ? int64_t{p.y} - r.bottom + 1 : 0;
  return dx * dx + dy * dy;
}

void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

OffscreenWindowSystem::OffscreenWindowSystem()
    : monitors_{MonitorInfo{.full = {0, 0, 1920, 1080}, .work = {0, 0, 1920, 1040}, .dpi = 96}} {}

Result<WindowId> OffscreenWindowSystem::create_window(std::string_view name, int32_t width, int32_t height) {
  const WindowId id = next_id_++;
  Window& w = windows_[id];
  w.name = std::string(name);
  w.rect = {0, 0, std::max(width, 0), std::max(height, 0)};
  return id;
}

void OffscreenWindowSystem::destroy_window(WindowId window) {
  windows_.erase(window);
  std::erase_if(queue_, [&](const auto& entry) { return entry.first == window; });
  if (captured_ == window) captured_ = 0;
}

OffscreenWindowSystem::Window* OffscreenWindowSystem::find_window(WindowId window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

const OffscreenWindowSystem::Window* OffscreenWindowSystem::window(WindowId window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

std::optional<WindowId> OffscreenWindowSystem::find(std::string_view name) const {
  for (const auto& [id, w] : windows_) {
    if (w.name == name) return id;
  }
  return std::nullopt;
}

void OffscreenWindowSystem::set_pointer_handler(WindowId window, PointerHandler handler) {
  if (Window* w = find_window(window)) w->handler = std::move(handler);
}

Result<void> OffscreenWindowSystem::present(WindowId window, std::span<const uint8_t> pixels, int32_t width,
                                            int32_t height, uint8_t alpha) {
  Window* w = find_window(window);
  if (!w) return fail(Error{"UpdateLayeredWindow: no such window"});
  auto taken = take_frame(*w, pixels, width, height, alpha);
  if (taken) count_torn(*w);
  return taken;
}

Result<void> OffscreenWindowSystem::take_frame(Window& w, std::span<const uint8_t> pixels, int32_t width,
                                               int32_t height, uint8_t alpha) {
  if (width < 0 || height < 0 || pixels.size() != size_t(width) * size_t(height) * 4) {
    return fail(Error{fmt::format("UpdateLayeredWindow: {} bytes for {}x{}", pixels.size(), width, height)});
  }
  w.pixels.assign(pixels.begin(), pixels.end());
  w.frame_width = width;
  w.frame_height = height;
  w.alpha = alpha;
  ++w.presents;
  return {};
}

void OffscreenWindowSystem::show_at(WindowId window, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (Window* w = find_window(window)) {
    w->rect = {x, y, x + width, y + height};
    w->visible = true;
    w->topmost = true;
    count_torn(*w);
  }
}

Result<void> OffscreenWindowSystem::present_at(WindowId window, std::span<const uint8_t> pixels, int32_t x, int32_t y,
                                               int32_t width, int32_t height, uint8_t alpha) {
  Window* w = find_window(window);
  if (!w) return fail(Error{"UpdateLayeredWindow: no such window"});
  // A window placed with its frame has a size: an empty one is refused, where present keeps it.
  if (width <= 0 || height <= 0) {
    return fail(Error{fmt::format("UpdateLayeredWindow: {} bytes for {}x{}", pixels.size(), width, height)});
  }
  if (auto taken = take_frame(*w, pixels, width, height, alpha); !taken) return taken;
  w->rect = {x, y, x + width, y + height};
  w->visible = true;
  w->topmost = true;
  return {};
}

void OffscreenWindowSystem::count_torn(Window& w) {
  if (w.visible && w.presents > 0 && (w.rect.width() != w.frame_width || w.rect.height() != w.frame_height)) ++w.torn;
}

void OffscreenWindowSystem::move(WindowId window, int32_t x, int32_t y) {
  if (Window* w = find_window(window)) {
    const int32_t width = w->rect.width(), height = w->rect.height();
    w->rect = {x, y, x + width, y + height};
  }
}

void OffscreenWindowSystem::hide(WindowId window) {
  if (Window* w = find_window(window)) w->visible = false;
}

bool OffscreenWindowSystem::is_visible(WindowId window) {
  const Window* w = find_window(window);
  return w && w->visible;
}

std::optional<ScreenRect> OffscreenWindowSystem::window_rect(WindowId window) {
  const Window* w = find_window(window);
  if (!w) return std::nullopt;
  return w->rect;
}

void OffscreenWindowSystem::track_leave(WindowId window) {
  if (Window* w = find_window(window)) w->tracking_leave = true;
}

void OffscreenWindowSystem::set_topmost(WindowId window, bool topmost) {
  if (Window* w = find_window(window)) w->topmost = topmost;
}

std::optional<ScreenRect> OffscreenWindowSystem::virtual_screen() {
  if (monitors_.empty()) return std::nullopt;
  ScreenRect r = monitors_.front().full;
  for (const MonitorInfo& m : monitors_) {
    r.left = std::min(r.left, m.full.left), r.top = std::min(r.top, m.full.top);
    r.right = std::max(r.right, m.full.right), r.bottom = std::max(r.bottom, m.full.bottom);
  }
  return r;
}

void OffscreenWindowSystem::inject(WindowId window, PointerMessage message) {
  const Window* w = find_window(window);
  if (w && message.kind != PointerKind::leave) cursor_ = ScreenPoint{w->rect.left + message.x, w->rect.top + message.y};
  queue_.emplace_back(window, message);
}

bool OffscreenWindowSystem::deliver(WindowId window, PointerMessage message) {
  Window* w = find_window(window);
  if (!w) return false;
  cursor_ = ScreenPoint{w->rect.left + message.x, w->rect.top + message.y};
  // A copy: the handler may replace or remove itself.
  PointerHandler handler = w->handler;
  return handler && handler(message);
}

void OffscreenWindowSystem::pump_messages(const std::function<void(int32_t hotkey_id)>& on_hotkey) {
  while (!hotkey_presses_.empty()) {
    const int32_t id = hotkey_presses_.front();
    hotkey_presses_.pop_front();
    if (hotkeys_.contains(id) && on_hotkey) on_hotkey(id);
  }
  while (!queue_.empty()) {
    auto [window, message] = queue_.front();
    queue_.pop_front();
    Window* w = find_window(window);
    if (!w) continue;
    if (message.kind == PointerKind::leave) {
      if (!w->tracking_leave) continue;  // as the desktop, only after track_leave()
      w->tracking_leave = false;
    }
    PointerHandler handler = w->handler;
    if (handler) handler(message);
  }
}

Result<void> OffscreenWindowSystem::register_hotkey(int32_t id, uint32_t modifiers, uint32_t vk) {
  const auto key = std::pair{modifiers & ~0x4000u, vk};
  if (std::ranges::find(refused_, key) != refused_.end()) return fail(Error{"RegisterHotKey: 热键已被注册"});
  hotkeys_[id] = key;
  return {};
}

bool OffscreenWindowSystem::take_colour_set_changed() { return std::exchange(colour_set_changed_, false); }

std::optional<MonitorInfo> OffscreenWindowSystem::monitor_near(ScreenPoint point) {
  const MonitorInfo* best = nullptr;
  int64_t best_distance = std::numeric_limits<int64_t>::max();
  for (const MonitorInfo& m : monitors_) {
    const int64_t d = distance_to(m.full, point);
    if (d < best_distance) best = &m, best_distance = d;
  }
  if (!best) return std::nullopt;
  return *best;
}

void OffscreenWindowSystem::use_manual_clock() { manual_clock_ = true; }

std::chrono::steady_clock::time_point OffscreenWindowSystem::now() {
  return manual_clock_ ? manual_now_ : std::chrono::steady_clock::now();
}

std::vector<uint8_t> premultiplied_bgra_to_rgba(std::span<const uint8_t> pixels) {
  std::vector<uint8_t> out(pixels.size() / 4 * 4);
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const uint32_t a = pixels[i + 3];
    auto straight = [a](uint32_t c) -> uint8_t { return a == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
    out[i] = straight(pixels[i + 2]);
    out[i + 1] = straight(pixels[i + 1]);
    out[i + 2] = straight(pixels[i]);
    out[i + 3] = uint8_t(a);
  }
  return out;
}

Result<void> OffscreenWindowSystem::write_png(WindowId window, const std::filesystem::path& path) const {
  const Window* w = this->window(window);
  if (!w) return fail(Error{"write_png: no such window"});
  if (w->frame_width <= 0 || w->frame_height <= 0) return fail(Error{fmt::format("write_png: {} has no frame", w->name)});
  const std::vector<uint8_t> rgba = premultiplied_bgra_to_rgba(w->pixels);
  std::vector<uint8_t> png;
  if (!stbi_write_png_to_func(append_bytes, &png, w->frame_width, w->frame_height, 4, rgba.data(), w->frame_width * 4)) {
    return fail(Error{"write_png: encoding failed"});
  }
  return replace_file(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace kavelune::platform
