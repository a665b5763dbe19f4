// The update pass: frame hooks aside, the theme, kinetic scrolling, layout, the choice between
// a partial and a full frame, painting, and the copy of the last frame partial frames build on.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "tolvui/app/window_state.h"
#include "tolvui/app/tree_update.h"
#include "tolvui/core/layout.h"
#include "tolvui/frame.h"
#include "tolvui/render/prof.h"
#include "tolvui/render/software_canvas.h"

namespace tolvui {
namespace {

namespace draw = kavelune::ui::draw;

void copy_rows(const draw::PixelBuffer& from, int32_t fx, int32_t fy, draw::PixelBuffer& to, int32_t tx, int32_t ty,
               int32_t w, int32_t h) {
  for (int32_t r = 0; r < h; ++r) {
    std::memcpy(to.at(uint32_t(tx), uint32_t(ty + r)), from.at(uint32_t(fx), uint32_t(fy + r)), size_t(w) * 4);
  }
}

}  // namespace

void WindowState::layout_now() {
  tree_.width = logical_w_;
  tree_.height = logical_h_;
  update_tree(tree_, logical_w_, logical_h_, *text_);
  LayoutFingerprint fp = layout_fingerprint(tree_);
  if (laid_out_once_ && (!fingerprint_ || !(*fingerprint_ == fp))) {
    force_full_ = true;
    if (tree_.root) tree_.propagate_effective_flags(*tree_.root, true);
    if (!menus_.open() && !captured_) {
      EventOutcome dropped;
      const auto now_hit = tree_.hit_test(pointer_.x, pointer_.y);
      if (now_hit != hovered_) set_hover(now_hit, dropped);
      merge_focus_.reset();
    }
  }
  fingerprint_ = std::move(fp);
  relayout_pending_ = false;
  laid_out_once_ = true;
}

std::optional<std::string> WindowState::hover_tooltip() const {
  if (!hovered_ || tooltip_suppressed_) return std::nullopt;
  return tree_.tooltip_text_at(*hovered_);
}

void WindowState::update(RenderTarget& surface, uint32_t W, uint32_t H) {
  const auto start = std::chrono::steady_clock::now();
  install_chrome();
  run_frame_hooks();
  theme_ = current_theme();
  if (options_.follows_theme_background) background_ = theme_->bg_primary;
  FrameContext& f = frame_context();
  f = FrameContext{};
  const uint64_t now = now_ms();
  f.now_ms = now;
  if (fling_step(fling_, tree_, now)) {
    request_frame(f);
    relayout_pending_ = true;
    force_full_ = true;
  }
  logical_w_ = std::max(1, round_i32(double(W) / scale_));
  logical_h_ = std::max(1, round_i32(double(H) / scale_));
  bool laid_out = false;
  if (relayout_pending_ || !laid_out_once_ || tree_.width != logical_w_ || tree_.height != logical_h_) {
    layout_now();
    laid_out = true;
  }

  // The repaint decision.
  const bool same_size = retained_ && retained_->width == W && retained_->height == H;
  const bool overlays = menus_.open() || !toasts_.empty() || hover_tooltip().has_value();
  std::optional<IntRect> dirty = carried_damage_;
  if (input_damage_) dirty = dirty ? dirty->unite(*input_damage_) : *input_damage_;
  carried_damage_.reset();
  input_damage_.reset();
  const int64_t area = int64_t{logical_w_} * logical_h_;
  bool full_by_area = !dirty || area <= 0;
  if (dirty) {
    const IntRect d = intersect_rect(*dirty, {0, 0, logical_w_, logical_h_});
    full_by_area = full_by_area || 2 * int64_t{d.w} * d.h > area;
  }
  draw::PixelBuffer* buffer = surface.retained_pixels();
  const bool capable = buffer ? same_size : surface.preserves_content();
  const bool quarter = std::fabs(4 * scale_ - std::round(4 * scale_)) < 0.001f;
  const bool partial = capable && quarter && !force_full_ && !overlays && !full_by_area;
  force_full_ = false;

  const char* label = "full";
  if (partial) {
    label = "partial";
    const IntRect snapped = inflate_damage(*dirty, logical_w_, logical_h_);
    IntRect phys = snap_to_device(snapped, scale_);
    if (buffer) phys = intersect_rect(phys, {0, 0, int32_t(W), int32_t(H)});
    present_region_ = {true, phys};
    if (phys.w > 0 && phys.h > 0) {
      if (buffer) {
        auto temp = make_pixmap(uint32_t(phys.w), uint32_t(phys.h));
        if (!temp) {
          // The retained frame still holds the last full picture; the next frame repaints all,
          // and comes at once: nothing else may ask for one while the picture is stale.
          std::memcpy(buffer->pixels.data(), retained_->pixels.pixels.data(), buffer->pixels.size());
          present_region_ = {false, {0, 0, int32_t(W), int32_t(H)}};
          force_full_ = true;
          request_frame(f);
        } else {
          fill_pixmap(*temp, background_);
          {
            SoftwareCanvas canvas(*temp, text_.get(), scale_, snapped.x, snapped.y);
            paint_tree(tree_, canvas, PaintPass{*theme_, focus_visible_});
          }
          copy_rows(*temp, 0, 0, retained_->pixels, phys.x, phys.y, phys.w, phys.h);
          copy_rows(retained_->pixels, phys.x, phys.y, *buffer, phys.x, phys.y, phys.w, phys.h);
        }
      } else {
        surface.begin_frame(phys, background_);
        std::unique_ptr<Canvas> canvas = surface.open_canvas(*text_, scale_);
        canvas->fill_rect(RectF::of(snapped), Paint::solid(background_ | 0xFF000000u));
        paint_tree(tree_, *canvas, PaintPass{*theme_, focus_visible_});
      }
    }
  } else {
    surface.begin_frame(std::nullopt, background_);
    if (buffer) fill_pixmap(*buffer, background_);
    present_region_ = {false, {0, 0, int32_t(W), int32_t(H)}};
    if (!laid_out) layout_now();
    focus_upkeep();
    toasts_.remove_expired(now);
    {
      std::unique_ptr<Canvas> canvas = surface.open_canvas(*text_, scale_);
      paint_tree(tree_, *canvas, PaintPass{*theme_, focus_visible_});
      paint_overlays(*canvas, uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::steady_clock::now() - start).count()));
    }
    if (buffer && buffer->usable()) {
      if (!retained_ || retained_->width != W || retained_->height != H) retained_ = RetainedFrame{W, H, {}};
      retained_->pixels = *buffer;
    }
  }
  // Fold the frame's requests back into the window.
  if (f.full_damage) {
    force_full_ = true;
  } else if (f.damage_rect) {
    carried_damage_ = f.damage_rect;
  }
  if (f.relayout) relayout_pending_ = true;
  animating_ = f.animating;
  next_frame_delay_ms_ = f.frame_requested ? uint32_t(std::min<uint64_t>(f.frame_delay, UINT32_MAX)) : 0;
  f.now_ms.reset();
  prof_report(label, start);
}

void WindowState::paint_overlays(Canvas& canvas, uint64_t elapsed_us) {
  const UiTheme& t = *theme_;
  if (!menus_.open()) {
    if (const std::optional<std::string> tip = hover_tooltip()) {
      if (now_ms() - hover_since_ms_ > 499) {
        TextStyle s;
        s.size = 13;
        const int32_t max_w = round_i32(std::clamp(t.tooltip_max_width.value_or(280.0f), 40.0f, 2000.0f));
        const TextExtent e = canvas.measure_text_wrapped(*tip, s, max_w);
        int32_t x = pointer_.x + 12, y = pointer_.y + 20;
        if (logical_w_ > 0 && pointer_.x + e.width + 28 > logical_w_) x = std::max(0, logical_w_ - (e.width + 16));
        if (logical_h_ > 0 && pointer_.y + e.height + 28 > logical_h_) y = std::max(0, pointer_.y - e.height - 12);
        const float radius = std::clamp(t.tooltip_radius.value_or(t.small_radius), 0.0f, 32.0f);
        canvas.fill_rounded_rect({float(x), float(y), float(e.width + 16), float(e.height + 8)}, radius,
                                 Paint::solid(t.tooltip_bg.value_or(rgba(0x30, 0x30, 0x33))));
        canvas.draw_text(*tip, {float(x + 8), float(y), float(e.width), float(e.height + 8)},
                         t.tooltip_text.value_or(rgba(255, 255, 255)), TextAlign::Start, s);
      } else {
        request_frame();
      }
    }
  }
  if (!toasts_.empty()) {
    paint_toasts(toasts_, canvas, t, logical_w_, now_ms(), text_->has_icon_font());
    request_frame();
  }
  paint_menus(menus_, canvas, t);
  if (fps_overlay_) {
    const double ms = double(elapsed_us) / 1000.0;
    const double rate = ms > 0.01 ? 1000.0 / ms : 999.0;
    canvas.fill_rounded_rect({4, 4, 132, 22}, 4, Paint::solid(rgba(0, 0, 0, 180)));
    TextStyle s;
    s.size = 12;
    canvas.draw_text(fmt::format("{:.1f} ms  ~{} fps", ms, rate), {10, 4, 126, 22}, rgba(0x00, 0xFF, 0x78),
                     TextAlign::Start, s);
  }
}

}  // namespace tolvui
