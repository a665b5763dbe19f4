// kavelune/config/config_ui.h: the `ui` section of the configuration, the options of the
// service's own windows.
//
// Field names are the TOML keys and fields are declared in the order they are written. A
// default-constructed record is the record's default (a few keys read differently when they
// are missing from a table that is present; the field tables hold those values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/config/config_enums.h"

namespace kavelune::config {

// [ui.candidate]
struct UiCandidateConfig {
  uint64_t per_page = 7;  // 0 is replaced by 7 after loading
  uint64_t per_page_extended = 0;
  std::string layout = "horizontal";  // "vertical" (any case) gives the vertical list
  std::string preedit_display = "app_inline";  // read through parse_preedit_display
  bool hide_window = false;
  float font_size = 18.0f;
  bool font_size_follow_theme = true;
  std::string pager_bar_display;    // "", "hide", "auto", "always"
  std::string page_number_display;  // "", "show", "hide"
  float first_show_settle_ratio = 0.8f;
  uint64_t fast_typing_window_ms = 100;
  uint64_t fast_first_show_fallback_ms = 25;
  uint64_t max_chars = 16;
  uint64_t min_width_chars_horizontal = 0;
  uint64_t min_width_chars_vertical = 0;
  uint64_t min_rows = 0;
  std::string comment_template_vertical = "${code_hint|code}";
  std::string comment_template_horizontal = "${code_hint|code}";
  uint64_t comment_max_chars = 0;
  std::string index_labels;
  bool flip_when_above = false;
  bool swap_preedit_when_above = false;
  bool pager_in_preedit = false;
  std::string position_mode = "follow_caret";  // "follow_caret", "fixed"
  int32_t custom_x = 0;
  int32_t custom_y = 0;
  friend bool operator==(const UiCandidateConfig&, const UiCandidateConfig&) = default;
};

// Trims the text and compares it without regard to ASCII case: "candidate_top" and
// "candidate_inline" name those places, every other text (the empty one included) gives
// app_inline.
PreeditDisplay parse_preedit_display(std::string_view text);

// [ui.font]
struct UiFontConfig {
  std::string family;
  std::string path;
  std::string render_mode;  // "directwrite", "gdi"; empty stays valid in files
  friend bool operator==(const UiFontConfig&, const UiFontConfig&) = default;
};

// [ui.theme]
struct UiThemeConfig {
  std::string name = "default";
  std::string style = "system";  // "light", "dark"; anything else follows the system
  friend bool operator==(const UiThemeConfig&, const UiThemeConfig&) = default;
};

// [ui.mode_indicator]
struct ModeIndicatorConfig {
  std::string style = "short";  // "short", "full", "none"
  friend bool operator==(const ModeIndicatorConfig&, const ModeIndicatorConfig&) = default;
};

// [ui.tooltip]
struct TooltipConfig {
  int32_t delay = 200;
  bool code_enabled = true;
  bool pinyin_enabled = true;
  bool pinyin_heteronyms = true;
  uint64_t pinyin_max_readings = 0;
  bool chaizi_enabled = false;
  bool debug_enabled = false;
  friend bool operator==(const TooltipConfig&, const TooltipConfig&) = default;
};

// "schema", "punct", "full_width", "s2t", "caps"
std::vector<std::string> default_status_items();

// [ui.status]: the status tip.
struct StatusIndicatorConfig {
  bool enabled = true;
  int32_t duration = 800;
  std::string display_mode = "temp";  // "temp", "always"
  bool show_on_focus = false;
  std::string schema_name_style = "full";      // "full", "short"
  std::string position_mode = "follow_caret";  // "follow_caret", "fixed"
  int32_t offset_x = 0;
  int32_t offset_y = 0;
  int32_t custom_x = 0;
  int32_t custom_y = 0;
  std::vector<std::string> items = default_status_items();  // empty counts as all of them
  friend bool operator==(const StatusIndicatorConfig&, const StatusIndicatorConfig&) = default;
};

// [ui.toolbar]
struct ToolbarConfig {
  bool visible = false;
  bool hide_in_fullscreen = true;
  bool auto_hide = true;
  uint32_t auto_hide_delay = 5;  // seconds
  bool vertical = false;
  friend bool operator==(const ToolbarConfig&, const ToolbarConfig&) = default;
};

// [ui.langbar]: badges and colours of the language-bar icon.
struct LangBarConfig {
  // "none", "corner_triangle", "outer_ring", "bottom_bar", "circle_square", "ring_dot"
  std::string punct_badge = "none";
  float punct_badge_scale = 1.0f;
  bool full_width_mark = false;
  float full_width_mark_scale = 1.0f;
  float badge_alpha = 0.88f;
  bool colored = true;
  std::string punct_color_cn = "#2288E0";
  std::string punct_color_en = "#EE9922";
  std::string full_width_color = "#E0447A";
  friend bool operator==(const LangBarConfig&, const LangBarConfig&) = default;
};

// One item of [[ui.comment_dicts]]; a default-constructed item is what an item that gives no
// keys reads as.
struct CommentDictSpec {
  std::string id;
  std::string label;
  std::string path;
  bool enabled = true;
  std::vector<std::string> schemas;
  friend bool operator==(const CommentDictSpec&, const CommentDictSpec&) = default;
};

// [ui]
struct UiConfig {
  UiCandidateConfig candidate;
  UiFontConfig font;
  UiThemeConfig theme;
  ModeIndicatorConfig mode_indicator;
  TooltipConfig tooltip;
  StatusIndicatorConfig status;
  ToolbarConfig toolbar;
  LangBarConfig langbar;
  std::vector<CommentDictSpec> comment_dicts;
  friend bool operator==(const UiConfig&, const UiConfig&) = default;
};

}  // namespace kavelune::config
