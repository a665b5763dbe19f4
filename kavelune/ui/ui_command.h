// kavelune/ui/ui_command.h: what other threads ask of the UI thread. Each command is a
// self-contained value (it owns its texts and lists); the UI thread owns it once received. The
// variant's index is the command's fixed number; 8, 9 and 10 are not assigned and hold
// placeholders so that the numbering keeps its gap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kavelune/ui/ui_payloads.h"
#include "kavelune/view/candidate_view.h"
#include "kavelune/view/ui_event.h"
#include "kavelune/view/ui_sink.h"

namespace kavelune::theme {
// A declaration is enough, as commands hold the theme only through a shared_ptr; the same goes for
// the registry below.
struct ResolvedTheme;
}
namespace kavelune::bridge {
class HostRenderRegistry;
}

namespace kavelune::ui {

using view::CandidateRow;
using view::CandidateView;
using view::MenuPlacement;

using view::ToastKind;
using view::ToastPosition;

std::string_view toast_kind_name(ToastKind kind);
std::string_view toast_position_name(ToastPosition position);
std::string_view menu_placement_name(MenuPlacement placement);

// The id ties a key press to its entry: it is used to register, to unregister and to look up the
// action, and the first match wins, so ids within a list must differ. The action text is what goes
// back in the event.
struct GlobalHotkey {
  std::string action;
  int32_t id = 0;
  // Bits are added up: Ctrl+Shift is 2 + 4 = 6.
  uint32_t modifiers = 0;  // MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8
  uint32_t vk = 0;
  friend bool operator==(const GlobalHotkey&, const GlobalHotkey&) = default;
};

namespace command {

// Of several queued directly behind one another only the last is executed, so each must carry the
// whole view and not a change to it.
struct UpdateCandidates { CandidateView view; };
struct HideCandidates {};
struct ShowToast { std::string text; uint64_t duration_ms = 0; ToastKind kind = ToastKind::info; ToastPosition position = ToastPosition::center; };
struct ShowStatusTip {
  std::string text;
  uint32_t duration_ms = 0;  // 0: until hidden
  int32_t x = 0, y = 0, caret_height = 0, offset_x = 0, offset_y = 0, custom_x = 0, custom_y = 0;
  bool fixed = false;
};
struct HideStatusTip {};
// The first one creates the HUD window; hiding or copying before that does nothing.
struct UpdateDiagHud { DiagSnapshot snapshot; };
struct HideDiagHud {};
struct CopyDiagHudText {};
// The number makes each placeholder a distinct type; executing one does nothing.
template <int N>
struct Unassigned {};
struct UpdateToolbar { ToolbarState state; };
struct HideToolbar {};
struct SetToolbarPos { int32_t x = 0, y = 0; };
struct SetToolbarCorner { int32_t x = 0, y = 0; };  // the work area's bottom-right corner
// A delay below 1000 ms counts as 1000.
struct SetToolbarAutoHide { uint32_t delay_ms = 0; bool enabled = false; };
struct SetToolbarVertical { bool vertical = false; };
// The windows share this one const theme. A null theme reaches only the candidate window; the
// others keep what they have.
struct SetTheme { std::shared_ptr<const theme::ResolvedTheme> theme; bool dark = false; };
struct SetVerticalLayout { bool vertical = false; };
struct SetPreeditInline { bool inline_preedit = false; };
// Zero or less removes the size override.
struct SetFontSize { float size = 0; };
struct SetFontFamily { std::string family; };
struct SetMinSize { uint32_t min_width_chars_horizontal = 0, min_width_chars_vertical = 0, min_rows = 0; };
struct SetHoverDelay { int32_t ms = 60; };
struct SetFlipWhenAbove { bool value = false; };
struct SetSwapPreeditWhenAbove { bool value = false; };
struct SetPagerInPreedit { bool value = false; };
struct SetPagerBarDisplay { std::string value; };
struct SetPageNumberDisplay { std::string value; };
struct SetRadicalFont { std::string font_file; std::string family; };
// x or y INT32_MIN: at the cursor. (x2, y2) is the far corner of the anchor for Above and Side.
struct ShowMenu { std::vector<MenuItem> items; int32_t x = 0, y = 0, x2 = 0, y2 = 0; MenuPlacement placement = MenuPlacement::Below; };
// Ignored unless a menu is open.
struct MenuKey { uint32_t vk = 0; };
struct CloseMenu {};
struct CopyToClipboard { std::string text; };
// Goes to the shell with empty parameters; LaunchProgram is the same call with parameters.
struct OpenPath { std::string path; };
struct LaunchProgram { std::string file; std::string parameters; };
struct CaptureAllWindows { std::string folder; };
struct CopyCandidateImage {};
struct CaptureStatusTip { std::string folder; };
struct CopyTooltipText {};
struct CaptureTooltip { std::string folder; };
struct SetTooltipHold { bool hold = false; };
struct SetStatusTipHold { bool hold = false; };
struct ReportStatusTipPosition {};
// Answered by a CandidateWindowMoved event, or by nothing while the candidate window is hidden.
struct ReportCandidatePosition {};
// Replaces the whole set, so an empty list unregisters every hot key.
struct RegisterGlobalHotkeys { std::vector<GlobalHotkey> hotkeys; };
// Ends the UI loop; commands queued behind it are not executed.
struct Shutdown {};
// A null registry puts the candidates back into the program's own window.
struct SetHostRender { std::shared_ptr<bridge::HostRenderRegistry> registry; };

}  // namespace command

using UiCommand = std::variant<
    command::UpdateCandidates, command::HideCandidates, command::ShowToast, command::ShowStatusTip,
    command::HideStatusTip, command::UpdateDiagHud, command::HideDiagHud, command::CopyDiagHudText,
    command::Unassigned<8>, command::Unassigned<9>, command::Unassigned<10>, command::UpdateToolbar,
    command::HideToolbar, command::SetToolbarPos, command::SetToolbarCorner, command::SetToolbarAutoHide,
    command::SetToolbarVertical, command::SetTheme, command::SetVerticalLayout, command::SetPreeditInline,
    command::SetFontSize, command::SetFontFamily, command::SetMinSize, command::SetHoverDelay,
    command::SetFlipWhenAbove, command::SetSwapPreeditWhenAbove, command::SetPagerInPreedit,
    command::SetPagerBarDisplay, command::SetPageNumberDisplay, command::SetRadicalFont, command::ShowMenu,
    command::MenuKey, command::CloseMenu, command::CopyToClipboard, command::OpenPath, command::LaunchProgram,
    command::CaptureAllWindows, command::CopyCandidateImage, command::CaptureStatusTip, command::CopyTooltipText,
    command::CaptureTooltip, command::SetTooltipHold, command::SetStatusTipHold, command::ReportStatusTipPosition,
    command::ReportCandidatePosition, command::RegisterGlobalHotkeys, command::Shutdown, command::SetHostRender>;

// A new command goes at the end, so that existing numbers hold, and needs its name in
// kCommandNames as well as a new count here.
static_assert(std::variant_size_v<UiCommand> == 48);

// The command's name as log lines write it ("HideCandidates").
std::string_view command_name(const UiCommand& command);

}  // namespace kavelune::ui
