// tolvui/event.h: the input records widgets receive and the context through which they answer:
// capture, focus, repaint and window commands. Widgets never change the window directly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvui/geometry.h"
#include "tolvui/request.h"

namespace tolvui {

class NodeTree;
struct NodeId;

enum class Key : uint8_t {
  Other = 0, Enter, Space, Escape, Tab, Backspace, Delete, Left, Right, Up, Down, Home, End,
  PageUp, PageDown, Character,
  Alt, Function,  // Function: F1 to F12 in `function`
  Insert, NumpadAdd, NumpadSubtract, NumpadMultiply, NumpadDivide, ContextMenu,
};

struct KeyEvent {
  Key key = Key::Other;
  char32_t character = 0;  // Key::Character
  uint32_t code = 0;       // Key::Other: the virtual-key code
  uint8_t function = 0;    // Key::Function: 1 to 12
  bool pressed = true;
  bool repeat = false;
  bool shift = false, ctrl = false, alt = false, meta = false;
};

struct Event {
  enum class Kind : uint8_t { Press = 0, Release = 1, Move = 2, Enter = 3, Leave = 4, Wheel = 5, Key = 6 };
  Kind kind = Kind::Move;
  int32_t x = 0, y = 0;  // window logical pixels
  uint8_t button = 0;    // 0 left
  float wheel = 0;
  KeyEvent key;
  static Event pointer(Kind k, int32_t x, int32_t y) { return {k, x, y, 0, 0, {}}; }
  static Event key_press(Key k) { return {Kind::Key, 0, 0, 0, 0, KeyEvent{k}}; }
};

enum class WindowCommand : uint8_t {
  Minimize = 0, ToggleMaximize = 1, Maximize = 2, Restore = 3, ShowForeground = 4, Hide = 5, None = 255
};

enum class ToastKind : uint8_t { Info = 0, Success = 1, Error = 2 };

// A short message at the bottom of the window; `copy` offers a "复制内容" button.
struct ToastRequest {
  std::string text;
  ToastKind kind = ToastKind::Info;
  uint32_t duration_ms = 3000;
  std::optional<std::string> copy;
};

struct MenuItem;       // tolvui/app/menu.h
struct WindowRequest;  // tolvui/app/window_state.h
struct MenuBarRef;

struct MenuRequest {
  std::shared_ptr<const std::vector<MenuItem>> items;
  int32_t x = 0, y = 0;  // window logical pixels
  bool click_through = false;
  bool flip_up = false;
  int32_t anchor_top = 0;
  int32_t min_width = 0;
  // A fresh item list after a keep-open activation.
  std::shared_ptr<const std::function<std::vector<MenuItem>()>> rebuild;
  std::shared_ptr<const MenuBarRef> menubar;  // the bar it was opened from
};

// What a widget's event handling hands back to its window.
struct EventOutcome {
  enum class Capture : uint8_t { Keep, Take, Release };
  Capture capture = Capture::Keep;
  bool focus = false;       // keyboard focus for the node
  bool repaint = false;     // the node's box (with its repaint margin)
  bool repaint_all = false;
  std::optional<IntRect> repaint_rect;  // window logical pixels: only this region is dirty
  bool drop_focus = false;              // a key hook lets go of the focus
  WindowCommand command = WindowCommand::None;
  bool close = false;
  std::optional<IntRect> press_at;
  std::optional<ToastRequest> toast;
  std::optional<MenuRequest> menu;
  std::optional<std::string> open_url;
  std::vector<std::shared_ptr<WindowRequest>> windows;  // further windows to open
  std::optional<PendingRequest> request;  // replaces one not yet taken
};

struct EventContext;
using ClickFn = std::function<void(EventContext&)>;

}  // namespace tolvui
