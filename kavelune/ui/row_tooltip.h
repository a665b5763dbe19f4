// kavelune/ui/row_tooltip.h: the bubble beside the hovered candidate row with the row's detail
// text. It follows every frame of the candidate window and hides with it, unless a right click
// or the coordinator holds it.
#pragma once

#include <memory>
#include <optional>

#include "kavelune/base/channel.h"
#include "kavelune/ui/candidate_window.h"
#include "kavelune/ui/tip_window.h"
#include "kavelune/ui/ui_command.h"

namespace kavelune::ui {

struct TooltipInteraction {
  std::optional<Sender<view::UiEvent>> events;
  bool hover = false;
  bool hold = false;
  bool tracking = false;
  bool shown = false;
};

// Where the tooltip of a frame goes and what it shows.
struct PlacedTooltip {
  TipFrame frame;
  ScreenPoint origin;  // of the content
  std::string text;
};

class RowTooltip {
 public:
  static Result<std::unique_ptr<RowTooltip>> create(platform::WindowSystem& ws, draw::TextEngine engine,
                                                    std::optional<Sender<view::UiEvent>> events, StageWriter stage,
                                                    float scale);
  ~RowTooltip();

  // The tooltip of the candidate window's frame at `window` (its top-left on screen): none when
  // the hover is no row with a detail text.
  std::optional<PlacedTooltip> render_for(CandidateWindow& candidates, ScreenPoint window);
  // After the candidate window presented a frame: shown beside the hovered row, or hidden.
  void follow(CandidateWindow& candidates);
  // Hidden unless held.
  void hide_unless_held();
  void hide();
  // SetTooltipHold.
  void set_hold(bool hold);
  void apply_theme(std::shared_ptr<const theme::ResolvedTheme> theme) { tip_.apply_theme(std::move(theme)); }
  Result<void> load_radical_font(const std::string& file, const std::string& family) {
    return tip_.engine().load_private_font(file, family);
  }

  TipWindow& tip() { return tip_; }
  TooltipInteraction& interaction() { return *state_; }

 private:
  RowTooltip(TipWindow tip, std::optional<Sender<view::UiEvent>> events);
  bool handle(const platform::PointerMessage& message);

  TipWindow tip_;
  std::shared_ptr<TooltipInteraction> state_;
};

}  // namespace kavelune::ui
