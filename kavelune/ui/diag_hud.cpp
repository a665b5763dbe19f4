/*
 * Turns a diagnostics snapshot into lines of text, paints them into a pixel buffer and shows that
 * buffer in a layered window. update() runs the full pass: text, size, pixels, then position.
 * Between updates handle() reacts to pointer messages, and the two share one DiagInteraction: a
 * double click copies the text update() joined last, and the moved flag set by a drag decides
 * whether update() keeps the window's place or asks diag_hud_home() for one. The constructor
 * registers the pointer handler and the destructor takes it away again.
 */
#include "kavelune/ui/diag_hud.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/layout.h"
#include "kavelune/ui/popup_menu.h"
#include "kavelune/ui/window_palette.h"

namespace kavelune::ui {

namespace {

constexpr std::string_view kLogTargetDiagHud = "kavelune_ui::diag_hud";
// The comparison in handle() is strict: a second press exactly 400 ms after the first starts a new
// pair.
constexpr auto kDoubleClick = std::chrono::milliseconds(400);

std::string yes(bool v) { return v ? "是" : "否"; }
std::string handle_text(uint64_t h) { return h == 0 ? std::string("-") : fmt::format("0x{:X}", h); }
// Padded to eight digits, unlike handle_text: 0x1A2B prints as 0x00001A2B.
std::string id_text(uint32_t id) { return id == 0 ? std::string("-") : fmt::format("0x{:08X}", id); }
std::string text_or(const std::string& s) { return s.empty() ? std::string("?") : s; }

}  // namespace

// The three lower sections print their heading even when nothing was collected, and the hint near
// the end then explains the gap once for them together. The result is never empty.
std::vector<std::string> diag_lines(const DiagSnapshot& d) {
  std::vector<std::string> out;
  if (d.paused) out.push_back("⏸ 已停止刷新");
  if (d.show_overview) {
    out.push_back(fmt::format("{} ({})", d.process_name.empty() ? std::string("(未知)") : d.process_name, d.pid));
    out.push_back(fmt::format("禁用态: {}  原因: {}", yes(d.disabled), d.disabled_reason));
    out.push_back(fmt::format("InputScope: 0x{:X}", d.input_scope));
    out.push_back(fmt::format("激活: {} 可编辑上下文: {}", yes(d.activated), yes(d.editable_context)));
  }
  if (d.show_window) {
    out.push_back("── 窗口 ──");
    if (d.collected) {
      // Both ids must be known before they can disagree: pid 42 with source 9 warns, while source
      // 0 falls to the plain source line.
      if (d.source_pid != 0 && d.pid != 0 && d.source_pid != d.pid) {
        out.push_back(fmt::format("⚠ 本节来自 {}({})，非上方进程", text_or(d.source_process), d.source_pid));
      } else {
        out.push_back(fmt::format("来源: {}({})", text_or(d.source_process), d.source_pid));
      }
      out.push_back(fmt::format("焦点: {} [{}] {}", handle_text(d.focus_hwnd), text_or(d.focus_source), text_or(d.focus_class)));
      out.push_back(fmt::format("顶层: {} {} band={}", handle_text(d.top_hwnd), text_or(d.top_class), d.top_band));
      out.push_back(fmt::format("前台: {} {}({}) {}", handle_text(d.fg_hwnd), text_or(d.fg_process), d.fg_pid,
                                text_or(d.fg_class)));
      if (d.source_pid != 0 && d.fg_pid != 0 && d.source_pid != d.fg_pid) out.push_back("⚠ 前台窗口属于其他进程");
    }
  }
  if (d.show_tsf) {
    out.push_back("── TSF ──");
    if (d.collected) {
      out.push_back(fmt::format("DocMgr: {}{}", id_text(d.doc_mgr), d.doc_mgr_changed ? " (本次已换)" : ""));
      out.push_back(fmt::format("Context: {}  会话#{}", id_text(d.context), d.context_serial));
    }
  }
  if (d.show_host_render) {
    out.push_back("── HostRender ──");
    if (d.collected) {
      out.push_back(fmt::format("白名单: {}  活跃: {}  band={}", yes(d.whitelisted), yes(d.host_render_active), d.host_band));
    }
  }
  if ((d.show_window || d.show_tsf || d.show_host_render) && !d.collected) out.push_back("(未采集：切换一次输入焦点)");
  // A paused panel has its first line already, so this hint appears only when the panel is not
  // paused.
  if (out.empty()) out.push_back("(所有分区已隐藏：右键 →「显示分类」)");
  return out;
}

Result<std::unique_ptr<DiagHud>> DiagHud::create(platform::WindowSystem& ws, draw::TextEngine engine,
                                                 std::optional<Sender<view::UiEvent>> events, StageWriter stage,
                                                 float scale) {
  auto window = LayeredWindow::create(ws, kDiagHudClass, 240, 120, std::move(stage));
  // Returned before a DiagHud exists, so there is no pointer handler to take back.
  if (!window) return fail(window.error());
  return std::unique_ptr<DiagHud>(new DiagHud(ws, std::move(*window), std::move(engine), std::move(events), scale));
}

DiagHud::DiagHud(platform::WindowSystem& ws, LayeredWindow window, draw::TextEngine engine,
                 std::optional<Sender<view::UiEvent>> events, float scale)
    : ws_(ws), window_(std::move(window)), engine_(std::move(engine)), state_(std::make_shared<DiagInteraction>()),
      scale_(std::max(scale, 1.0f)) {
  state_->events = std::move(events);
  engine_.set_base_size(14 * scale_);
  // The handler holds a bare `this`, so it must be removed before the object dies.
  ws_.set_pointer_handler(window_.id(), [this](const platform::PointerMessage& m) { return handle(m); });
}

DiagHud::~DiagHud() { ws_.set_pointer_handler(window_.id(), {}); }

ScreenPoint diag_hud_home(const platform::ScreenRect& work, int32_t w, int32_t h, int32_t margin,
                          const std::optional<platform::ScreenRect>& avoid) {
  const auto inside = [&](ScreenPoint p) {
    // Summed in 64 bits, so a position near the int32 limit cannot overflow. Touching the right or
    // bottom edge still counts as inside.
    return p.x >= work.left && p.y >= work.top && int64_t{p.x} + w <= work.right && int64_t{p.y} + h <= work.bottom;
  };
  const auto clear = [&](ScreenPoint p) {
    return !avoid || int64_t{p.x} + w <= avoid->left || p.x >= avoid->right || int64_t{p.y} + h <= avoid->top ||
           p.y >= avoid->bottom;
  };
  // A panel wider than the work area is pinned to its left edge: work 0 to 200 with w = 300 and
  // margin 24 gives -124, raised to 0.
  const ScreenPoint corner{std::max(work.right - w - margin, work.left), std::max(work.bottom - h - margin, work.top)};
  // Without a toolbar clear() is true, so the code below runs only when `avoid` holds a value.
  if (clear(corner)) return corner;
  // Below or right of a toolbar that meets the corner would leave the work area: only these two.
  const ScreenPoint around[] = {{corner.x, avoid->top - margin - h}, {avoid->left - margin - w, corner.y}};
  for (ScreenPoint p : around) {
    // On a work area 300 high, a panel of 300 by 200 above a toolbar at top 200 would start at 200
    // - 24 - 200 = -24, so the place to the left is tried next.
    if (inside(p) && clear(p)) return p;
  }
  return corner;
}

void DiagHud::update(DiagSnapshot snapshot, std::optional<platform::ScreenRect> toolbar) {
  const std::vector<std::string> lines = diag_lines(snapshot);
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : "\n") + line;
  state_->text = std::move(joined);

  const float s = scale_;
  draw::LayoutBox box;
  box.vertical = true;
  box.padding = {12 * s, 9 * s, 12 * s, 9 * s};
  box.gap = 4 * s;
  box.radius = 8 * s;
  box.background = color_rrggbbaa(0x202024EB);
  for (const std::string& line : lines) {
    draw::LayoutBox text;
    text.text = line;
    text.text_color = color_rrggbbaa(0xF0F0F5FF);
    box.children.push_back(std::move(text));
  }
  const draw::TextSize measured = draw::measure(box, engine_);
  // Rounded up so the last fraction of a pixel is not cut off: 211.3 by 90 becomes 212 by 90. The
  // whole-pixel size is written back to the box so that layout and buffer agree.
  const int32_t w = std::max(80, int32_t(std::ceil(measured.width))), h = std::max(40, int32_t(std::ceil(measured.height)));
  box.measured = {float(w), float(h)};
  draw::arrange(box, 0, 0);
  pixels_.reset(uint32_t(w), uint32_t(h));
  draw::paint_box(box, pixels_, engine_);

  std::optional<ScreenPoint> pos;
  const auto rect = ws_.window_rect(window_.id());
  const auto screen = ws_.virtual_screen();
  const bool screen_ok = screen && screen->width() > 0 && screen->height() > 0;
  // A panel the user has not moved follows the toolbar out of the way at every update.
  if (placed_ && rect && state_->moved) {
    // With no usable screen bounds there is nothing to judge visibility by, so the user's place
    // stays.
    bool keep = !screen_ok;
    if (screen_ok) {
      // Overlap of the new size, at the old top left, with the virtual screen. At least 24 pixels
      // must show on both axes; otherwise the panel could be too far out to grab.
      const int64_t ox = std::min<int64_t>(int64_t{rect->left} + w, screen->right) - std::max(rect->left, screen->left);
      const int64_t oy = std::min<int64_t>(int64_t{rect->top} + h, screen->bottom) - std::max(rect->top, screen->top);
      keep = ox >= 24 && oy >= 24;
    }
    if (keep) {
      ScreenPoint p{rect->left, rect->top};
      if (const auto monitor = ws_.monitor_near(p)) p = platform::kept_inside(monitor->work, p, w, h);
      pos = p;
    }
  }
  if (!pos) {
    // From here the panel follows the toolbar again until the next drag.
    state_->moved = false;
    const int32_t m = draw::round_px(24 * s);
    const auto primary = ws_.monitor_near({0, 0});
    const platform::ScreenRect work = primary ? primary->work : platform::ScreenRect{};
    pos = diag_hud_home(work, w, h, m, toolbar);
  }
  if (auto ok = window_.show_frame(pixels_.pixels, pos->x, pos->y, w, h); !ok) {
    log::warn(kLogTargetDiagHud, "InputDiagHud update failed: {}", ok.error().message);
  }
  if (!snapshot.topmost) ws_.set_topmost(window_.id(), false);
  topmost_ = snapshot.topmost;
  placed_ = true;
}

void DiagHud::copy_text() const { copy_text_to_clipboard(state_->text); }

bool DiagHud::handle(const platform::PointerMessage& m) {
  DiagInteraction& s = *state_;
  const auto rect = ws_.window_rect(window_.id()).value_or(platform::ScreenRect{});
  // Screen coordinates are used because a drag moves the window itself, which shifts
  // window-relative ones.
  const ScreenPoint cursor = ws_.cursor_pos().value_or(ScreenPoint{rect.left + m.x, rect.top + m.y});
  switch (m.kind) {
    case platform::PointerKind::left_down: {
      // The cursor's offset inside the window. Moves subtract it, so the grabbed point stays under
      // the pointer: offset 10 with the cursor at 500 puts the left edge at 490.
      s.grab = {cursor.x - rect.left, cursor.y - rect.top};
      s.dragging = true;
      ws_.capture_pointer(window_.id());
      const auto now = ws_.now();
      if (s.last_press && now - s.last_press->first < kDoubleClick && std::abs(cursor.x - s.last_press->second.x) <= 5 &&
          std::abs(cursor.y - s.last_press->second.y) <= 5) {
        // Ends the drag this same press began a few lines up, so the copy does not leave the
        // pointer captured.
        s.dragging = false;
        ws_.release_pointer();
        if (!s.text.empty()) copy_text_to_clipboard(s.text);
        // Forgetting the press keeps a third quick one from copying again.
        s.last_press.reset();
      } else {
        s.last_press = std::pair{now, cursor};
      }
      return true;
    }
    case platform::PointerKind::move:
      if (s.dragging) {
        ws_.move(window_.id(), cursor.x - s.grab.x, cursor.y - s.grab.y);
        s.moved = true;
      }
      return true;
    case platform::PointerKind::left_up:
      if (s.dragging) {
        s.dragging = false;
        ws_.release_pointer();
      }
      return true;
    case platform::PointerKind::right_down:
      // A drag is ended before the menu event goes out, or the panel would go on following the
      // pointer.
      if (s.dragging) {
        s.dragging = false;
        ws_.release_pointer();
      }
      if (s.events) s.events->send(view::event::DiagHudContextMenu{cursor.x, cursor.y});
      return true;
    default: return false;
  }
}

}  // namespace kavelune::ui
