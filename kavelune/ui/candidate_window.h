// kavelune/ui/candidate_window.h: the window users see most. Each update takes a CandidateView,
// builds and measures its box tree, sizes and places the window next to the caret on the
// caret's monitor, paints the shadow and the tree into one buffer and shows it without taking
// the focus. The same frame goes to host-rendered applications instead (host_render_handoff.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/theme/resolved_theme.h"
#include "kavelune/ui/candidate_input.h"
#include "kavelune/ui/candidate_placement.h"
#include "kavelune/ui/candidate_tree.h"
#include "kavelune/ui/draw/frame_background.h"
#include "kavelune/ui/draw/pixel_buffer.h"
#include "kavelune/ui/draw/text_engine.h"
#include "kavelune/ui/layered_window.h"
#include "kavelune/ui/ui_command.h"

namespace kavelune::ui {

inline constexpr std::string_view kCandidateWindowClass = "KaveluneInputCandidate";

struct CandidateFrame {
  std::vector<HitRegion> regions;
  draw::PixelBuffer pixels;
  int32_t x = 0, y = 0;  // the window's top-left on screen
  int32_t width = 0, height = 0;
  float scale = 1;
  bool shadow = false;
  Margins margins;
};

class CandidateWindow {
 public:
  // The 400 x 200 window with its text engine; `events` may be empty (events are dropped).
  static Result<std::unique_ptr<CandidateWindow>> create(platform::WindowSystem& ws, draw::TextEngine engine,
                                                         std::optional<Sender<view::UiEvent>> events, StageWriter stage);
  ~CandidateWindow();

  // Stores the view (caret moved onto a character boundary, pages at least 1) and presents it.
  void update(CandidateView view);
  void store(CandidateView view);
  // Renders and shows the stored view; hides the window when there is nothing to show.
  void present();
  void hide();
  // The offscreen half of present(): none when there is nothing to show.
  std::optional<CandidateFrame> render_frame();
  // Gives a frame's memory back for the next one to paint into (present() does).
  void recycle(CandidateFrame&& frame) { spare_pixels_ = std::move(frame.pixels.pixels); }
  // Only the platform window goes away (the frame went to the host instead).
  void hide_local_window() { window_.hide(); }

  void set_theme(std::shared_ptr<const theme::ResolvedTheme> theme);
  CandidateSettings& settings() { return settings_; }
  // Blank selects the default family; the text engine forgets its measurements.
  void set_font_family(std::string_view family) { engine_.set_font_family(family); }
  Result<void> load_radical_font(const std::string& file, const std::string& family) {
    return engine_.load_private_font(file, family);
  }

  bool shown() const { return shown_; }
  // The pixels last presented locally (for screenshots).
  const draw::PixelBuffer& last_pixels() const { return last_pixels_; }
  const CandidateView& view() const { return view_; }
  float scale() const { return scale_; }
  platform::WindowId window_id() const { return window_.id(); }
  CandidateInteraction& interaction() { return *interaction_; }
  CandidateInputHandler& input() { return *input_; }
  draw::TextEngine& engine() { return engine_; }

 private:
  CandidateWindow(platform::WindowSystem& ws, LayeredWindow window, draw::TextEngine engine,
                  std::optional<Sender<view::UiEvent>> events);
  void update_scale();

  platform::WindowSystem& ws_;
  LayeredWindow window_;
  draw::TextEngine engine_;
  std::shared_ptr<const theme::ResolvedTheme> theme_;
  CandidateSettings settings_;
  CandidateView view_;
  float scale_ = 1;
  bool shown_ = false;
  PlacementState placement_;
  draw::PixelBuffer last_pixels_;
  bool flip_reported_ = false;
  uint32_t page_fit_reported_ = 0;  // the rows a page the coordinator was last told fit; 0: none
  std::shared_ptr<CandidateInteraction> interaction_;
  std::unique_ptr<CandidateInputHandler> input_;
  draw::BackgroundCache backgrounds_;
  std::vector<uint8_t> spare_pixels_;  // the last presented frame's memory
};

// The caret clamped to the composition and moved back onto a character boundary; pages at
// least 1. A view with the add-word panel keeps no rows, selection, hover or pages.
CandidateView normalize_view(CandidateView view);

}  // namespace kavelune::ui
