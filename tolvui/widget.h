// tolvui/widget.h: the behaviour inside one element. Every node holds exactly one widget;
// the operations a widget does not provide answer as a plain box would.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tolvui/canvas.h"
#include "tolvui/event.h"
#include "tolvui/geometry.h"
#include "tolvui/node_id.h"
#include "tolvui/signal.h"
#include "tolvui/style.h"

namespace tolvui {

class TextSystem;

// The layout passes this for an axis without a bound.
inline constexpr int32_t kUnboundedExtent = 536870911;

struct EventContext {
  NodeTree& tree;
  NodeId node;
  IntRect box;  // the node's absolute box
  EventOutcome outcome;

  void capture() { outcome.capture = EventOutcome::Capture::Take; }
  void release() { outcome.capture = EventOutcome::Capture::Release; }
  void request_focus() { outcome.focus = true; }
  void repaint() { outcome.repaint = true; }
  // Dirty only `r` (window logical pixels), so the next frame may be partial.
  void repaint_rect(const IntRect& r) { outcome.repaint_rect = outcome.repaint_rect ? outcome.repaint_rect->unite(r) : r; }
  void command(WindowCommand c) { outcome.command = c; }
  void close_window() { outcome.close = true; }
  void show_toast(ToastRequest t) { outcome.toast = std::move(t); }
  void open_menu(MenuRequest m) { outcome.menu = std::move(m); }
  void open_url(std::string url) { outcome.open_url = std::move(url); }
  void open_window(std::shared_ptr<WindowRequest> w) { outcome.windows.push_back(std::move(w)); }
  void request(PendingRequest r) { outcome.request = std::move(r); }
  void drop_focus() { outcome.drop_focus = true; }
};

struct UpdateContext {
  NodeTree& tree;
  NodeId node;
};

struct PaintArgs {
  IntRect box;      // the node's box
  IntRect content;  // inside the padding
  bool focused = false;
  bool enabled = true;
};

class Widget {
 public:
  virtual ~Widget() = default;
  virtual TextExtent measure(int32_t max_width, int32_t max_height, const StyleBlock& style, TextSystem& text) = 0;
  virtual void paint(const PaintArgs& args, Canvas& canvas, const StyleBlock& style) = 0;
  virtual bool event(EventContext&, const Event&) { return false; }
  virtual bool focusable() const { return false; }
  virtual bool is_modal() const { return false; }
  virtual std::optional<Signal<bool>> closable_signal() const { return std::nullopt; }
  virtual void set_on_click(ClickFn) {}
  virtual void reset_pointer_state() {}
  virtual void update(UpdateContext&) {}
  virtual bool wants_all_buttons() const { return false; }
  // 0 arrow (no opinion), 1 hand, 2 I-beam, 3 west-east, 4 north-south.
  virtual uint8_t cursor() const { return 0; }
  virtual bool hit_testable() const { return true; }
  virtual bool caption_pass_through() const { return false; }
  // 0 no, 1 yes, 2 yes by default.
  virtual uint8_t tooltip_allowed() const { return 2; }
  virtual std::optional<std::string> tooltip_text() const { return std::nullopt; }
  // Text input: where the caret is (x, y and height, relative to the node), and the input
  // method's start and end. No widget of the uninstaller takes text.
  virtual std::optional<IntRect> ime_caret() const { return std::nullopt; }
  virtual void ime_set_active(bool) {}
  // The input method's other messages, passed on as their words; no widget here answers them.
  virtual void ime_update(uint64_t, uint64_t, uint64_t) {}
  virtual std::optional<int64_t> ime_query(uint64_t, uint64_t) const { return std::nullopt; }
  virtual std::string ime_selected_text(uint64_t, uint64_t) const { return {}; }
  // A menu bar offers its entries here (tolvui/app/menu.h).
  virtual std::shared_ptr<const MenuBarRef> menu_bar() const { return nullptr; }
};

// Text style of a node's style block for measuring and drawing.
TextStyle text_style_of(const StyleBlock& style);

}  // namespace tolvui
