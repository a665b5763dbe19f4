/*
 * Builds and tears down a window's state and runs the callbacks that come from neither pointer nor
 * keys: frame hooks, timers, theme changes and close requests. These run against the tree's root,
 * and their outcomes go through apply_outcome, followed by a relayout request. The chrome flags
 * and the frame hooks are kept per thread and shared by its windows, so a window installs its own
 * flags before work that may read them. Changes to what is shown set force_full_ or
 * relayout_pending_, and while either is set pending_dirty_rect reports no partial rectangle.
 */
#include "tolvui/app/window_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kavelune/base/log.h"
#include "kavelune/base/thread_object.h"
#include "kavelune/platform/clipboard.h"
#include "tolvui/core/layout.h"
#include "tolvui/fatal.h"
#include "tolvui/frame.h"
#include "tolvui/render/prof.h"

namespace tolvui {
namespace {

ChromeFlags& thread_chrome() {
  thread_local ChromeFlags flags;
  return flags;
}

struct FrameHooks {
  std::vector<FrameHook> hooks;
  std::optional<uint64_t> owner;  // the window that runs them
  uint64_t next_window_id = 1;
};
FrameHooks& frame_hooks() {
  return kavelune::thread_object<FrameHooks>();
}

}  // namespace

void add_frame_hook(FrameHook hook) { frame_hooks().hooks.push_back(std::move(hook)); }
void clear_frame_hooks() { frame_hooks().hooks.clear(); }

// The first window with a root to get here claims the thread's hooks and keeps them until it is
// destroyed; other windows return without running them.
void WindowState::run_frame_hooks() {
  if (!tree_.root) return;
  FrameHooks& h = frame_hooks();
  if (!h.owner) h.owner = window_id_;
  if (*h.owner != window_id_ || h.hooks.empty()) return;
  // The list is moved out first, so a hook that calls add_frame_hook does not grow the vector
  // being iterated.
  std::vector<FrameHook> hooks = std::exchange(h.hooks, {});
  std::vector<EventOutcome> outcomes;
  for (FrameHook& hook : hooks) outcomes.push_back(hook(tree_, *tree_.root));
  // Hooks registered meanwhile go after the existing ones.
  hooks.insert(hooks.end(), std::make_move_iterator(h.hooks.begin()), std::make_move_iterator(h.hooks.end()));
  frame_hooks().hooks = std::move(hooks);
  // Outcomes are applied only once the list is back in place, and the root is tested each time
  // because an earlier outcome may have removed it.
  for (const EventOutcome& o : outcomes) {
    if (tree_.root) apply_outcome(o, *tree_.root, false, std::nullopt);
  }
  relayout_pending_ = true;
}

std::vector<uint32_t> WindowState::timer_intervals() const {
  std::vector<uint32_t> out;
  // An interval of 0 becomes 1. The order matches timers_, so a position in this list is the index
  // that timer_fired expects.
  for (const WindowTimer& t : timers_) out.push_back(std::max<uint32_t>(1, t.interval_ms));
  return out;
}

bool WindowState::timer_fired(size_t index) {
  if (index >= timers_.size() || !tree_.root || !timers_[index].handler) return false;
  install_chrome();
  EventContext ctx{tree_, *tree_.root, tree_.absolute_rect(*tree_.root), {}};
  // Copied, so the function stays alive even if the handler replaces timers_ while it runs.
  auto handler = timers_[index].handler;
  handler(ctx);
  apply_outcome(ctx.outcome, *tree_.root, false, std::nullopt);
  relayout_pending_ = true;
  return true;
}

bool WindowState::theme_changed(bool dark) {
  if (!theme_changed_) return false;
  // The callback is moved out while it runs, so it can install a successor; the old one is put
  // back below only if the slot is still empty.
  auto cb = std::move(theme_changed_);
  theme_changed_ = nullptr;
  if (tree_.root) {
    EventContext ctx{tree_, *tree_.root, tree_.absolute_rect(*tree_.root), {}};
    cb(ctx, dark);
    apply_outcome(ctx.outcome, *tree_.root, false, std::nullopt);
  }
  if (!theme_changed_) theme_changed_ = std::move(cb);
  relayout_pending_ = true;
  force_full_ = true;
  return true;
}

ChromeFlags current_chrome_flags() { return thread_chrome(); }

void WindowState::install_chrome() const { thread_chrome() = chrome_; }

void WindowState::set_chrome_flags(ChromeFlags flags) {
  chrome_ = flags;
  install_chrome();
}

WindowState::WindowState(Element root, WindowOptions options, std::unique_ptr<TextSystem> text)
    : text_(std::move(text)), options_(options), theme_(current_theme()), background_(options.background),
      created_(std::chrono::steady_clock::now()) {
  chrome_ = ChromeFlags{false, false, true, options.resizable, true};
  // Installed before the root becomes nodes, so that code reading current_chrome_flags during that
  // step sees this window's flags.
  install_chrome();
  tree_.root = std::move(root).into_node(tree_);
  fps_overlay_ = switch_on(std::getenv("TOLVUI_FPS"));
  window_id_ = frame_hooks().next_window_id++;
}

WindowState::~WindowState() {
  // The next window that updates may claim the frame hooks.
  if (frame_hooks().owner == window_id_) frame_hooks().owner.reset();
  // The tree's widgets may read the window's signals while they go.
  tree_ = NodeTree{};
  std::move(scope_).dispose();
}

// Handles the requests in order. One whose key is already open, or was seen earlier in this batch,
// yields only the key to activate: of two requests with the same new key, the first builds a
// window and the second activates it. Requests without a key are not matched against others.
std::vector<OpenWindowResult> WindowState::open_pending_windows(const WindowRegistry& registry) {
  std::vector<OpenWindowResult> out;
  std::vector<std::string> seen;
  // The pending list is emptied before any content is built, so a request added to this window
  // meanwhile waits for the next call.
  for (const std::shared_ptr<WindowRequest>& req : std::exchange(window_requests_, {})) {
    if (!req) continue;
    if (req->key) {
      const bool open = registry && registry(*req->key);
      const bool again = std::find(seen.begin(), seen.end(), *req->key) != seen.end();
      if (open || again) {
        out.push_back({*req->key, {}, nullptr});
        continue;
      }
      seen.push_back(*req->key);
    }
    WindowSettings settings;
    settings.title = req->title;
    settings.key = req->key;
    settings.width = req->width;
    settings.height = req->height;
    settings.min_width = req->min_width;
    settings.min_height = req->min_height;
    settings.options.resizable = req->resizable;
    settings.options.own_caption = req->own_caption;
    settings.options.caption_menu = req->caption_menu;
    settings.options.background = req->background.value_or(current_theme()->bg_primary);
    // An explicit colour stays fixed. Without one, clear_color reads the theme instead of the
    // stored background.
    settings.options.follows_theme_background = !req->background;
    runtime::open_scope();
    Element content = req->build ? req->build() : column();
    SignalScope scope = runtime::close_scope();
    auto text = TextSystem::create();
    if (!text) fatal("DWriteCreateFactory 失败: " + text.error().message);
    auto window = std::make_unique<WindowState>(std::move(content), settings.options, std::move(*text));
    window->adopt_scope(std::move(scope));
    if (req->close) window->set_close_callback(req->close);
    out.push_back({std::nullopt, std::move(settings), std::move(window)});
  }
  return out;
}

uint64_t WindowState::now_ms() const {
  if (clock_) return clock_();
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - created_)
                      .count());
}

IntPoint WindowState::to_logical(int32_t x, int32_t y) const {
  // At scale 1.5, physical x 300 becomes logical 200.
  return {round_i32(double(x) / scale_), round_i32(double(y) / scale_)};
}

void WindowState::set_scale(float scale) {
  // The negated comparison also catches NaN. Falling back to 1 keeps the divisions in to_logical
  // valid.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  scale_ = scale;
  text_->set_scale(scale);
  force_full_ = true;
  relayout_pending_ = true;
}

std::optional<Colour> WindowState::clear_color() const {
  return options_.follows_theme_background ? theme_->bg_primary : background_;
}

void WindowState::add_damage(const IntRect& r) {
  input_damage_ = input_damage_ ? input_damage_->unite(r) : r;
}

std::optional<IntRect> WindowState::pending_dirty_rect() const {
  // An empty result therefore has two meanings: the whole frame is due, or there is no damage at
  // all.
  if (relayout_pending_ || force_full_) return std::nullopt;
  std::optional<IntRect> d = carried_damage_;
  if (input_damage_) d = d ? d->unite(*input_damage_) : *input_damage_;
  if (!d) return std::nullopt;
  const IntRect p = snap_to_device(*d, scale_);
  // Grown by one pixel on each side: a device rectangle at 10,20 sized 30 by 40 becomes 9,19 sized
  // 32 by 42. The size addition saturates instead of overflowing.
  return IntRect{p.x - 1, p.y - 1, sat_add(p.w, 2), sat_add(p.h, 2)};
}

void WindowState::show_toast(ToastRequest r) {
  toasts_.push(std::move(r), now_ms());
  force_full_ = true;
}

bool WindowState::nc_button_down() {
  const bool was = menus_.open();
  close_menus();
  return was;
}

bool WindowState::set_active(bool active) {
  if (active) {
    if (active_) return false;
    active_ = true;
    force_full_ = true;
    return true;
  }
  // Menus close even if the window was already inactive, and the result then tells whether one was
  // open.
  const bool closed = nc_button_down();
  if (!active_) return closed;
  active_ = false;
  force_full_ = true;
  return true;
}

bool WindowState::reactivated() {
  move_focus(std::nullopt, false);
  initial_focus_done_ = false;
  relayout_pending_ = true;
  force_full_ = true;
  return true;
}

std::optional<PendingRequest> WindowState::take_pending_request() {
  if (pending_request_) return std::exchange(pending_request_, std::nullopt);
  return take_deferred();
}

std::vector<HotkeyChange> WindowState::take_hotkey_changes() {
  if (!hotkeys_) return {};
  // The queue is shared, so taking the changes empties it for its other holders too.
  return std::exchange(*hotkeys_, {});
}

// Closes one thing per call, the most recent first: an open layer, then an open closable, and only
// then the window. Each of the first two returns false, so the window stays and a further request
// is needed.
bool WindowState::close_request() {
  // A request made from inside the close callback is answered with true, without running the
  // callback again.
  if (close_in_progress_) return true;
  for (auto it = tree_.layers.rbegin(); it != tree_.layers.rend(); ++it) {
    const Node* n = tree_.node(*it);
    if (n && n->open_signal && tree_.is_shown(*it) && n->open_signal->try_get().value_or(false)) {
      n->open_signal->set(false);
      force_full_ = true;
      relayout_pending_ = true;
      return false;
    }
  }
  // Signals that are no longer alive are dropped before the rest are read.
  std::erase_if(tree_.closables, [](const Signal<bool>& s) { return !s.is_alive(); });
  for (auto it = tree_.closables.rbegin(); it != tree_.closables.rend(); ++it) {
    if (it->try_get().value_or(false)) {
      it->set(false);
      force_full_ = true;
      relayout_pending_ = true;
      return false;
    }
  }
  bool close = true;
  if (close_callback_ && tree_.root) {
    close_in_progress_ = true;
    CloseCallback cb = std::move(close_callback_);
    close_callback_ = nullptr;
    EventContext ctx{tree_, *tree_.root, tree_.absolute_rect(*tree_.root), {}};
    close = cb(ctx);
    // The old callback returns only if it did not install a replacement while running.
    if (!close_callback_) close_callback_ = std::move(cb);
    close_in_progress_ = false;
    apply_outcome(ctx.outcome, *tree_.root, false, std::nullopt);
    relayout_pending_ = true;
  }
  // An agreed close becomes a Hide command, which the platform collects through
  // take_window_command; false keeps the window alive.
  if (close && options_.hide_on_close) {
    command_ = WindowCommand::Hide;
    return false;
  }
  return close;
}

}  // namespace tolvui
