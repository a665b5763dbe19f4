// tolvui/platform/win32/app_host.h: the hidden message-only window that holds what belongs to
// the application rather than to one window: the tray icon, the global hotkeys, and the target
// of the wake message other threads post.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

#include "tolvui/app/app.h"

namespace tolvui::platform::win32 {

inline constexpr UINT kTrayMessage = WM_APP + 1;
inline constexpr UINT kWakeMessage = WM_APP + 2;

struct TrayState {
  TrayConfig config;
  HWND window = nullptr;
  HICON icon = nullptr;
  bool owned_icon = false;
  ~TrayState();
};

struct HotkeySet {
  std::vector<HotkeyEntry> entries;
  HWND window = nullptr;
  ~HotkeySet();
};

struct AppHostState {
  std::unique_ptr<TrayState> tray;
  std::unique_ptr<HotkeySet> hotkeys;
  HWND main_window = nullptr;
  Renderer renderer = Renderer::Soft;
};

LRESULT CALLBACK app_host_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The app host's state, or null when there is none.
AppHostState* app_host_state();

bool register_hotkey(HWND window, int id, const Shortcut& shortcut);
// Registers each entry with id = its position.
void register_hotkeys(std::vector<HotkeyEntry>& entries, HWND window);
void apply_app_hotkey_changes(const std::vector<HotkeyChange>& changes);
// Adds the tray icon; the state keeps it (removed when the state goes).
void add_tray_icon(AppHostState& state, HWND host, TrayConfig config);
void run_tray_actions(HWND main_window, std::vector<TrayAction> actions);
// The channel's wake callback: posts the wake message (any thread; a failure is ignored).
void post_wake(HWND target);

}  // namespace tolvui::platform::win32
