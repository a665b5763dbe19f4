// kavelune/view/ui_event.h: what the windows report back to the coordinator. The variant's index
// is the event's fixed number. Candidate indices are rows of the view, or its pager ids.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "kavelune/view/candidate_view.h"

namespace kavelune::view {

// Where a popup menu opens against the rectangle it is anchored to.
enum class MenuPlacement : uint8_t { Below = 0, Above = 1, Side = 2 };

// The coordinator's command value of a menu item; the UI only compares and returns it.
using MenuCommand = std::array<uint8_t, 16>;

namespace event {

struct CandidateClick { uint64_t index = 0; friend bool operator==(const CandidateClick&, const CandidateClick&) = default; };
struct CandidatePage { int32_t delta = 0; friend bool operator==(const CandidatePage&, const CandidatePage&) = default; };
struct CandidateHover { int32_t index = -1; friend bool operator==(const CandidateHover&, const CandidateHover&) = default; };
struct ToolbarClicked { uint8_t button = 0; friend bool operator==(const ToolbarClicked&, const ToolbarClicked&) = default; };
struct ToolbarMoved { int32_t x = 0, y = 0; friend bool operator==(const ToolbarMoved&, const ToolbarMoved&) = default; };
struct CandidateOp { uint8_t op = 0; uint64_t candidate = 0; friend bool operator==(const CandidateOp&, const CandidateOp&) = default; };
struct CandidateContextMenu {
  int32_t x = 0, y = 0;
  uint64_t index = 0;
  friend bool operator==(const CandidateContextMenu&, const CandidateContextMenu&) = default;
};
struct ContextMenuRequested {
  int32_t x = 0, y = 0, x2 = 0, y2 = 0;
  MenuPlacement placement = MenuPlacement::Below;
  friend bool operator==(const ContextMenuRequested&, const ContextMenuRequested&) = default;
};
struct MenuPicked { MenuCommand command{}; friend bool operator==(const MenuPicked&, const MenuPicked&) = default; };
struct MenuDismissed { friend bool operator==(const MenuDismissed&, const MenuDismissed&) = default; };
struct GlobalHotkeyPressed { std::string action; friend bool operator==(const GlobalHotkeyPressed&, const GlobalHotkeyPressed&) = default; };
struct StatusTipMoved { int32_t x = 0, y = 0; friend bool operator==(const StatusTipMoved&, const StatusTipMoved&) = default; };
struct CandidateWindowMoved { int32_t x = 0, y = 0; friend bool operator==(const CandidateWindowMoved&, const CandidateWindowMoved&) = default; };
struct StatusTipContextMenu { int32_t x = 0, y = 0; friend bool operator==(const StatusTipContextMenu&, const StatusTipContextMenu&) = default; };
struct TooltipContextMenu { int32_t x = 0, y = 0; friend bool operator==(const TooltipContextMenu&, const TooltipContextMenu&) = default; };
struct DiagHudContextMenu { int32_t x = 0, y = 0; friend bool operator==(const DiagHudContextMenu&, const DiagHudContextMenu&) = default; };
struct SystemThemeChanged { friend bool operator==(const SystemThemeChanged&, const SystemThemeChanged&) = default; };
struct CandidateWindowFlipped { bool flipped = false; friend bool operator==(const CandidateWindowFlipped&, const CandidateWindowFlipped&) = default; };
// The candidate window shows at most `rows` candidates a page until it is hidden (0: as many as
// the settings ask): more did not fit the work area next to the caret at its scale.
struct CandidatePageFits {
  uint32_t rows = 0;
  friend bool operator==(const CandidatePageFits&, const CandidatePageFits&) = default;
};

}  // namespace event

using UiEvent = std::variant<event::CandidateClick, event::CandidatePage, event::CandidateHover, event::ToolbarClicked,
                             event::ToolbarMoved, event::CandidateOp, event::CandidateContextMenu,
                             event::ContextMenuRequested, event::MenuPicked, event::MenuDismissed,
                             event::GlobalHotkeyPressed, event::StatusTipMoved, event::CandidateWindowMoved,
                             event::StatusTipContextMenu, event::TooltipContextMenu, event::DiagHudContextMenu,
                             event::SystemThemeChanged, event::CandidateWindowFlipped, event::CandidatePageFits>;

static_assert(std::variant_size_v<UiEvent> == 19);

}  // namespace kavelune::view
