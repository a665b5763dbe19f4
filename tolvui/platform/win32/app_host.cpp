/*
 * Runs the application-wide window that receives tray clicks, global hotkeys and wake messages.
 * The window procedure finds the AppHostState through the window's user data, and code elsewhere
 * reaches the same state through app_host_state(). Callbacks and menus can run code that destroys
 * or changes that state, so handlers copy what they need beforehand and look the state up again
 * afterwards. Tray callbacks don't act directly: they fill a list of actions, which
 * run_tray_actions then carries out in order.
 */
#include "tolvui/platform/win32/app_host.h"

#include <shellapi.h>

#include <algorithm>

#include "tolvui/platform/input_tables.h"
#include "tolvui/platform/utf16_cut.h"
#include "tolvui/platform/win32/icon.h"
#include "tolvui/platform/win32/ui_thread.h"
#include "tolvui/platform/win32/window_proc.h"

namespace tolvui::platform::win32 {
namespace {

// Windows identifies a tray icon by window and uID together, so adding, modifying and deleting
// must all start from this same pair.
NOTIFYICONDATAW tray_data(HWND window) {
  NOTIFYICONDATAW data = {};
  data.cbSize = sizeof(NOTIFYICONDATAW);
  data.hWnd = window;
  data.uID = 1;
  return data;
}

// Copies the cut text into a fixed field with its terminating NUL.
template <size_t N>
void put_field(wchar_t (&field)[N], std::string_view text) {
  // One unit is reserved for the NUL: a field of 128 units takes at most 127 units of text.
  const std::u16string cut = utf16_cut(text, N - 1);
  std::copy(cut.begin(), cut.end(), field);
  field[cut.size()] = L'\0';
}

void run_tray_fn(HWND main_window, const TrayActionFn& fn) {
  if (!fn) return;
  std::vector<TrayAction> actions;
  fn(actions);
  run_tray_actions(main_window, std::move(actions));
}

void show_tray_menu(AppHostState& state) {
  if (!state.tray) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  const std::vector<TrayMenuItem>& items = state.tray->config.menu;
  for (size_t i = 0; i < items.size(); ++i) {
    const TrayMenuItem& item = items[i];
    if (item.separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING;
    // A value that cannot be read leaves the item unchecked and enabled.
    if (item.checked && item.checked->try_get().value_or(false)) flags |= MF_CHECKED;
    if (item.enabled && !item.enabled->try_get().value_or(true)) flags |= MF_GRAYED;
    const std::u16string label = utf16_cut(item.label, 4096);
    // Command ids start at 1 because TrackPopupMenu returns 0 when nothing was chosen.
    AppendMenuW(menu, flags, i + 1, reinterpret_cast<const wchar_t*>(label.c_str()));
  }
  POINT cursor = {};
  GetCursorPos(&cursor);
  const HWND main_window = state.main_window;
  // The owner window must be in the foreground, or the menu would not close when the user clicks
  // elsewhere.
  SetForegroundWindow(main_window);
  const UINT chosen = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, main_window, nullptr));
  DestroyMenu(menu);
  // The state may be gone after the menu's own message loop.
  AppHostState* now = app_host_state();
  // The menu may have been replaced while it was open, so the choice is checked against the
  // current item count: a choice of 3 is dropped if only two items remain.
  if (chosen == 0 || !now || !now->tray || chosen > now->tray->config.menu.size()) return;
  const TrayMenuItem& item = now->tray->config.menu[chosen - 1];
  if (item.separator) return;
  // Copied so that the function outlives the tray configuration if running it replaces or removes
  // the tray.
  const TrayActionFn action = item.action;
  run_tray_fn(now->main_window, action);
}

void on_hotkey(AppHostState& state, WPARAM id) {
  const HWND main_window = state.main_window;
  report_window_state(main_window);
  // Looked up again after reporting the window state; the passed reference is not used past this
  // point.
  AppHostState* now = app_host_state();
  if (!now || !now->hotkeys || id >= now->hotkeys->entries.size()) return;
  // A copy, so the callback stays valid even if it changes the hotkey list while running.
  const auto callback = now->hotkeys->entries[id].callback;
  WindowCommand command = WindowCommand::None;
  if (callback) callback(command);
  apply_window_command(main_window, command);
}

}  // namespace

// Destroys only an icon made from the configuration's pixels; the stock icon from LoadIconW is
// shared and must not be destroyed.
TrayState::~TrayState() {
  NOTIFYICONDATAW data = tray_data(window);
  Shell_NotifyIconW(NIM_DELETE, &data);
  if (owned_icon && icon) DestroyIcon(icon);
}

// The id is the entry's position, so an entry must stay at the index it was registered under for
// this to release the right hotkey.
HotkeySet::~HotkeySet() {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].registered) UnregisterHotKey(window, int(i));
  }
}

void post_wake(HWND target) { PostMessageW(target, kWakeMessage, 0, 0); }

AppHostState* app_host_state() {
  const HWND host = ui_thread().app_host;
  if (!host) return nullptr;
  return reinterpret_cast<AppHostState*>(GetWindowLongPtrW(host, GWLP_USERDATA));
}

bool register_hotkey(HWND window, int id, const Shortcut& s) {
  const std::optional<uint32_t> vk = hotkey_vk(s);
  if (!vk) return false;
  // MOD_NOREPEAT keeps a held key from sending repeated WM_HOTKEY messages.
  UINT modifiers = MOD_NOREPEAT;
  if (s.alt) modifiers |= MOD_ALT;
  if (s.ctrl) modifiers |= MOD_CONTROL;
  if (s.shift) modifiers |= MOD_SHIFT;
  if (s.win) modifiers |= MOD_WIN;
  return RegisterHotKey(window, id, modifiers, *vk) != 0;
}

void register_hotkeys(std::vector<HotkeyEntry>& entries, HWND window) {
  for (size_t i = 0; i < entries.size(); ++i) {
    // A failed registration, such as a combination another program holds, is recorded in the entry
    // and does not stop the rest.
    entries[i].registered = register_hotkey(window, int(i), entries[i].shortcut);
    entries[i].enabled = true;
  }
}

void apply_app_hotkey_changes(const std::vector<HotkeyChange>& changes) {
  AppHostState* state = app_host_state();
  if (!state || !state->hotkeys) return;
  const HWND window = state->hotkeys->window;
  apply_hotkey_changes(state->hotkeys->entries, changes,
                       {[window](size_t i, const Shortcut& s) { return register_hotkey(window, int(i), s); },
                        [window](size_t i) { UnregisterHotKey(window, int(i)); }});
}

void add_tray_icon(AppHostState& state, HWND host, TrayConfig config) {
  auto tray = std::make_unique<TrayState>();
  tray->window = host;
  if (config.icon) {
    tray->icon = icon_from_rgba(int32_t(config.icon->width), int32_t(config.icon->height), config.icon->rgba);
    tray->owned_icon = tray->icon != nullptr;
  }
  if (!tray->icon) tray->icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */);
  NOTIFYICONDATAW data = tray_data(host);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = tray->icon;
  put_field(data.szTip, config.tooltip);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) {
    // The icon is freed here and the fields cleared, so that ~TrayState does not destroy it a
    // second time.
    if (tray->owned_icon) DestroyIcon(tray->icon);
    tray->owned_icon = false;
    tray->icon = nullptr;
    tray->window = nullptr;  // nothing to delete
    return;
  }
  tray->config = std::move(config);
  state.tray = std::move(tray);
}

void run_tray_actions(HWND main_window, std::vector<TrayAction> actions) {
  for (TrayAction& a : actions) {
    if (std::holds_alternative<TrayShow>(a)) {
      bring_window_to_front(main_window);
    } else if (std::holds_alternative<TrayHide>(a)) {
      ShowWindow(main_window, SW_HIDE);
    } else if (std::holds_alternative<TrayQuit>(a)) {
      // Iterates over a copy because destroying a window may change the registered list. Actions
      // after a quit are dropped.
      for (const RegisteredWindow& w : std::vector<RegisteredWindow>(ui_thread().windows)) DestroyWindow(w.window);
      return;
    } else if (const TrayNotify* n = std::get_if<TrayNotify>(&a)) {
      AppHostState* state = app_host_state();
      if (!state || !state->tray) continue;
      NOTIFYICONDATAW data = tray_data(state->tray->window);
      data.uFlags = NIF_INFO;
      put_field(data.szInfoTitle, n->title);
      put_field(data.szInfo, n->text);
      data.dwInfoFlags = NIIF_INFO;
      Shell_NotifyIconW(NIM_MODIFY, &data);
    }
  }
}

LRESULT CALLBACK app_host_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* state = reinterpret_cast<AppHostState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      // Stores the state passed to CreateWindowExW; messages that arrive earlier see a null state.
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return DefWindowProcW(window, message, wparam, lparam);
    }
    case WM_DESTROY:
      // Cleared before the teardown, so a lookup made meanwhile finds null rather than a
      // half-destroyed state. The window owns the state and deletes it here, so it must have been
      // allocated with new.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (state) {
        state->tray.reset();
        state->hotkeys.reset();
        delete state;
      }
      return 0;
    case WM_HOTKEY:
      if (state) on_hotkey(*state, wparam);
      return 0;
    case kTrayMessage:
      if (!state) return 0;
      switch (LOWORD(lparam)) {
        case WM_LBUTTONUP:
          // The temporary TrayActionFn is a copy that lasts for the whole call, even if the
          // callback leads to the tray being destroyed.
          if (state->tray) run_tray_fn(state->main_window, TrayActionFn(state->tray->config.on_click));
          break;
        case WM_LBUTTONDBLCLK:
          if (state->tray) run_tray_fn(state->main_window, TrayActionFn(state->tray->config.on_double_click));
          break;
        case WM_RBUTTONUP: show_tray_menu(*state); break;
        default: break;
      }
      return 0;
    case kWakeMessage:
      // Waking only marks each window for repainting, so several wakes before a paint merge into
      // one.
      for (const RegisteredWindow& w : std::vector<RegisteredWindow>(ui_thread().windows)) {
        InvalidateRect(w.window, nullptr, FALSE);
      }
      return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace tolvui::platform::win32
