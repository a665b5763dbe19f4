#include "tolvui/platform/input_tables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tolvui/geometry.h"

namespace tolvui::platform {

KeyEvent key_for_vk(uint32_t vk) {
  KeyEvent e;
  e.pressed = true;
  switch (vk) {
    case 0x09: e.key = Key::Tab; break;
    case 0x0D: e.key = Key::Enter; break;
    case 0x1B: e.key = Key::Escape; break;
    case 0x08: e.key = Key::Backspace; break;
    case 0x2E: e.key = Key::Delete; break;
    case 0x20: e.key = Key::Space; break;
    case 0x25: e.key = Key::Left; break;
    case 0x27: e.key = Key::Right; break;
    case 0x26: e.key = Key::Up; break;
    case 0x28: e.key = Key::Down; break;
    case 0x24: e.key = Key::Home; break;
    case 0x23: e.key = Key::End; break;
    case 0x21: e.key = Key::PageUp; break;
    case 0x22: e.key = Key::PageDown; break;
    case 0x2D: e.key = Key::Insert; break;
    case 0x6B: e.key = Key::NumpadAdd; break;
    case 0x6D: e.key = Key::NumpadSubtract; break;
    case 0x6A: e.key = Key::NumpadMultiply; break;
    case 0x6F: e.key = Key::NumpadDivide; break;
    case 0x5D: e.key = Key::ContextMenu; break;
    case 0x12: e.key = Key::Alt; break;
    default:
      if (vk >= 0x70 && vk <= 0x7B) {  // F1 to F12
        e.key = Key::Function;
        e.function = uint8_t(vk - 0x70 + 1);
      } else {
        e.key = Key::Other;
        e.code = vk & 0xFFFF;
      }
  }
  return e;
}

std::optional<uint32_t> hotkey_vk(const Shortcut& s) {
  switch (s.key) {
    case Key::Tab: return 0x09;
    case Key::Enter: return 0x0D;
    case Key::Escape: return 0x1B;
    case Key::Delete: return 0x2E;
    case Key::Space: return 0x20;
    case Key::Left: return 0x25;
    case Key::Right: return 0x27;
    case Key::Up: return 0x26;
    case Key::Down: return 0x28;
    case Key::Home: return 0x24;
    case Key::End: return 0x23;
    case Key::PageUp: return 0x21;
    case Key::PageDown: return 0x22;
    case Key::Insert: return 0x2D;
    case Key::NumpadAdd: return 0x6B;
    case Key::NumpadSubtract: return 0x6D;
    case Key::NumpadMultiply: return 0x6A;
    case Key::NumpadDivide: return 0x6F;
    case Key::ContextMenu: return 0x5D;
    case Key::Function:
      if (s.function >= 1 && s.function <= 12) return 0x70 + s.function - 1;
      return std::nullopt;
    case Key::Character: {
      const char32_t c = s.character;
      if (c >= '0' && c <= '9') return uint32_t(c);
      if (c >= 'a' && c <= 'z') return uint32_t(c - 'a' + 'A');
      if (c >= 'A' && c <= 'Z') return uint32_t(c);
      return std::nullopt;
    }
    case Key::Other:
      if (s.code >= 1 && s.code <= 255) return s.code;
      return std::nullopt;
    default:  // Alt, Backspace
      return std::nullopt;
  }
}

uint8_t count_press(ClickState& st, uint8_t button, int32_t time, int32_t x, int32_t y, const DoubleClickMetrics& m) {
  uint8_t count = 1;
  const bool same_button = st.button_plus_1 == uint32_t(button) + 1;
  const uint32_t elapsed = uint32_t(time) - uint32_t(st.time);  // message times wrap
  if (st.count > 0 && same_button && elapsed <= m.time_ms && std::abs(int64_t(x) - st.x) <= m.width / 2 &&
      std::abs(int64_t(y) - st.y) <= m.height / 2) {
    count = uint8_t(std::min(st.count + 1, 3));
  }
  st = {time, x, y, uint32_t(button) + 1, count};
  return count;
}

std::optional<char32_t> char_from_unit(SurrogateState& st, char16_t unit) {
  char32_t cp = unit;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    st = {true, unit};
    return std::nullopt;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (!st.pending) return std::nullopt;
    cp = (char32_t(st.high - 0xD800) << 10) + (unit - 0xDC00) + 0x10000;
  }
  st.pending = false;
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return std::nullopt;
  return cp;
}

int32_t custom_frame_hit(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t dpi, bool interactive, bool drag_area) {
  if (interactive) return kHitClient;
  const int32_t border = std::max<int32_t>(int32_t(std::max<uint32_t>(dpi, 96) * 8 / 96), 4);
  const bool left = x < border, right = x >= w - border;
  if (y < border) return left ? kHitTopLeft : right ? kHitTopRight : kHitTop;
  if (y >= h - border) return left ? kHitBottomLeft : right ? kHitBottomRight : kHitBottom;
  if (left) return kHitLeft;
  if (right) return kHitRight;
  return drag_area ? kHitCaption : kHitClient;
}

uint32_t loop_interval_ms(uint32_t display_interval, uint32_t wanted) {
  return std::max(display_interval, std::min<uint32_t>(wanted, 5000));
}

ScreenPoint centred_in(const ScreenRect& work, int32_t w, int32_t h) {
  const auto along = [](int32_t start, int32_t room, int32_t side) {
    return room > side ? int32_t(start + (int64_t{room} - side) / 2) : start;
  };
  return {along(work.left, work.width(), w), along(work.top, work.height(), h)};
}

RendererPlan renderer_plan(Renderer choice, bool d2d_switch, bool remote) {
  switch (choice) {
    case Renderer::Gpu: return remote ? RendererPlan::StopRemote : RendererPlan::TryDirect2d;
    case Renderer::Soft: return d2d_switch && !remote ? RendererPlan::TryDirect2d : RendererPlan::Software;
    case Renderer::Auto: break;
  }
  if (remote) return RendererPlan::Software;
  return d2d_switch ? RendererPlan::TryDirect2d : RendererPlan::TryDirect2dWatched;
}

bool watch_frame(FrameWatch& watch, bool direct2d, double ms) {
  if (watch.done) return false;
  if (!direct2d) {
    watch.software_ms = ms;
    return false;
  }
  // Slow, and slower than the software renderer was here: a big window can be slow either way.
  const bool slow = ms > FrameWatch::kSlowMs && (watch.software_ms < 0 || ms > 2 * watch.software_ms);
  if (!slow) {
    watch.slow_in_a_row = 0;
    watch.done = ++watch.good >= 5;
    return false;
  }
  watch.done = ++watch.slow_in_a_row >= 2;
  return watch.done;
}

void apply_hotkey_changes(std::vector<HotkeyEntry>& entries, const std::vector<HotkeyChange>& changes,
                          const HotkeyCalls& calls) {
  for (const HotkeyChange& c : changes) {
    if (c.index >= entries.size()) continue;
    HotkeyEntry& e = entries[c.index];
    if (const bool* on = std::get_if<bool>(&c.change)) {
      e.enabled = *on;
      if (*on && !e.registered) {
        e.registered = calls.register_key(c.index, e.shortcut);
      } else if (!*on && e.registered) {
        calls.unregister_key(c.index);
        e.registered = false;
      }
      continue;
    }
    const Shortcut& next = std::get<Shortcut>(c.change);
    if (e.registered) {
      calls.unregister_key(c.index);
      e.registered = false;
    }
    if (!e.enabled) {
      e.shortcut = next;
    } else if (calls.register_key(c.index, next)) {
      e.shortcut = next;
      e.registered = true;
    } else {
      e.registered = calls.register_key(c.index, e.shortcut);  // a taken combination keeps the old one
    }
  }
}

std::filesystem::path child_screenshot_path(const std::filesystem::path& screenshot, size_t n) {
  // ".hidden" has the stem ".hidden" and no extension, as the path library sees it.
  std::string stem = screenshot.stem().string();
  std::string ext = screenshot.extension().string();
  if (stem.empty()) stem = "screenshot";
  ext = ext.size() > 1 ? ext.substr(1) : "png";
  return screenshot.parent_path() / (stem + "-" + std::to_string(n) + "." + ext);
}

uint32_t bench_frame_count(const char* value) {
  if (!value) return 30;
  std::string_view v(value);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  uint32_t n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return 30;
  return n;
}

bool hits_switch(const char* value) { return value && std::strcmp(value, "0") != 0; }

int32_t screenshot_length(double v, float scale) {
  const double d = std::round(v * double(std::max(scale, 0.1f)));
  if (std::isnan(d)) return 0;
  return sat_i32(int64_t(std::clamp(d, -2147483648.0, 2147483647.0)));
}

}  // namespace tolvui::platform
