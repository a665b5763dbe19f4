/*
 * Looks up a role's colour in a given theme, and keeps the current theme in a cell from
 * kavelune::thread_object, filled with the defaults when first read empty.
 */
#include "tolvui/theme.h"

#include <utility>

#include "kavelune/base/thread_object.h"

namespace tolvui {

Colour resolve_role(ColourRole r, const UiTheme& t) {
  switch (r) {
    case 0: return t.bg_primary;
    case 1: return t.surface;
    case 2: return t.bg_secondary;
    case 3: return t.inverse_bg;
    case 4: return t.inverse_text;
    case 5: return t.border;
    case 6: return t.track;
    case 7: return t.divider;
    case 8: return t.text_primary;
    case 9: return t.text_secondary;
    case 10: return t.text_muted;
    case 11: return t.text_disabled;
    case 12: return t.border_strong;
    case 13: return t.accent;
    case 14: return t.accent_hover;
    case 15: return t.accent_pressed;
    case 16: return t.on_accent;
    case 17: return t.error;
    case 18: return t.success;
    case 19: return t.warning;
    // Roles 20 to 23 are optional in a theme; an unset role20 gives the same colour as role 5, the
    // border.
    case 20: return t.role20.value_or(t.border);
    case 21: return t.role21.value_or(t.bg_secondary);
    case 22: return t.role22.value_or(t.surface);
    case 23: return t.role23.value_or(t.border);
    default: return t.text_primary;
  }
}

namespace {
ThemeHandle& theme_cell() { return kavelune::thread_object<ThemeHandle>(); }
}  // namespace

ThemeHandle current_theme() {
  ThemeHandle& cell = theme_cell();
  // The defaults are stored, so later calls share one theme. Setting a null handle brings them
  // back on the next read.
  if (!cell) cell = UiTheme::defaults().into_shared();
  return cell;
}

void set_current_theme(ThemeHandle theme) { theme_cell() = std::move(theme); }

}  // namespace tolvui
