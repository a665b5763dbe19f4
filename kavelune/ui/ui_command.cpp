/*
 * Supplies the names that log lines use for commands, toast kinds, toast positions and menu
 * placements. Command names and position names come from tables indexed by number, so the tables'
 * order must follow the types they describe. The enum functions return a default for a value
 * outside their range.
 */
#include "kavelune/ui/ui_command.h"

#include <array>

namespace kavelune::ui {

namespace {

// Entry i names alternative i of UiCommand: the three empty strings fill 8 to 10, so UpdateToolbar
// lands on 11. Swapping two entries still compiles and mislabels the log.
constexpr std::array<std::string_view, 48> kCommandNames = {
    "UpdateCandidates", "HideCandidates", "ShowToast", "ShowStatusTip", "HideStatusTip", "UpdateDiagHud",
    "HideDiagHud", "CopyDiagHudText", "", "", "", "UpdateToolbar", "HideToolbar", "SetToolbarPos",
    "SetToolbarCorner", "SetToolbarAutoHide", "SetToolbarVertical", "SetTheme", "SetVerticalLayout",
    "SetPreeditInline", "SetFontSize", "SetFontFamily", "SetMinSize", "SetHoverDelay", "SetFlipWhenAbove",
    "SetSwapPreeditWhenAbove", "SetPagerInPreedit", "SetPagerBarDisplay", "SetPageNumberDisplay", "SetRadicalFont",
    "ShowMenu", "MenuKey", "CloseMenu", "CopyToClipboard", "OpenPath", "LaunchProgram", "CaptureAllWindows",
    "CopyCandidateImage", "CaptureStatusTip", "CopyTooltipText", "CaptureTooltip", "SetTooltipHold",
    "SetStatusTipHold", "ReportStatusTipPosition", "ReportCandidatePosition", "RegisterGlobalHotkeys", "Shutdown",
    "SetHostRender"};

}  // namespace

std::string_view command_name(const UiCommand& command) { return kCommandNames[command.index()]; }

std::string_view toast_kind_name(ToastKind kind) {
  switch (kind) {
    case ToastKind::info: return "Info";
    case ToastKind::success: return "Success";
    case ToastKind::error: return "Error";
  }
  // Reached only by a value that is none of the enumerators.
  return "Info";
}

std::string_view toast_position_name(ToastPosition position) {
  constexpr std::array<std::string_view, 7> names = {"Center", "TopCenter", "BottomCenter", "TopLeft",
                                                      "TopRight", "BottomLeft", "BottomRight"};
  const auto i = static_cast<size_t>(position);
  // A number of 7 or more reads as "Center" instead of indexing past the table.
  return i < names.size() ? names[i] : names[0];
}

std::string_view menu_placement_name(MenuPlacement placement) {
  switch (placement) {
    case MenuPlacement::Below: return "Below";
    case MenuPlacement::Above: return "Above";
    case MenuPlacement::Side: return "Side";
  }
  return "Below";
}

}  // namespace kavelune::ui
