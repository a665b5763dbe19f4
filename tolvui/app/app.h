// tolvui/app/app.h: the description of a toolkit application that `platform::run` consumes:
// its main window, renderer and animation choice, global hotkeys, tray icon, single-instance key
// and the offscreen screenshot script.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tolvui/event.h"
#include "tolvui/signal.h"
#include "tolvui/theme.h"
#include "tolvui/ui/element.h"

namespace tolvui {

enum class Renderer : uint8_t { Auto = 0, Soft = 1, Gpu = 2 };
enum class AnimationMode : uint8_t { Off = 0, On = 1, FollowSystem = 2 };

// A key combination for a global hotkey; the key fields mean what they mean in `KeyEvent`.
struct Shortcut {
  bool ctrl = false, alt = false, shift = false, win = false;
  Key key = Key::Other;
  char32_t character = 0;  // Key::Character
  uint8_t function = 0;    // Key::Function
  uint32_t code = 0;       // Key::Other
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// Straight (not premultiplied) red, green, blue, alpha rows of width x 4 bytes.
struct RgbaImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};
// A window icon: a bitmap, or a picture drawn at the square size asked for.
using IconSource = std::variant<RgbaImage, std::function<std::optional<RgbaImage>(uint32_t size)>>;

// A window description (the main window's lives in the `App`).
struct Window {
  std::string title = "tolvui";
  std::optional<std::string> name;  // finds the open window again
  int32_t width = 800, height = 600;  // logical
  std::optional<Colour> background;   // none: the theme's, following it
  int32_t min_width = 0, min_height = 0;  // logical, 0 = none
  std::optional<IconSource> icon;
  bool centre = true, resizable = true, start_hidden = false, custom_frame = false, owned = false, modal = false;
  // Only a window that takes dropped files hears drops (and the data messages that come with
  // them) from processes of lower integrity.
  bool accepts_files = false;
  Element root = column();
};

// A global hotkey: the callback may set a window command for the main window.
struct HotkeyEntry {
  std::function<void(WindowCommand&)> callback;
  Shortcut shortcut;
  bool registered = false, enabled = true;
};

struct HotkeyChange {
  size_t index = 0;
  std::variant<Shortcut, bool> change;  // Rebind, or SetEnabled
};

// What a tray action callback asks for, run in list order.
struct TrayShow {};
struct TrayHide {};
struct TrayQuit {};
struct TrayNotify {
  std::string title, text;
};
using TrayAction = std::variant<TrayShow, TrayHide, TrayQuit, TrayNotify>;
using TrayActionFn = std::function<void(std::vector<TrayAction>&)>;

struct TrayMenuItem {
  bool separator = false;
  std::string label;
  TrayActionFn action;
  std::optional<Signal<bool>> checked, enabled;  // read when the menu opens
};

struct TrayConfig {
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  std::optional<RgbaImage> icon;
  TrayActionFn on_click, on_double_click;
};

// The offscreen screenshot mode's scripted input, in logical units of the main window.
struct ScreenshotScript {
  float scale = 1;
  std::vector<IntPoint> clicks;
  std::optional<IntPoint> right_click;
  std::optional<std::pair<IntPoint, IntPoint>> drag;
  std::vector<std::variant<KeyEvent, std::string>> input;
  std::optional<IntPoint> hover;
};

namespace platform {
// The activation callback runs on the UI thread, possibly more than once. The arguments come
// from another process: untrusted text (repaired to valid UTF-8, bounded in count and size).
using ActivationCallback = std::function<void(const std::vector<std::string>& arguments)>;
struct SingleInstance {
  std::string key;
  ActivationCallback on_activate;
};
}  // namespace platform

struct App {
  Window window;
  AnimationMode animations = AnimationMode::FollowSystem;
  Renderer renderer = Renderer::Auto;
  std::vector<HotkeyEntry> hotkeys;
  std::optional<TrayConfig> tray;
  std::optional<platform::SingleInstance> single_instance;
  std::optional<std::filesystem::path> screenshot;
  ScreenshotScript script;
};

}  // namespace tolvui
