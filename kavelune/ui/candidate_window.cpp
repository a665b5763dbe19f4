/*
 * Turns a stored candidate view into a painted frame and puts it on screen. A view is normalised,
 * measured as a box tree, shortened if the page is too large, placed on a monitor and painted;
 * present() then hands the pixels to the platform window. The interaction object is shared with
 * the input handler: rendering writes hit regions and margins there and sends flip and page-fit
 * events through it. Placement, the shown flag and the reported values carry over between frames
 * until hide() resets them.
 */
#include "kavelune/ui/candidate_window.h"

#include <cmath>

#include "kavelune/base/log.h"
#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/layout.h"
#include "kavelune/ui/theme_paint.h"

namespace kavelune::ui {

namespace {

constexpr std::string_view kLogTarget = "kavelune_ui::candidate_window";

const theme::ResolvedTheme& default_theme() {
  static const theme::ResolvedTheme theme;
  return theme;
}

// UTF-8 bytes after a character's first one look like 10xxxxxx, so the top two bits decide: 0xBD &
// 0xC0 is 0x80, but 0xE4 & 0xC0 is 0xC0.
bool utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

CandidateView normalize_view(CandidateView view) {
  // Clamping comes first so the loop below cannot index past the text; a caret at the very end is
  // already a boundary. With two three-byte characters, caret 5 steps back over two continuation
  // bytes to 3.
  size_t caret = std::min<size_t>(view.preedit_caret, view.preedit.size());
  while (caret > 0 && caret < view.preedit.size() && utf8_continuation(view.preedit[caret])) --caret;
  view.preedit_caret = uint32_t(caret);
  view.page = std::max<uint32_t>(view.page, 1);
  view.page_count = std::max<uint32_t>(view.page_count, 1);
  if (view.add_word_panel) {
    // The panel takes the rows' place: nothing is left for the hover, the tooltip or the pager.
    view.rows.clear();
    view.selected = 0;
    view.hover = -1;
    view.page = view.page_count = 1;
  }
  return view;
}

Result<std::unique_ptr<CandidateWindow>> CandidateWindow::create(platform::WindowSystem& ws, draw::TextEngine engine,
                                                                 std::optional<Sender<view::UiEvent>> events,
                                                                 StageWriter stage) {
  auto window = LayeredWindow::create(ws, kCandidateWindowClass, 400, 200, std::move(stage));
  if (!window) return fail(window.error());
  return std::unique_ptr<CandidateWindow>(
      new CandidateWindow(ws, std::move(*window), std::move(engine), std::move(events)));
}

CandidateWindow::CandidateWindow(platform::WindowSystem& ws, LayeredWindow window, draw::TextEngine engine,
                                 std::optional<Sender<view::UiEvent>> events)
    : ws_(ws), window_(std::move(window)), engine_(std::move(engine)),
      interaction_(std::make_shared<CandidateInteraction>()) {
  interaction_->events = std::move(events);
  interaction_->window = window_.id();
  input_ = std::make_unique<CandidateInputHandler>(ws_, interaction_);
  ws_.set_pointer_handler(window_.id(), [input = input_.get()](const platform::PointerMessage& m) {
    return input->handle(m);
  });
}

// Runs before the members are destroyed: the registered callback holds a plain pointer to the
// input handler and must not outlive it.
CandidateWindow::~CandidateWindow() { ws_.set_pointer_handler(window_.id(), {}); }

// A null theme selects the built-in one. The text size follows at once from the current scale (18
// at scale 2 asks for 36 before clamping), but nothing is redrawn here.
void CandidateWindow::set_theme(std::shared_ptr<const theme::ResolvedTheme> theme) {
  theme_ = std::move(theme);
  const theme::ResolvedTheme& t = theme_ ? *theme_ : default_theme();
  engine_.set_base_size(theme::clamp_theme_font_size(float(t.font_size) * scale_));
}

void CandidateWindow::store(CandidateView view) { view_ = normalize_view(std::move(view)); }

void CandidateWindow::update(CandidateView view) {
  store(std::move(view));
  present();
}

// A fixed position of (0, 0) counts as not set and falls back to the caret. The text engine is
// resized here because its measurements must match scale_ before the tree is built.
void CandidateWindow::update_scale() {
  const ScreenPoint anchor = view_.fixed_position && !(view_.custom_x == 0 && view_.custom_y == 0)
                                 ? ScreenPoint{view_.custom_x, view_.custom_y}
                                 : ScreenPoint{view_.caret_x, view_.caret_y};
  const auto monitor = ws_.monitor_near(anchor);
  const float scale = platform::scale_for_dpi(monitor ? monitor->dpi : 0);
  if (std::fabs(scale - scale_) > 0.01f) {
    scale_ = scale;
    const theme::ResolvedTheme& t = theme_ ? *theme_ : default_theme();
    engine_.set_base_size(theme::clamp_theme_font_size(float(t.font_size) * scale_));
  }
}

// Has effects beyond the returned frame: it may shorten view_, update placement_, send events and
// mark the window as shown, even if the caller never displays the pixels. An empty view returns
// before any of that.
std::optional<CandidateFrame> CandidateWindow::render_frame() {
  if (!view_.add_word_panel && view_.rows.empty() && view_.preedit.empty() && view_.mode_label.empty()) {
    return std::nullopt;
  }
  update_scale();
  const theme::ResolvedTheme& theme = theme_ ? *theme_ : default_theme();

  const auto shadow = draw::resolve_shadow(draw::window_shadow_of(theme.views), scale_);
  ShadowGeometry geometry;
  if (shadow) {
    geometry = {true, shadow->offset_x, shadow->offset_y, shadow->blur, shadow->spread, shadow->spread_offset_x,
                shadow->spread_offset_y};
  }
  const Margins m = shadow_margins(geometry);

  PlacementRequest request{
      .caret = {view_.caret_x, view_.caret_y},
      .caret_height = view_.caret_height,
      .caret_offset = {draw::round_px(theme::theme_length_px(theme.views.window_position_offset_x, scale_, 0)),
                       draw::round_px(theme::theme_length_px(theme.views.window_position_offset_y, scale_, 0))},
      .margins = m,
      .scale = scale_,
      .shown = shown_,
      .use_custom_position = view_.fixed_position,
      .custom_pos = {view_.custom_x, view_.custom_y},
      .dragged = interaction_->dragged ? std::optional(interaction_->dragged_pos) : std::nullopt,
  };
  const auto monitor =
      ws_.monitor_near(request.dragged                                                          ? *request.dragged
                       : request.use_custom_position && request.custom_pos != ScreenPoint{0, 0} ? request.custom_pos
                                                                                                : request.caret);
  ContentLimits limits{.vertical = settings_.vertical,
                       .vertical_max_width = theme.vertical_max_width,
                       .min_width_chars_vertical = settings_.min_width_chars_vertical,
                       .scale = scale_};
  if (monitor) {
    limits.room_width = monitor->work.right - monitor->work.left;
    limits.room_height = monitor->work.bottom - monitor->work.top;
  }
  // Also writes has_rows and min_content_width into the shared limits, so the final content_size()
  // call below uses the values of the view measured last, the same one the tree holds.
  const auto measure_view = [&](const CandidateView& view, CandidateTree& tree) {
    tree = build_candidate_tree(view, theme, settings_, scale_, engine_, false);
    const draw::TextSize measured = draw::measure(tree.root, engine_);
    limits.has_rows = !view.rows.empty();
    limits.min_content_width = tree.min_content_width;
    // Unbounded first: whether the content fits is asked of its whole size.
    ContentLimits whole = limits;
    whole.room_width = whole.room_height = 0;
    return content_size(measured.width, measured.height, whole, m);
  };
  CandidateTree tree;
  request.content = measure_view(view_, tree);
  // A page wider or taller than the room next to the caret shows fewer candidates, and the
  // coordinator is told to page by that many; one that still does not fit is clipped.
  if (monitor && view_.rows.size() > 1 && !content_fits(monitor->work, request)) {
    CandidateView fewer = view_;
    // Drops rows from the end until the page fits or one row is left. If five of seven fit, it
    // measures six, then five, and stops with tree and request.content already describing five
    // rows.
    while (fewer.rows.size() > 1) {
      fewer.rows.pop_back();
      request.content = measure_view(fewer, tree);
      if (content_fits(monitor->work, request)) break;
    }
    fewer.selected = std::min<uint32_t>(fewer.selected, uint32_t(fewer.rows.size() - 1));
    // A pager id may exceed the row count too, but the arrows do not go away with the rows, so
    // just a hover on a dropped row is cleared.
    if (fewer.hover >= int32_t(fewer.rows.size()) && !view::is_pager_id(fewer.hover)) fewer.hover = -1;
    view_ = std::move(fewer);
    // Only a first or smaller count is sent: after 5, a page of 6 stays silent and a page of 4 is
    // reported.
    if (page_fit_reported_ == 0 || view_.rows.size() < page_fit_reported_) {
      page_fit_reported_ = uint32_t(view_.rows.size());
      interaction_->send(view::event::CandidatePageFits{page_fit_reported_});
    }
  }
  // Now the room of the work area applies, and placement gets the capped size rather than the
  // measured one.
  const ContentSize content = request.content = content_size(request.content.width, request.content.height, limits, m);
  const int32_t width = m.left + content.width + m.right, height = m.top + content.height + m.bottom;
  const ScreenPoint pos = place_candidate_window(ws_, request, placement_);

  // Read after placement, which decides whether the window sits above the caret. Swapping only the
  // composition rebuilds the tree below but is not reported.
  const bool effective_flip = placement_.flipped && settings_.vertical && settings_.flip_when_above;
  if (effective_flip != flip_reported_) {
    flip_reported_ = effective_flip;
    interaction_->send(view::event::CandidateWindowFlipped{effective_flip});
  }
  if (placement_.flipped && ((settings_.vertical && settings_.flip_when_above) || settings_.swap_preedit_when_above)) {
    // The reordered tree has no sizes yet, so it is measured before arrange(); the window keeps
    // the size and position worked out above.
    tree = build_candidate_tree(view_, theme, settings_, scale_, engine_, true);
    draw::measure(tree.root, engine_);
  }
  // The root fills the content box (at least its minimum, at most its cap).
  tree.root.measured = {float(content.width), float(content.height)};
  draw::arrange(tree.root, float(m.left), float(m.top));

  CandidateFrame frame;
  frame.x = pos.x;
  frame.y = pos.y;
  frame.width = width;
  frame.height = height;
  frame.scale = scale_;
  frame.shadow = shadow.has_value();
  frame.margins = m;
  std::vector<draw::HitRegion> regions;
  draw::collect_hit_regions(tree.root, regions);
  for (const auto& r : regions) frame.regions.push_back({r.id, r.x, r.y, r.width, r.height});

  // The shadow and the window's own fill and border come from the last frames of this size.
  draw::FrameBackground background = draw::take_root_background(tree.root, uint32_t(width), uint32_t(height));
  if (shadow) {
    background.shadow = shadow;
    background.shadow_box = {float(m.left), float(m.top), float(content.width), float(content.height)};
    background.shadow_radius =
        std::max(0.0f, theme::theme_length_px(theme.views.window.border_radius, scale_, 0, 8 * scale_));
  }
  frame.pixels.pixels = std::move(spare_pixels_);
  backgrounds_.paint(frame.pixels, background);
  draw::paint_box(tree.root, frame.pixels, engine_);

  interaction_->regions = frame.regions;
  // Needs the old value of shown_: the reset belongs to the step from hidden to shown, not to each
  // update.
  if (!shown_) interaction_->reset_on_show(ws_.cursor_pos());
  shown_ = true;
  interaction_->margins = m;
  return frame;
}

void CandidateWindow::present() {
  auto frame = render_frame();
  if (!frame) {
    hide();
    return;
  }
  if (auto ok = window_.show_frame(frame->pixels.pixels, frame->x, frame->y, frame->width, frame->height); !ok) {
    log::warn(kLogTarget, "CandidateWindow update failed: {}", ok.error().message);
  }
  // This frame stays for screenshots; the one before it lends its memory to the next frame.
  spare_pixels_ = std::move(last_pixels_.pixels);
  last_pixels_ = std::move(frame->pixels);
}

void CandidateWindow::hide() {
  window_.hide();
  shown_ = false;
  // Without this the next show would inherit the old side, since a window that flipped stays above
  // on later updates.
  placement_.have_last_pos = false;
  placement_.flipped = false;
  if (flip_reported_) {
    flip_reported_ = false;
    interaction_->send(view::event::CandidateWindowFlipped{false});
  }
  if (page_fit_reported_ != 0) {
    page_fit_reported_ = 0;
    interaction_->send(view::event::CandidatePageFits{0});
  }
  interaction_->reset_on_hide(ws_.cursor_pos());
}

}  // namespace kavelune::ui
