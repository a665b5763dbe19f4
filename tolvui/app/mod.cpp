/*
 * Runs a window's input and state: pointer, key, touch and IME calls become events for the node
 * tree, and what the handlers ask for is carried out here. A pointer event goes to open menus
 * first, then toasts, then the tree; a key goes to menus or menu-bar mode, else to the focused
 * node, the key hook and the built-in keys. Handlers fill an EventOutcome, which deliver merges
 * along the path and finish_merged passes to apply_outcome. Changes are recorded in
 * relayout_pending_, force_full_ or a damage rectangle for a later frame.
 */
#include "tolvui/app/mod.h"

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

// One hook for the whole process, unlike the chrome flags below, which are kept per thread. As a
// function-local static it is constructed on first use, whatever the order of static
// initialisation.
std::function<void(const std::string&)>& open_url_hook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// Holds the flags of whichever window last called install_chrome on this thread, so a window has
// to install its own before it runs handlers that may read them.
ChromeFlags& thread_chrome() {
  thread_local ChromeFlags flags;
  return flags;
}

// Shared between windows. The owner is the one window that runs the hooks, so a hook isn't run
// again for each further window; ids start at 1 and are handed out by the constructor.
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

// The first window with a root to get here claims the hooks and keeps them until its destructor
// clears the owner; other windows return early.
void WindowState::run_frame_hooks() {
  if (!tree_.root) return;
  FrameHooks& h = frame_hooks();
  if (!h.owner) h.owner = window_id_;
  if (*h.owner != window_id_ || h.hooks.empty()) return;
  // The list is taken out before the loop because a hook may call add_frame_hook, and growing the
  // vector being iterated would invalidate the loop.
  std::vector<FrameHook> hooks = std::exchange(h.hooks, {});
  std::vector<EventOutcome> outcomes;
  for (FrameHook& hook : hooks) outcomes.push_back(hook(tree_, *tree_.root));
  // Hooks registered meanwhile go after the existing ones.
  hooks.insert(hooks.end(), std::make_move_iterator(h.hooks.begin()), std::make_move_iterator(h.hooks.end()));
  frame_hooks().hooks = std::move(hooks);
  // Applied after the list is back in place, since applying an outcome can run further callbacks,
  // such as the close callback, that may register hooks themselves.
  for (const EventOutcome& o : outcomes) {
    if (tree_.root) apply_outcome(o, *tree_.root, false, std::nullopt);
  }
  relayout_pending_ = true;
}

// The position in this list is the index that timer_fired expects back. An interval of 0 is raised
// to 1 ms.
std::vector<uint32_t> WindowState::timer_intervals() const {
  std::vector<uint32_t> out;
  for (const WindowTimer& t : timers_) out.push_back(std::max<uint32_t>(1, t.interval_ms));
  return out;
}

bool WindowState::timer_fired(size_t index) {
  if (index >= timers_.size() || !tree_.root || !timers_[index].handler) return false;
  install_chrome();
  EventContext ctx{tree_, *tree_.root, tree_.absolute_rect(*tree_.root), {}};
  // Called through a copy, so the running function stays alive even if the handler changes the
  // window's timers.
  auto handler = timers_[index].handler;
  handler(ctx);
  apply_outcome(ctx.outcome, *tree_.root, false, std::nullopt);
  relayout_pending_ = true;
  return true;
}

// Returns false when no callback is set, in which case nothing is marked for repaint either.
bool WindowState::theme_changed(bool dark) {
  if (!theme_changed_) return false;
  // Moved out for the duration of the call, so the callback may install a successor without
  // destroying itself while it runs. The old one is put back below only if the slot is still
  // empty.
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

// Stops a running fling where it is and drops any overscroll, so content isn't left displaced. The
// result tells whether there was a fling to stop.
bool WindowState::touch_down() {
  const bool running = fling_.phase != FlingState::Phase::Idle;
  if (running) {
    if (Node* n = tree_.node(fling_.node)) n->overscroll = 0;
    fling_.phase = FlingState::Phase::Idle;
  }
  return running;
}

// Scrolls the content under the finger by whole logical pixels. Open menus block panning, and the
// fraction saved so far is dropped with it.
bool WindowState::touch_pan(int32_t x, int32_t y, float dy) {
  force_full_ = true;
  if (menus_.open()) {
    touch_carry_ = 0;
    return false;
  }
  // The fraction lost by truncation is carried into the next call, or slow pans would stall. With
  // scale 1.5 and dy 10 this gives 6.67: 6 is scrolled and 0.67 kept, so the next dy of 10 gives
  // 7.33 and scrolls 7.
  const float a = dy / scale_ + touch_carry_;
  const float n = std::trunc(a);
  touch_carry_ = a - n;
  if (n == 0) return false;
  touch_down();
  const IntPoint p = to_logical(x, y);
  // A finger moving up gives a negative n and raises the scroll offset, so the target is looked up
  // for scrolling forward.
  const auto target = tree_.scroll_target(p.x, p.y, n < 0);
  if (!target) return false;
  Node* node = tree_.node(*target);
  const int32_t view = std::max(0, node->rect.h - node->padding.top - node->padding.bottom);
  node->scroll_offset = std::clamp(sat_sub(node->scroll_offset, int32_t(n)), 0, std::max(0, node->content_height - view));
  relayout_pending_ = true;
  return true;
}

// Gives the caret in device pixels with a width of 0 and a height of at least 1; nothing when
// there is no live focus, no widget, or the widget reports no caret.
std::optional<IntRect> WindowState::ime_caret_rect() const {
  if (!focused_ || !tree_.is_live(*focused_)) return std::nullopt;
  const Node* n = tree_.node(*focused_);
  if (!n->widget) return std::nullopt;
  const std::optional<IntRect> c = n->widget->ime_caret();
  if (!c) return std::nullopt;
  const IntRect at = tree_.absolute_rect(*focused_);
  // Added as double so the sum of two int32 values can't overflow. A node at x 100 with its caret
  // at 10 and scale 1.5 gives 165.
  return IntRect{round_i32((double(at.x) + c->x) * scale_), round_i32((double(at.y) + c->y) * scale_), 0,
                 std::max(1, round_i32(double(c->h) * scale_))};
}

// The answer tells whether a live node has the focus; it is true even when that node has no widget
// to pass the state to.
bool WindowState::ime_set_active(bool active) {
  if (!focused_ || !tree_.is_live(*focused_)) return false;
  Node* n = tree_.node(*focused_);
  if (n->widget) n->widget->ime_set_active(active);
  return true;
}

// Stops an earlier fling first, then starts a new one for velocities of at least 0.25 either way.
// The negated comparison also turns NaN away.
bool WindowState::touch_fling(int32_t x, int32_t y, float velocity) {
  touch_down();
  if (!(std::fabs(velocity) >= 0.25f) || menus_.open()) return false;
  const IntPoint p = to_logical(x, y);
  // The sign is flipped because content scrolls against the finger; from here on a positive
  // velocity means a growing scroll offset.
  const float v = -velocity / scale_;
  const auto target = tree_.scroll_target(p.x, p.y, v > 0);
  if (!target) return false;
  // Members not named here take their defaults, so no carry or spring-back from the previous fling
  // is brought along.
  fling_ = FlingState{FlingState::Phase::Starting, now_ms(), *target, v};
  request_frame();
  return true;
}

ChromeFlags current_chrome_flags() { return thread_chrome(); }

// Called at the start of pointer, key, timer and drop handling, so current_chrome_flags answers
// for the window whose handlers are about to run.
void WindowState::install_chrome() const { thread_chrome() = chrome_; }

void WindowState::set_chrome_flags(ChromeFlags flags) {
  chrome_ = flags;
  install_chrome();
}

void set_open_url_hook(std::function<void(const std::string&)> hook) { open_url_hook() = std::move(hook); }

bool open_url_allowed(std::string_view url) {
  const auto starts = [&](std::string_view p) {
    if (url.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i) {
      // The cast matters: std::tolower is undefined for negative values, which a plain char may
      // hold for non-ASCII bytes.
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    }
    return true;
  };
  return starts("https://") || starts("http://");
}

// Advances a fling by one frame and returns whether another is needed. It first coasts with
// decaying velocity; if it runs into an end of the content it switches to spring_back, which
// shrinks the overscroll to zero.
bool fling_step(FlingState& f, NodeTree& tree, uint64_t now) {
  if (f.phase == FlingState::Phase::Idle) return false;
  // The first step has no earlier frame to measure from, so it counts as 16 ms. A clock that runs
  // backwards counts as 0 in later steps.
  uint64_t dt = 16;
  if (f.phase == FlingState::Phase::Running) {
    dt = now >= f.last_ms ? now - f.last_ms : 0;
    // After a gap of more than 100 ms the fling is dropped, not resumed; gaps from 64 to 100 ms
    // are cut to 64 so that a late frame doesn't make a big jump.
    if (dt > 100) {
      if (Node* n = tree.node(f.node)) n->overscroll = 0;
      f.phase = FlingState::Phase::Idle;
      return false;
    }
    dt = std::min<uint64_t>(dt, 64);
  }
  f.phase = FlingState::Phase::Running;
  f.last_ms = now;
  Node* n = tree.node(f.node);
  if (f.spring_back) {
    // Decay per millisecond, so the speed of the return doesn't depend on the frame rate: over 16
    // ms the factor is about 0.72, which takes -22 to about -15.9. Below half a pixel it ends.
    f.overscroll *= std::pow(0.98f, float(dt));
    if (std::fabs(f.overscroll) < 0.5f) {
      if (n) n->overscroll = 0;
      f.phase = FlingState::Phase::Idle;
      return false;
    }
    if (n) n->overscroll = round_i32(f.overscroll);
    return true;
  }
  // The velocity is in logical pixels per millisecond. At 1 and 16 ms it falls to about 0.938, so
  // the content moves about 15.006: 15 now, with the rest left in carry.
  f.velocity *= std::pow(0.996f, float(dt));
  const float d = float(dt) * f.velocity + f.carry;
  const float whole = std::trunc(d);
  f.carry = d - whole;
  // The node may have been removed or replaced since the fling began, so its existence and kind
  // are checked at each coasting step.
  if (n == nullptr || n->layout.kind != ElementKind::Scroll) {
    f.phase = FlingState::Phase::Idle;
    return false;
  }
  const int32_t view = std::max(0, n->rect.h - n->padding.top - n->padding.bottom);
  const int32_t max_off = std::max(0, n->content_height - view);
  // Summed in 64 bits, so the unclamped target can't overflow before it is compared with the
  // range.
  const int64_t want = int64_t{n->scroll_offset} + int64_t(whole);
  const int32_t off = int32_t(std::clamp<int64_t>(want, 0, max_off));
  n->scroll_offset = off;
  // If clamping changed nothing, no end was reached, and the fling goes on until its velocity
  // falls below 0.02.
  if (off == want) {
    if (std::fabs(f.velocity) < 0.02f) {
      f.phase = FlingState::Phase::Idle;
      return false;
    }
    return true;
  }
  // Turns the remaining speed into a bounce against the direction of travel, at most 26 pixels:
  // velocity 1 gives -22, while 2 would give -44 and is held at -26. Less than one pixel isn't
  // worth a bounce and ends the fling.
  const float b = std::clamp(f.velocity * -22.0f, -26.0f, 26.0f);
  if (std::fabs(b) < 1) {
    n->overscroll = 0;
    f.phase = FlingState::Phase::Idle;
    return false;
  }
  n->overscroll = round_i32(b);
  f.spring_back = true;
  f.overscroll = b;
  return true;
}

WindowState::WindowState(Element root, WindowOptions options, std::unique_ptr<TextSystem> text)
    : text_(std::move(text)), options_(options), theme_(current_theme()), background_(options.background),
      created_(std::chrono::steady_clock::now()) {
  chrome_ = ChromeFlags{false, false, true, options.resizable, true};
  // Done before into_node builds the tree, so code run by it that asks for the chrome flags gets
  // this window's.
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

// Turns the requests gathered from event outcomes into windows. A keyed request whose key is
// already open, or came earlier in the same batch, yields a result with that key and a null
// window.
std::vector<OpenWindowResult> WindowState::open_pending_windows(const WindowRegistry& registry) {
  std::vector<OpenWindowResult> out;
  std::vector<std::string> seen;
  // The queue is emptied first, so requests added while the contents are being built wait for the
  // next call and don't disturb this loop.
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
    // Without a background of its own, the window reads the current theme's colour in clear_color
    // and doesn't keep the one copied above.
    settings.options.follows_theme_background = !req->background;
    // Opened around build so that the signals it creates are gathered in one scope. The new window
    // adopts that scope and disposes of it after its tree, which may still read them.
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

// Milliseconds from clock_ if one is set, else since construction on a steady clock, so changes to
// the system time don't disturb flings, toasts or tooltips.
uint64_t WindowState::now_ms() const {
  if (clock_) return clock_();
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - created_)
                      .count());
}

IntPoint WindowState::to_logical(int32_t x, int32_t y) const {
  return {round_i32(double(x) / scale_), round_i32(double(y) / scale_)};
}

void WindowState::set_scale(float scale) {
  // Zero, negative, infinite and NaN scales become 1, because to_logical and the touch code divide
  // by the scale.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  scale_ = scale;
  text_->set_scale(scale);
  force_full_ = true;
  relayout_pending_ = true;
}

std::optional<Colour> WindowState::clear_color() const {
  return options_.follows_theme_background ? theme_->bg_primary : background_;
}

// Damage is kept as one rectangle in logical pixels, so two small changes far apart also cover the
// area between them.
void WindowState::add_damage(const IntRect& r) {
  input_damage_ = input_damage_ ? input_damage_->unite(r) : r;
}

// No rectangle has two meanings: nothing is damaged, or a relayout or full repaint is pending and
// a partial rectangle would be too small.
std::optional<IntRect> WindowState::pending_dirty_rect() const {
  if (relayout_pending_ || force_full_) return std::nullopt;
  std::optional<IntRect> d = carried_damage_;
  if (input_damage_) d = d ? d->unite(*input_damage_) : *input_damage_;
  if (!d) return std::nullopt;
  const IntRect p = snap_to_device(*d, scale_);
  // One device pixel more on each side, which leaves room for edges that bleed past the snapped
  // box: {10, 10, 20, 20} becomes {9, 9, 22, 22}.
  return IntRect{p.x - 1, p.y - 1, sat_add(p.w, 2), sat_add(p.h, 2)};
}

void WindowState::show_toast(ToastRequest r) {
  toasts_.push(std::move(r), now_ms());
  force_full_ = true;
}

// Replaces whatever menu is open with a single level. If the request has no items, or none are
// left after normalising, the current menu stays as it is.
void WindowState::open_menu(MenuRequest r) {
  if (!r.items || !tree_.root) return;
  auto items = std::make_shared<const std::vector<MenuItem>>(normalise_menu(*r.items));
  if (items->empty()) return;
  // When a menu from another source takes over, the bar that opened the previous one must stop
  // showing its entry as selected.
  if (menus_.menubar && menus_.menubar != r.menubar) menus_.menubar->state->active = false;
  menus_.levels.clear();
  menus_.levels.push_back(layout_menu_level(items, r.x, r.y, r.min_width, logical_w_, logical_h_, *text_, std::nullopt,
                                            r.flip_up, r.anchor_top, r.menubar != nullptr));
  menus_.click_through = r.click_through;
  menus_.rebuild = r.rebuild;
  menus_.menubar = r.menubar;
  // Actions run at the node focused now, or at the root if there is none. It is stored because
  // focus can change while the menu is open.
  menus_.owner = focused_ && tree_.is_live(*focused_) ? *focused_ : *tree_.root;
  if (r.menubar) r.menubar->state->active = true;
  // Must follow the assignment of menus_.menubar: end_menubar_mode compares against it and would
  // otherwise clear the active flag just set.
  end_menubar_mode();
  force_full_ = true;
}

void WindowState::close_menus() {
  if (menus_.open()) force_full_ = true;
  // The bar keeps its selection if keyboard mode is still on, so closing a menu doesn't by itself
  // leave that mode.
  if (menus_.menubar) menus_.menubar->state->active = menubar_mode_ != nullptr;
  menus_ = MenuState{};
}

// Returns whether a menu is open afterwards. It is false at once if the entry's builder gives
// nothing, and then an earlier menu is left untouched.
bool WindowState::open_menubar_entry(const std::shared_ptr<const MenuBarRef>& bar, size_t index, bool from_keyboard) {
  if (!tree_.root) return false;
  std::optional<MenuRequest> r = menubar_request(bar, index, from_keyboard);
  if (!r) return false;
  open_menu(std::move(*r));
  // From the keyboard the first enabled row is highlighted, so Enter has something to act on; a
  // pointer opens the menu without a highlight.
  if (from_keyboard && menus_.open()) {
    MenuLevel& l = menus_.levels[0];
    for (size_t i = 0; i < l.items->size(); ++i) {
      if (!(*l.items)[i].separator && (*l.items)[i].enabled) {
        menu_set_highlight(l, i);
        break;
      }
    }
  }
  return menus_.open();
}

// Puts the first shown, non-empty menu bar in slot order into keyboard mode with entry 0 selected.
// Returns false when there is none.
bool WindowState::start_menubar_mode() {
  for (uint32_t i = 0; i < tree_.slots.size(); ++i) {
    const auto& slot = tree_.slots[i];
    if (!slot.node || !slot.node->widget || !tree_.is_shown({i, slot.generation})) continue;
    std::shared_ptr<const MenuBarRef> bar = slot.node->widget->menu_bar();
    if (!bar || bar->entries->empty()) continue;
    menubar_mode_ = bar;
    bar->state->active = true;
    bar->state->index = 0;
    force_full_ = true;
    return true;
  }
  return false;
}

void WindowState::end_menubar_mode() {
  if (!menubar_mode_) return;
  // If an open menu came from this same bar, the entry has to stay selected, so only the mode ends
  // and close_menus clears the flag later.
  if (menubar_mode_ != menus_.menubar) menubar_mode_->state->active = false;
  menubar_mode_.reset();
  force_full_ = true;
}

void WindowState::open_window_menu(IntPoint p) {
  // The flags are read now, so the enabled states are those at opening: a maximised window offers
  // to restore but not to maximise again.
  const ChromeFlags c = chrome_;
  const auto command_item = [](std::string label, bool enabled, WindowCommand cmd) {
    MenuItem m;
    m.label = std::move(label);
    m.enabled = enabled;
    m.action = [cmd](EventContext& ctx) { ctx.command(cmd); };
    return m;
  };
  std::vector<MenuItem> items;
  items.push_back(command_item("还原", c.maximized, WindowCommand::Restore));
  items.push_back(command_item("最小化", c.can_minimize, WindowCommand::Minimize));
  items.push_back(command_item("最大化", c.can_maximize && !c.maximized, WindowCommand::Maximize));
  items.push_back(MenuItem::separator_row());
  MenuItem close;
  close.label = "关闭";
  close.shortcut = "Alt+F4";
  close.action = [](EventContext& ctx) { ctx.close_window(); };
  items.push_back(std::move(close));
  MenuRequest r;
  r.items = std::make_shared<const std::vector<MenuItem>>(std::move(items));
  r.x = p.x;
  r.y = p.y;
  r.click_through = true;
  open_menu(std::move(r));
}

// Closes open menus when told of a button press outside the client area, and reports whether there
// were any.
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
  // Losing activation closes menus even if the window was already inactive, and in that case their
  // closing alone decides the result.
  const bool closed = nc_button_down();
  if (!active_) return closed;
  active_ = false;
  force_full_ = true;
  return true;
}

// Drops the focus and clears initial_focus_done_, so the next focus_upkeep picks an initial focus
// again as for a new window.
bool WindowState::reactivated() {
  move_focus(std::nullopt, false);
  initial_focus_done_ = false;
  relayout_pending_ = true;
  force_full_ = true;
  return true;
}

// Records what has to be repainted without applying anything else. The node's box is widened by
// its shadow on all sides: with a margin of 8, a 100 x 30 box damages 116 x 46.
void WindowState::merge_repaint(const EventOutcome& o, NodeId node) {
  if (o.repaint_all) force_full_ = true;
  if (o.repaint_rect) add_damage(*o.repaint_rect);
  if (o.repaint && tree_.is_live(node)) {
    const Node* n = tree_.node(node);
    const int32_t m = shadow_margin(n->style.shadow, true);
    const IntRect r = tree_.absolute_rect(node);
    add_damage({sat_sub(r.x, m), sat_sub(r.y, m), sat_add(r.w, 2 * m), sat_add(r.h, 2 * m)});
  }
}

// Carries out what a handler asked for and returns whether something must be repainted. press is
// given for a press that may blur the focus; pass nullopt where a blur would be wrong, as for
// timers and keys.
bool WindowState::apply_outcome(const EventOutcome& o, NodeId node, bool from_key, std::optional<IntPoint> press) {
  bool repaint = o.repaint || o.repaint_all;
  window_requests_.insert(window_requests_.end(), o.windows.begin(), o.windows.end());
  if (o.focus && tree_.is_live(node)) {
    const bool other = focused_ && *focused_ != node;
    move_focus(node, from_key);
    repaint = repaint || from_key || other;
  } else if (press && focused_) {
    // The press took no focus, so the focus is kept only if the focused node is the one hit or one
    // of its ancestors.
    const auto hit = tree_.hit_test(press->x, press->y);
    const auto path = hit ? tree_.path_to_root(*hit) : std::vector<NodeId>{};
    if (std::find(path.begin(), path.end(), *focused_) == path.end()) {
      move_focus(std::nullopt, false);
      repaint = true;
    }
  }
  if (o.close) {
    // close_request can refuse, by closing an open layer instead, through its callback, or by
    // hiding the window; only a true answer lets the window close.
    if (close_request()) close_now_ = true;
  }
  if (o.menu) open_menu(*o.menu), repaint = true;
  if (o.open_url) {
    if (!open_url_allowed(*o.open_url)) {
      kavelune::log::warn("tolvui", "[tolvui] 不打开非网页链接: {}", *o.open_url);
    } else if (open_url_hook()) {
      open_url_hook()(*o.open_url);
    }
  }
  if (o.command != WindowCommand::None) command_ = o.command;
  if (o.toast) show_toast(*o.toast), repaint = true;
  if (o.request) pending_request_ = o.request;
  merge_repaint(o, node);
  return repaint || o.repaint_rect.has_value();
}

// The one place where focused_ changes. A dead id counts as none, and focus_visible_ is set only
// for focus that came from a key.
void WindowState::move_focus(std::optional<NodeId> id, bool from_key) {
  if (id && !tree_.is_live(*id)) id.reset();
  if (focused_ != id) {
    tree_.set_focus_flag(focused_, id);
    force_full_ = true;
  }
  focused_ = id;
  focus_visible_ = id && from_key;
}

void WindowState::focus_traverse(bool backwards) {
  // With a modal layer open, Tab stays inside it, because the order is built from the modal's
  // root.
  const NodeId scope = tree_.modal_root().value_or(tree_.root.value_or(NodeId{}));
  const std::vector<NodeId> order = tree_.build_focus_order(scope);
  if (order.empty()) return;
  auto it = focused_ ? std::find(order.begin(), order.end(), *focused_) : order.end();
  size_t next;
  if (it == order.end()) {
    next = backwards ? order.size() - 1 : 0;
  } else {
    const size_t i = size_t(it - order.begin());
    // Adding the size before subtracting keeps the unsigned index from wrapping below zero: with
    // four nodes, going back from 0 gives (0 + 4 - 1) % 4 = 3.
    next = backwards ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
  }
  move_focus(order[next], true);
  tree_.scroll_into_view(order[next]);
  force_full_ = true;
}

// Brings the focus in line with the tree: modal changes first, then a focus that has left the
// order, then a focus requested through the tree, and last the initial focus.
void WindowState::focus_upkeep() {
  const std::optional<NodeId> modal = tree_.modal_root();
  const NodeId scope = modal.value_or(tree_.root.value_or(NodeId{}));
  const std::vector<NodeId> order = tree_.root ? tree_.build_focus_order(scope) : std::vector<NodeId>{};
  const auto in_order = [&](std::optional<NodeId> id) {
    return id && std::find(order.begin(), order.end(), *id) != order.end();
  };
  // Entering a modal layer moves focus into it; leaving it gives the earlier focus back.
  if (modal != scope_memory_) {
    scope_memory_ = modal;
    if (modal) {
      // Saved only if nothing is saved yet, so going from one modal straight to another keeps the
      // focus from before the first.
      if (!saved_focus_) saved_focus_ = focused_;
      move_focus(order.empty() ? std::nullopt : std::optional(order.front()), false);
    } else {
      move_focus(in_order(saved_focus_) ? saved_focus_ : std::nullopt, false);
      saved_focus_.reset();
    }
  }
  if (focused_ && !in_order(focused_)) move_focus(std::nullopt, false);
  if (const std::optional<NodeId> want = std::exchange(tree_.pending_focus, std::nullopt)) {
    if (in_order(want) && focused_ != want) move_focus(want, false);
  }
  if (!initial_focus_done_) {
    for (const NodeId id : order) {
      const Node* n = tree_.node(id);
      if (n == nullptr || n->autofocus == 2) continue;
      // Set even if something already has the focus, so the choice is made once. If no node in the
      // order qualifies it stays false and the next call tries again.
      initial_focus_done_ = true;
      if (!focused_) {
        const bool select_all = n->autofocus == 1;
        move_focus(id, false);
        if (tree_.scroll_into_view(id)) {
          relayout_pending_ = true;
          force_full_ = true;
        }
        // Selecting all is done by sending the node a Ctrl key stroke along the normal delivery
        // path, so the widget needs no separate entry point.
        if (select_all) {
          Event e;
          e.kind = Event::Kind::Key;
          e.key.code = 0x41;
          e.key.ctrl = true;
          EventOutcome merged;
          bool consumed = false;
          merge_focus_.reset();
          deliver(id, e, merged, consumed);
          finish_merged(merged, true, std::nullopt);
        }
      }
      break;
    }
  }
}

// Offers an event to one node: its own handler first, then its widget if the event wasn't
// consumed. Effects are merged for later, except capture and damage, which take hold at once.
// Returns whether this node asked for a repaint.
bool WindowState::deliver(NodeId id, const Event& e, EventOutcome& merged, bool& consumed) {
  consumed = false;
  if (!tree_.is_live(id) || !tree_.ancestors_enabled(id)) return false;
  Node* n = tree_.node(id);
  EventContext ctx{tree_, id, tree_.absolute_rect(id), {}};
  if (n->on_event) {
    // A copy, since the handler may replace on_event or remove the node while it runs. For the
    // same reason the node is looked up again afterwards.
    EventHandler handler = n->on_event;
    consumed = handler(ctx, e);
  }
  n = tree_.node(id);
  if (!consumed && n && n->widget) {
    // The widget is held here during its own event and an EmptyWidget stands in, so it survives
    // even if the event removes its node. It goes back only if the node still exists.
    std::unique_ptr<Widget> w = std::move(n->widget);
    n->widget = std::make_unique<EmptyWidget>();
    consumed = w->event(ctx, e);
    if (Node* back = tree_.node(id)) back->widget = std::move(w);
  }
  EventOutcome& o = ctx.outcome;
  // A visual change on a move or a key repaints the node's box; on anything else the window.
  if (o.repaint && e.kind != Event::Kind::Move && e.kind != Event::Kind::Key) o.repaint_all = true;
  if (o.capture == EventOutcome::Capture::Take) captured_ = id;
  if (o.capture == EventOutcome::Capture::Release) captured_.reset();
  // Merged along the path: flags or-ed, a later request replaces an earlier one, windows
  // collect; the whole is applied once the event has been delivered.
  merge_repaint(o, id);
  // merged.focus is a plain flag, so the node that asked is kept separately; the last one along
  // the path wins.
  if (o.focus) merge_focus_ = id;
  merged.repaint = merged.repaint || o.repaint || o.repaint_all;
  merged.close = merged.close || o.close;
  if (o.command != WindowCommand::None) merged.command = o.command;
  if (o.menu) merged.menu = std::move(o.menu);
  if (o.open_url) merged.open_url = std::move(o.open_url);
  if (o.toast) merged.toast = std::move(o.toast);
  if (o.request) merged.request = std::move(o.request);
  merged.windows.insert(merged.windows.end(), o.windows.begin(), o.windows.end());
  return o.repaint || o.repaint_all;
}

// Applies a merged outcome once, at the node that asked for focus or else the root. Callers reset
// merge_focus_ before delivering, so a leftover request can't leak in.
bool WindowState::finish_merged(EventOutcome& merged, bool from_key, std::optional<IntPoint> press) {
  const std::optional<NodeId> focus = std::exchange(merge_focus_, std::nullopt);
  merged.focus = focus.has_value();
  const bool repaint = merged.repaint;
  merged.repaint = merged.repaint_all = false;  // the damage is merged already
  const NodeId at = focus.value_or(tree_.root.value_or(NodeId{}));
  return apply_outcome(merged, at, from_key, press) || repaint;
}

// Sends Leave and Enter only where the two paths differ. Moving from A to B inside the same panel,
// A gets Leave and B gets Enter, while the panel and its ancestors get neither.
void WindowState::set_hover(std::optional<NodeId> node, EventOutcome& merged) {
  if (node == hovered_) return;
  const auto old_path = hovered_ ? tree_.path_to_root(*hovered_) : std::vector<NodeId>{};
  const auto new_path = node ? tree_.path_to_root(*node) : std::vector<NodeId>{};
  const auto on = [](const std::vector<NodeId>& p, NodeId id) { return std::find(p.begin(), p.end(), id) != p.end(); };
  bool consumed = false;
  for (const NodeId id : old_path) {
    if (!on(new_path, id)) deliver(id, Event::pointer(Event::Kind::Leave, pointer_.x, pointer_.y), merged, consumed);
  }
  // Walked in reverse, so an ancestor is entered before its descendants, while Leave above runs
  // from the inside out.
  for (auto it = new_path.rbegin(); it != new_path.rend(); ++it) {
    if (!on(old_path, *it)) deliver(*it, Event::pointer(Event::Kind::Enter, pointer_.x, pointer_.y), merged, consumed);
  }
  hovered_ = node;
  hover_since_ms_ = now_ms();
  if (hover_tooltip()) force_full_ = true;
}

// Delivers one pointer event to the tree. A captured node gets moves directly; other events start
// at the captured or hit node and go up the path until consumed.
bool WindowState::dispatch_pointer(const Event& e, bool right_button) {
  EventOutcome merged;
  merge_focus_.reset();
  const bool had_capture = captured_.has_value();
  // Noted before delivery, because handlers may take or release the capture on the way.
  const bool press_starts = e.kind == Event::Kind::Press && !captured_;
  if (e.kind == Event::Kind::Move) {
    if (captured_) {
      bool c = false;
      deliver(*captured_, e, merged, c);
    } else {
      set_hover(tree_.hit_test(e.x, e.y), merged);
      if (hovered_) {
        bool c = false;
        for (const NodeId id : tree_.path_to_root(*hovered_)) {
          deliver(id, e, merged, c);
          if (c) break;
        }
      }
    }
    last_consumed_ = false;
    return finish_merged(merged, false, std::nullopt);
  }
  if (e.kind == Event::Kind::Press && !captured_) {
    for (const NodeId l : tree_.layers) {
      const Node* n = tree_.node(l);
      if (n == nullptr || !n->open_signal || !tree_.is_shown(l) || !n->open_signal->try_get().value_or(false)) continue;
      // A press in the layer's parent counts as inside, so the control that opened it can handle
      // the press itself without the layer closing first and opening again.
      const bool inside = tree_.absolute_rect(l).contains(e.x, e.y) ||
                          (n->parent && tree_.absolute_rect(*n->parent).contains(e.x, e.y));
      if (!inside) {
        n->open_signal->set(false);
        force_full_ = true;
        merged.repaint = true;
      }
    }
  }
  // Without a capture the wheel only scrolls and isn't delivered to nodes. A notch of -120 moves
  // the content 48 logical pixels forward.
  if (e.kind == Event::Kind::Wheel && !captured_) {
    if (const auto target = tree_.scroll_target(e.x, e.y, e.wheel < 0)) {
      Node* n = tree_.node(*target);
      const int32_t view = std::max(0, n->rect.h - n->padding.top - n->padding.bottom);
      const int32_t max_off = std::max(0, n->content_height - view);
      const int32_t off = std::clamp(sat_add(n->scroll_offset, round_i32(-e.wheel / 120.0 * 48)), 0, max_off);
      if (off != n->scroll_offset) {
        n->scroll_offset = off;
        relayout_pending_ = true;
        force_full_ = true;
        return true;
      }
    }
    return merged.repaint;
  }
  const std::optional<NodeId> target = captured_ ? captured_ : tree_.hit_test(e.x, e.y);
  if (!target) {
    if (e.kind == Event::Kind::Press && focused_) {
      move_focus(std::nullopt, false);
      merged.repaint = true;
    }
    return finish_merged(merged, false, std::nullopt);
  }
  bool consumed = false;
  for (const NodeId id : tree_.path_to_root(*target)) {
    const Node* n = tree_.node(id);
    if (n == nullptr) continue;
    // For buttons other than the first, nodes are passed over unless their widget wants all
    // buttons or they have a context menu.
    if (right_button && !(n->widget && n->widget->wants_all_buttons()) && !n->context_menu) continue;
    deliver(id, e, merged, consumed);
    n = tree_.node(id);
    if (right_button && e.kind == Event::Kind::Press && !consumed && n && n->context_menu && !menus_.open()) {
      EventContext ctx{tree_, id, tree_.absolute_rect(id), {}};
      (*n->context_menu)(ctx);
      // The menu is moved to the pointer wherever the builder placed it, and a press outside will
      // close it and still reach what lies below.
      if (ctx.outcome.menu) {
        ctx.outcome.menu->x = e.x;
        ctx.outcome.menu->y = e.y;
        ctx.outcome.menu->click_through = true;
        merged.menu = std::move(ctx.outcome.menu);
      }
      merged.repaint = true;
      break;
    }
    if (consumed) break;
  }
  last_consumed_ = consumed;
  // Hover isn't updated during a capture, so once it ends the hovered node is worked out afresh
  // from the pointer's position.
  if (had_capture && !captured_) {
    hovered_.reset();
    set_hover(tree_.hit_test(e.x, e.y), merged);
  }
  // A press that starts without a capture blurs the focus when it lands outside it.
  const bool blur_check = press_starts && !captured_;
  return finish_merged(merged, false, blur_check ? std::optional(IntPoint{e.x, e.y}) : std::nullopt);
}

// Runs a row's key stroke or action at the menu's owner. Disabled rows, separators and rows with a
// submenu return false and leave the menus open.
bool WindowState::activate_menu_item(size_t level, size_t item) {
  if (level >= menus_.levels.size()) return false;
  const auto items = menus_.levels[level].items;
  // Copied because close_menus or the rebuild below can release the list this row lives in while
  // its action is still needed.
  const MenuItem m = items->at(item);
  if (!m.enabled || m.separator) return false;
  if (!m.submenu.empty()) return false;
  const NodeId owner = menus_.owner && tree_.is_live(*menus_.owner) ? *menus_.owner : tree_.root.value_or(NodeId{});
  // Closed before the action runs, so a menu that the action asks for isn't closed along with this
  // one.
  if (!m.keep_open) close_menus();
  relayout_pending_ = true;
  force_full_ = true;
  if (!tree_.is_live(owner)) return true;
  EventOutcome outcome;
  if (m.key_stroke) {
    // A key-stroke item types its key into the owner, kept open or not.
    Event e;
    e.kind = Event::Kind::Key;
    e.key = *m.key_stroke;
    bool consumed = false;
    merge_focus_.reset();
    deliver(owner, e, outcome, consumed);
    finish_merged(outcome, true, std::nullopt);
  } else if (m.action) {
    EventContext ctx{tree_, owner, tree_.absolute_rect(owner), {}};
    m.action(ctx);
    outcome = std::move(ctx.outcome);
  }
  // A menu kept open is rebuilt after the action, so its check marks show the new state. Deeper
  // levels are found again through parent_item and cut off where that row is gone or has no
  // submenu any more.
  if (m.keep_open && menus_.open() && menus_.rebuild) {
    auto fresh = std::make_shared<const std::vector<MenuItem>>(normalise_menu((*menus_.rebuild)()));
    menus_.levels[0].items = fresh;
    for (size_t i = 1; i < menus_.levels.size(); ++i) {
      const MenuLevel& parent = menus_.levels[i - 1];
      const std::optional<size_t> pi = menus_.levels[i].parent_item;
      if (!pi || *pi >= parent.items->size() || (*parent.items)[*pi].submenu.empty()) {
        menus_.levels.resize(i);
        break;
      }
      menus_.levels[i].items = std::make_shared<const std::vector<MenuItem>>(normalise_menu((*parent.items)[*pi].submenu));
    }
    for (MenuLevel& l : menus_.levels) menu_refresh_level(l);
  }
  // A key stroke has already been applied by finish_merged; applying it here too would repeat its
  // effects.
  if (!m.key_stroke) apply_outcome(outcome, owner, false, std::nullopt);
  return true;
}

// Handles pointer input while menus are open. continues is set only for a click-through press
// outside the menus and the bar, which closes them and then goes on to the tree.
bool WindowState::menu_pointer(const PointerEvent& pe, IntPoint p, bool& continues) {
  continues = false;
  const std::optional<MenuHit> hit = menu_hit(menus_, p.x, p.y);
  std::optional<size_t> bar_entry;
  if (menus_.menubar) {
    const auto& rects = menus_.menubar->state->rects;
    for (size_t i = 0; i < rects.size(); ++i) {
      if (rects[i].contains(p.x, p.y)) bar_entry = i;
    }
  }
  const auto hover = [&] {
    if (!hit) {
      for (MenuLevel& l : menus_.levels) l.highlight.reset();
      return;
    }
    MenuLevel& l = menus_.levels[hit->level];
    const bool changed = l.highlight != hit->item;
    menu_set_highlight(l, hit->item);
    const bool sub = hit->item && l.items->at(*hit->item).enabled && !l.items->at(*hit->item).submenu.empty();
    if (sub) {
      // If this row's submenu is already open it is left alone, so moving along the row doesn't
      // rebuild it or lose deeper levels.
      const bool already = menus_.levels.size() > hit->level + 1 && menus_.levels[hit->level + 1].parent_item == hit->item;
      if (!already) open_submenu(menus_, hit->level, *hit->item, logical_w_, logical_h_, *text_);
    } else if (changed || menus_.levels.size() > hit->level + 1) {
      menus_.levels.resize(hit->level + 1);
    }
  };
  force_full_ = true;
  switch (pe.kind) {
    case PointerKind::Down:
      if (!menus_.click_through || hit || bar_entry) {
        press_swallowed_ = true;
        if (bar_entry) {
          // A press on the entry whose menu is open closes it; a press on another entry switches
          // to that one.
          if (menus_.menubar->state->index == *bar_entry) {
            close_menus();
          } else {
            open_menubar_entry(menus_.menubar, *bar_entry, false);
          }
        } else if (hit) {
          MenuLevel& l = menus_.levels[hit->level];
          if (const std::optional<MenuScrollbar> sb = menu_scrollbar(l); sb && sb->track.contains(p.x, p.y)) {
            // Records the pointer and scroll at the start, so later moves are measured from there
            // and rounding doesn't add up. The press activates no row.
            menus_.drag = MenuScrollDrag{hit->level, p.y, l.scroll, float(sb->track.h), sb->thumb};
            return true;
          }
          hover();  // may open a submenu, which can move the levels
          if (hit->item) {
            const MenuLevel& lv = menus_.levels[hit->level];
            const MenuItem& m = lv.items->at(*hit->item);
            if (m.trailing && m.trailing_action && menu_trailing_hit(lv, p.x)) {
              // The action and owner are copied out first, because close_menus clears the state
              // both come from.
              const auto action = m.trailing_action;
              const NodeId owner =
                  menus_.owner && tree_.is_live(*menus_.owner) ? *menus_.owner : tree_.root.value_or(NodeId{});
              close_menus();
              if (tree_.is_live(owner)) {
                EventContext ctx{tree_, owner, tree_.absolute_rect(owner), {}};
                action(ctx);
                apply_outcome(ctx.outcome, owner, false, std::nullopt);
              }
            } else {
              activate_menu_item(hit->level, *hit->item);
            }
          }
        } else {
          close_menus();
        }
        return true;
      }
      close_menus();
      alt_pending_ = false;
      end_menubar_mode();
      continues = true;
      return true;
    case PointerKind::Move:
      if (menus_.drag) {
        // A drag goes on wherever the pointer is, and hovering is suspended meanwhile. The check
        // covers levels that have been closed since it began.
        if (menus_.drag->level < menus_.levels.size()) {
          MenuLevel& l = menus_.levels[menus_.drag->level];
          l.scroll = menu_drag_scroll(*menus_.drag, l, p.y);
        }
      } else if (bar_entry && *bar_entry != menus_.menubar->state->index) {
        open_menubar_entry(menus_.menubar, *bar_entry, false);
      } else {
        hover();
      }
      return true;
    case PointerKind::Up:
      menus_.drag.reset();
      if (press_swallowed_) press_swallowed_ = false;
      return true;
    case PointerKind::Wheel:
      if (hit) {
        MenuLevel& l = menus_.levels[hit->level];
        // At least one row's height per event: a delta of 120 gives 40, while 30 would give 10 and
        // is raised to 30.
        const int32_t step = std::max(30, std::abs(pe.wheel_delta) / 3);
        l.scroll = std::clamp(l.scroll + (pe.wheel_delta > 0 ? -step : step), 0,
                              std::max(0, l.content_height - l.visible_height));
      }
      return true;
  }
  return true;
}

// Called with a menu open or in menu-bar mode. While a menu is open it takes all keys, releases
// included, so none reach the focused node.
bool WindowState::menu_keys(const KeyEvent& k) {
  if (menus_.open()) {
    if (!k.pressed) return true;
    // Alt with a digit or letter jumps to the bar entry with that mnemonic; without a match the
    // key is still swallowed.
    if (k.alt && !k.ctrl && !k.meta && k.key == Key::Other &&
        ((k.code >= 0x30 && k.code <= 0x39) || (k.code >= 0x41 && k.code <= 0x5A)) && menus_.menubar) {
      const auto& entries = *menus_.menubar->entries;
      for (size_t i = 0; i < entries.size(); ++i) {
        if (mnemonic_matches(entries[i].mnemonic, char32_t(k.code))) {
          open_menubar_entry(menus_.menubar, i, true);
          break;
        }
      }
      return true;
    }
    const MenuKeyResult r = menu_key(menus_, k, logical_w_, logical_h_, *text_);
    force_full_ = true;
    if (r.close) close_menus();
    if (r.activate) activate_menu_item(r.activate->first, r.activate->second);
    if (r.switch_entry && menus_.menubar) {
      const auto bar = menus_.menubar;
      const size_t count = bar->entries->size();
      // Adding the count twice keeps the sum from going negative: with three entries, -1 from
      // index 0 gives (0 + 3 + 2) % 3 = 2.
      const size_t next = (bar->state->index + count + size_t(int64_t(*r.switch_entry) + int64_t(count))) % count;
      open_menubar_entry(bar, next, true);
    }
    return true;
  }
  // Menu-bar keyboard mode, no menu open.
  if (!k.pressed) return false;
  const auto bar = menubar_mode_;
  const size_t count = bar->entries->size();
  force_full_ = true;
  switch (k.key) {
    case Key::Enter:
    case Key::Space:
    case Key::Down:
      // If the entry has no menu to show, the mode ends, so the bar isn't left selected with
      // nothing open.
      if (!open_menubar_entry(bar, bar->state->index, true)) end_menubar_mode();
      return true;
    case Key::Left: bar->state->index = (bar->state->index + count - 1) % count; return true;
    case Key::Right: bar->state->index = (bar->state->index + 1) % count; return true;
    case Key::Character:
      for (size_t i = 0; i < count; ++i) {
        if (mnemonic_matches((*bar->entries)[i].mnemonic, k.character)) {
          if (!open_menubar_entry(bar, i, true)) end_menubar_mode();
          return true;
        }
      }
      end_menubar_mode();
      return true;
    case Key::Other:
      // Digits and letters that arrive as plain key codes are swallowed without leaving the mode,
      // since the matching Character key may follow and select an entry; other such keys end it.
      if ((k.code >= 0x30 && k.code <= 0x39) || (k.code >= 0x41 && k.code <= 0x5A)) return true;
      end_menubar_mode();
      return true;
    default: end_menubar_mode(); return true;
  }
}

// Entry point for pointer input in device pixels. Returns whether a repaint is needed or the event
// was taken by menus or a toast.
bool WindowState::pointer_event(const PointerEvent& pe) {
  install_chrome();
  // (-1, -1) is passed on unscaled: at scale 2 or more it would otherwise be rounded and could
  // land on the window's edge.
  const IntPoint p = pe.x == -1 && pe.y == -1 ? IntPoint{-1, -1} : to_logical(pe.x, pe.y);
  pointer_ = p;
  const uint64_t now = now_ms();
  if (pe.kind == PointerKind::Down && fling_.phase != FlingState::Phase::Idle) {
    if (Node* n = tree_.node(fling_.node)) n->overscroll = 0;
    fling_.phase = FlingState::Phase::Idle;
  }
  // A press hides the tooltip until the pointer next moves, and its waiting time starts over from
  // that move.
  if (pe.kind == PointerKind::Move && tooltip_suppressed_) {
    tooltip_suppressed_ = false;
    hover_since_ms_ = now;
  }
  if (pe.kind == PointerKind::Down) tooltip_suppressed_ = true;
  // The release after a swallowed press goes to open menus first: it ends a scroll-bar drag.
  if (pe.kind == PointerKind::Up && press_swallowed_ && !menus_.open()) {
    press_swallowed_ = false;
    return false;
  }
  // Menus first: they take everything but a press outside that lets presses through.
  const bool menus_before = menus_.open();
  if (menus_.open()) {
    bool continues = false;
    menu_pointer(pe, p, continues);
    if (!continues) return true;
  }
  if (pe.kind == PointerKind::Down) {
    alt_pending_ = false;
    end_menubar_mode();
  }
  // Then toasts.
  if (!toasts_.empty()) {
    // A toast under the pointer takes every kind of event, so nothing beneath it is hovered,
    // scrolled or pressed.
    const std::optional<size_t> under = toasts_.hover(p.x, p.y, now);
    if (under) {
      force_full_ = true;
      if (pe.kind == PointerKind::Down) {
        press_swallowed_ = true;
        Toast& t = toasts_.toasts[*under];
        if (pe.button == 0 && t.close_rect && t.close_rect->contains(p.x, p.y)) {
          toasts_.toasts.erase(toasts_.toasts.begin() + long(*under));
        } else if (pe.button == 1) {
          MenuItem copy;
          copy.label = "复制内容";
          // The text is captured by value, because the toast may be gone by the time the row is
          // chosen.
          copy.action = [text = t.request.copy.value_or(t.request.text)](EventContext&) {
            if (auto r = kavelune::platform::set_clipboard_text(text); !r) {
              kavelune::log::warn("tolvui", "[tolvui] 复制失败: {}", r.error().message);
            }
          };
          open_menu({std::make_shared<const std::vector<MenuItem>>(std::vector<MenuItem>{std::move(copy)}), p.x, p.y,
                     false});
        }
      }
      return true;
    }
  }
  Event e;
  e.x = p.x;
  e.y = p.y;
  e.button = pe.button;
  switch (pe.kind) {
    case PointerKind::Down: e.kind = Event::Kind::Press; break;
    case PointerKind::Up: e.kind = Event::Kind::Release; break;
    case PointerKind::Move: e.kind = Event::Kind::Move; break;
    case PointerKind::Wheel:
      e.kind = Event::Kind::Wheel;
      e.wheel = float(pe.wheel_delta);
      break;
  }
  if (pe.kind == PointerKind::Down) press_swallowed_ = false;
  last_consumed_ = false;
  bool repaint = dispatch_pointer(e, pe.button != 0 && pe.kind != PointerKind::Move);
  if (const std::optional<NodeId> hit = tree_.hit_test(p.x, p.y)) {
    last_hit_ = {true, *hit, tree_.absolute_rect(*hit), last_consumed_};
  } else {
    last_hit_ = {false, {}, {}, last_consumed_};
  }
  // Runs after the tree has had the press and only if that opened no menu, so a node's own context
  // menu comes before the window menu.
  if (pe.kind == PointerKind::Down && pe.button == 1 && !menus_.open() && options_.own_caption &&
      options_.caption_menu && tree_.caption_hit(p.x, p.y)) {
    open_window_menu(p);
    press_swallowed_ = true;
    repaint = true;
  }
  if (pe.kind != PointerKind::Move || repaint) relayout_pending_ = true;
  return repaint || menus_before;
}

// Entry point for keys; returns whether the key was used or calls for a repaint. Apart from Alt,
// releases matter only to open menus.
bool WindowState::key_event(const KeyEvent& k) {
  install_chrome();
  if (k.key == Key::Alt) {
    if (k.pressed) {
      alt_pending_ = true;
      return false;
    }
    // Alt acts on its release, and only if no other key or pointer press came in between; Alt+F
    // therefore doesn't also start menu-bar mode.
    if (!std::exchange(alt_pending_, false)) return false;
    if (menus_.open()) {
      close_menus();
      end_menubar_mode();
      return true;
    }
    if (menubar_mode_) {
      end_menubar_mode();
      return true;
    }
    return start_menubar_mode();
  }
  if (k.pressed) alt_pending_ = false;
  if (menus_.open() || menubar_mode_) return menu_keys(k);
  if (!k.pressed) return false;
  bool consumed = false;
  EventOutcome merged;
  if (focused_ && tree_.is_live(*focused_)) {
    Event e;
    e.kind = Event::Kind::Key;
    e.key = k;
    merge_focus_.reset();
    deliver(*focused_, e, merged, consumed);
    const bool repaint = finish_merged(merged, true, std::nullopt);
    if (consumed) {
      relayout_pending_ = true;
      return true;
    }
    merged.repaint = repaint;
  }
  if (key_hook_ && tree_.root) {
    // Moved out while it runs so that it can replace itself. Of its outcome, dropping the focus
    // and closing are acted on here, whether or not it handled the key.
    KeyHook hook = std::move(key_hook_);
    key_hook_ = nullptr;
    EventContext ctx{tree_, *tree_.root, tree_.absolute_rect(*tree_.root), {}};
    const bool handled = hook(ctx, k);
    if (!key_hook_) key_hook_ = std::move(hook);
    if (ctx.outcome.drop_focus) {
      move_focus(std::nullopt, false);
      initial_focus_done_ = false;
      relayout_pending_ = true;
      force_full_ = true;
    }
    if (ctx.outcome.close && close_request()) close_now_ = true;
    if (handled) {
      relayout_pending_ = true;
      force_full_ = true;
      return true;
    }
    if (ctx.outcome.drop_focus || ctx.outcome.close) merged.repaint = true;
  }
  if (k.key == Key::Tab) {
    focus_traverse(k.shift);
    return true;
  }
  if (k.key == Key::Escape) {
    // Escape closes the topmost open layer or closable first, because close_request does; the
    // window itself is only reached when none is open.
    if (close_request()) close_now_ = true;
    return true;
  }
  if (!k.ctrl && !k.meta) {
    if (k.key == Key::Function && k.function == 10 && !k.shift && !k.alt) return start_menubar_mode();
    // Alt with a digit or letter opens the first shown bar's entry that matches, without going
    // through menu-bar mode.
    if (k.key == Key::Other && k.alt && !k.shift &&
        ((k.code >= 0x30 && k.code <= 0x39) || (k.code >= 0x41 && k.code <= 0x5A))) {
      for (uint32_t i = 0; i < tree_.slots.size(); ++i) {
        const auto& slot = tree_.slots[i];
        if (!slot.node || !slot.node->widget || !tree_.is_shown({i, slot.generation})) continue;
        const auto bar = slot.node->widget->menu_bar();
        if (!bar) continue;
        for (size_t j = 0; j < bar->entries->size(); ++j) {
          if (mnemonic_matches((*bar->entries)[j].mnemonic, char32_t(k.code))) return open_menubar_entry(bar, j, true);
        }
      }
    }
  }
  return merged.repaint;
}

// A request from this window's own events goes first; a deferred one is taken only when there is
// none, so neither is lost.
std::optional<PendingRequest> WindowState::take_pending_request() {
  if (pending_request_) return std::exchange(pending_request_, std::nullopt);
  return take_deferred();
}

std::vector<HotkeyChange> WindowState::take_hotkey_changes() {
  if (!hotkeys_) return {};
  return std::exchange(*hotkeys_, {});
}

// Gives the files to the nearest node on the path that accepts drops and has a handler. Its
// ancestors aren't asked afterwards, whatever the handler does.
bool WindowState::drop_files(int32_t x, int32_t y, const std::vector<std::string>& paths) {
  install_chrome();
  force_full_ = true;
  const IntPoint p = to_logical(x, y);
  const std::optional<NodeId> hit = tree_.hit_test(p.x, p.y);
  if (!hit) return false;
  for (const NodeId id : tree_.path_to_root(*hit)) {
    Node* n = tree_.node(id);
    if (n == nullptr || !n->accepts_drops || !n->on_drop) continue;
    DropFn fn = std::move(n->on_drop);
    n->on_drop = nullptr;
    EventContext ctx{tree_, id, tree_.absolute_rect(id), {}};
    fn(ctx, paths);
    // Put back only if the node is still there and the handler hasn't set a new one.
    if (Node* back = tree_.node(id); back && !back->on_drop) back->on_drop = std::move(fn);
    return apply_outcome(ctx.outcome, id, false, std::nullopt);
  }
  return false;
}

Widget* WindowState::focused_widget() const {
  if (!focused_) return nullptr;
  const Node* n = tree_.node(*focused_);
  return n ? n->widget.get() : nullptr;
}

bool WindowState::ime_update(uint64_t a, uint64_t b, uint64_t c) {
  Widget* w = focused_widget();
  if (w == nullptr) return false;
  w->ime_update(a, b, c);
  force_full_ = true;
  return true;
}

std::optional<int64_t> WindowState::ime_query(uint64_t a, uint64_t b) const {
  const Widget* w = focused_widget();
  return w ? w->ime_query(a, b) : std::nullopt;
}

std::string WindowState::ime_selected_text(uint64_t a, uint64_t b) const {
  const Widget* w = focused_widget();
  return w ? w->ime_selected_text(a, b) : std::string();
}

// Closes one thing per call: the last open layer, else the last open closable, else the window.
// Returns true only if the window itself should close.
bool WindowState::close_request() {
  // The callback may ask to close again; answering true here stops it from being entered a second
  // time.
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
  // Signals that have died are removed before the loop, so the list doesn't grow with controls
  // that are gone.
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
    if (!close_callback_) close_callback_ = std::move(cb);
    close_in_progress_ = false;
    apply_outcome(ctx.outcome, *tree_.root, false, std::nullopt);
    relayout_pending_ = true;
  }
  // With hide_on_close an agreed close becomes a Hide command and the answer is false, so the
  // window lives on.
  if (close && options_.hide_on_close) {
    command_ = WindowCommand::Hide;
    return false;
  }
  return close;
}

bool WindowState::capture_lost() {
  force_full_ = true;
  const bool dragging = menus_.drag.has_value();
  menus_.drag.reset();
  if (!captured_) return dragging;
  EventOutcome merged;
  bool c = false;
  // The captured node gets a release far outside any box, so it can end its drag without taking
  // this for a click.
  Event up = Event::pointer(Event::Kind::Release, -1000000, -1000000);
  const NodeId id = *captured_;
  deliver(id, up, merged, c);
  merge_focus_.reset();  // the outcome is not applied, only its repaint answered
  captured_.reset();
  return merged.repaint;
}

// The nearest node on the hovered path with a cursor of its own decides; 0 stands for none, and is
// also the answer while menus are open.
uint8_t WindowState::cursor_at_pointer() const {
  if (menus_.open() || !hovered_ || !tree_.is_shown(*hovered_)) return 0;
  for (const NodeId id : tree_.path_to_root(*hovered_)) {
    const Node* n = tree_.node(id);
    if (n && n->widget && n->widget->cursor() != 0) return n->widget->cursor();
  }
  return 0;
}

bool WindowState::is_drag_area(int32_t x, int32_t y) const {
  if (menus_.open()) return false;
  const IntPoint p = to_logical(x, y);
  return tree_.caption_hit(p.x, p.y);
}

// Menus and toasts count as interactive even over a caption area, since they are drawn and handled
// above the tree.
bool WindowState::is_interactive_at(int32_t x, int32_t y) const {
  const IntPoint p = to_logical(x, y);
  if (menu_hit(menus_, p.x, p.y) || toasts_.hit(p.x, p.y)) return true;
  const auto hit = tree_.hit_test(p.x, p.y);
  if (!hit) return false;
  const Node* n = tree_.node(*hit);
  return n && !n->caption_area;
}

}  // namespace tolvui
