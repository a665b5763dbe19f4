// apps/uninstall/window.h: the uninstaller's window: the confirmation, progress and finish pages
// and the delete confirmation card, built on the toolkit from the stored manifest. The window
// thread owns the signals; the worker thread reaches them only through `UiMsg` values, which the
// frame hook `drain_worker_messages` applies before each frame. Nothing here opens a platform
// window: a host (the platform's run loop, or a headless driver in tests) is handed the built
// window and runs it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/uninstall/flows.h"
#include "apps/uninstall/manifest.h"
#include "kavelune/base/channel.h"
#include "kavelune/base/result.h"
#include "tolvui/app/app.h"
#include "tolvui/app/window_state.h"
#include "tolvui/sync.h"
#include "tolvui/ui/element.h"

namespace kavelune::uninstall {

// A `[theme]` value: trimmed, every leading "#" dropped, then exactly six hexadecimal digits
// RRGGBB (a "+" and five digits also reads as a number); anything else gives the default.
// Always opaque.
tolvui::Colour theme_color(std::string_view value, uint32_t default_rrggbb);

struct Palette {
  tolvui::Colour bg_primary = 0, text_primary = 0, text_secondary = 0, text_muted = 0, success = 0, warning = 0,
                 error = 0, accent = 0;
};
Palette palette_of(const ThemeInfo& theme);

// Auto takes Direct2D where it works and the software renderer otherwise; Soft forces software.
using tolvui::Renderer;
// Soft when an argument (the program path included) is exactly "--soft-render", or when
// TOLV_SOFT_RENDER (`soft_env`, none when unset or not Unicode) is neither empty nor "0".
Renderer choose_renderer(const std::vector<std::string>& args, const std::optional<std::string>& soft_env);

inline constexpr int32_t kMinWindowSide = 320, kMaxWindowSide = 4096;
// The manifest's window size with each side in 320..4096 logical pixels, then cut so that the
// window's pixmap at `scale` stays inside the toolkit's pixmap limits.
WinSize clamp_window_size(WinSize requested, float scale);

// The texts the pages show, computed once from the stored manifest and the data folder that the
// run will delete (the same path goes to the worker).
struct WindowTexts {
  std::string title, intro, version, removed_line;
  std::string user_data_label, cache_label, data_dir_text, state_files_sentence, cache_sentence;
  std::string confirm_text, overlay_note, install_dir_hint;
  bool show_cache_group = false;
};
WindowTexts window_texts(const std::filesystem::path& install_dir, const std::filesystem::path& data_dir);

// The built-in logo: a 256 x 256 RGBA PNG.
std::string_view placeholder_logo_png();
// What the header's image view decodes: the archive's logo, or the placeholder when there is
// none or it is empty. A logo above the toolkit's image size limit is not decoded (empty view).
std::string logo_for_window(const std::optional<std::string>& archive_logo);

// A hint line: its own text, full width, size 11, `muted`, indented 26 like a check box's text.
tolvui::Element hint_label(std::string text, tolvui::Colour muted);

struct WindowSignals {
  tolvui::Signal<size_t> page;  // 0 confirmation, 1 progress, 2 finish
  tolvui::Signal<bool> delete_user_data, clear_cache, backup_first, confirmed, overlay_open;
  tolvui::Signal<std::string> status_text;
  tolvui::Signal<bool> clean, reboot;
  tolvui::Signal<std::string> summary;
  tolvui::Signal<std::filesystem::path> install_dir_text;
};

// What the window does to the process and the machine; real ones by default, fakes in tests.
struct WindowActions {
  // Runs the function on a new thread that is never joined; the error names why none started.
  std::function<Result<void>(std::function<void()>)> start_thread;
  std::function<void(WorkerArgs)> worker;  // ui_worker_main
  std::function<void(uint32_t)> exit_process;
};
WindowActions real_window_actions();

struct WindowInputs {
  std::filesystem::path install_dir, data_dir;
  std::optional<std::string> logo;  // the archive's
  float scale = 1;                  // of the monitor the window opens on
  WindowActions actions = real_window_actions();
};

struct WindowRun;

// Everything a host needs to open and run the window.
struct UninstallWindow {
  WindowSignals signals;
  WindowTexts texts;
  Palette palette;
  WinSize size;
  tolvui::Element root = tolvui::stack();
  tolvui::WindowOptions options;  // fixed size, own caption, background bg_primary
  // The window's close handler (close button, Alt+F4, Escape): on page 1 it refuses and the
  // window ends as "完 成" would once the run has finished.
  tolvui::CloseCallback on_close;
  // The waker the host installs its wake-up in; the worker's sends use it.
  std::shared_ptr<tolvui::UiWaker> waker;
  std::shared_ptr<WindowRun> run;
};

// Creates the signals, the channel and the element tree, and registers `drain_worker_messages`
// in the calling thread's frame hooks. Reads the stored manifest.
UninstallWindow build_uninstall_window(WindowInputs inputs);

// Grows the window's height, within the clamped sizes, to what the page column needs at the
// window's width: a manifest that lists both kinds of local data, or long paths, would otherwise
// push the buttons below the bottom edge. `window` holds the tree built from `w.root`; its root
// and column take the new height, and so does `w.size`, which is returned.
// With `work` (the work area the window opens in, device pixels) the size is then fitted to it
// (fit_to_work_area), and the pages scroll where they no longer fit. Each page takes the height
// left under the header, or its content's when that is more.
WinSize fit_window_height(UninstallWindow& w, tolvui::WindowState& window, float scale,
                          std::optional<WinSize> work = std::nullopt);

// A logical window size whose device size at `scale` fits in a work area of `work` device
// pixels: each side cut to what the work area holds, never grown. A work area without a size
// leaves the size as it is.
WinSize fit_to_work_area(WinSize size, float scale, WinSize work);

// The frame hook's work: applies every message waiting in the channel, in order. When they were
// status texts only and `tree` is the window's, the outcome names the status line's box, so the
// frame repaints only that.
tolvui::EventOutcome drain_worker_messages(WindowRun& run, const tolvui::NodeTree* tree = nullptr);

// Sends a message as the worker would (tests, and the start failure).
bool send_to_window(WindowRun& run, UiMsg message);

// What a host opens: the toolkit's application description of the platform window (title,
// size clamped at scale 1, background, fixed size with the window's own caption, centred) with
// the renderer chosen from the arguments. Its `window.root` stays empty: the content is the
// `UninstallWindow`'s.
using WindowHostSpec = tolvui::App;

// Runs the window until it closes; installed by the program where a platform window exists.
using WindowHost = std::function<void(WindowHostSpec, UninstallWindow)>;
void set_window_host(WindowHost host);
// The host over the toolkit's platform window: runs its message loop until the window closes.
void run_in_platform_window(WindowHostSpec spec, UninstallWindow window);

// The window flow: builds the window from the stored manifest and the resolved paths and hands
// it to the host; returns when the host returns (at once when none is installed).
void run_uninstall_ui(const std::vector<std::string>& args);

}  // namespace kavelune::uninstall
