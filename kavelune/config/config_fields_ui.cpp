// The field tables of the root and of the `keys`, `ui`, `stats`, `debug` and `mobile` sections.
#include "kavelune/config/config_fields_p.h"

#include <variant>

namespace kavelune::config {

using fields::field;
using fields::record;
using fields::u64_field;

template <>
const RecordDesc& record_desc<Config>() {
  using R = Config;
  static const FieldDesc table[] = {
      field<&R::schema>("schema"), field<&R::input>("input"), field<&R::keys>("keys"),
      field<&R::ui>("ui"),         field<&R::stats>("stats"), field<&R::debug>("debug"),
      field<&R::mobile>("mobile"),
  };
  static const RecordDesc desc = record<R>("Config", table);
  return desc;
}

template <>
const RecordDesc& record_desc<KeysConfig>() {
  using R = KeysConfig;
  static const FieldDesc table[] = {
      field<&R::toggle_mode_keys>("toggle_mode_keys"),
      field<&R::commit_on_switch>("commit_on_switch"),
      field<&R::switch_engine>("switch_engine"),
      field<&R::toggle_full_width>("toggle_full_width"),
      field<&R::toggle_punct>("toggle_punct"),
      field<&R::toggle_toolbar>("toggle_toolbar"),
      field<&R::open_settings>("open_settings"),
      field<&R::add_word>("add_word"),
      field<&R::open_add_word_dialog>("open_add_word_dialog"),
      field<&R::toggle_s2t>("toggle_s2t"),
      field<&R::activate_ime>("activate_ime"),
      field<&R::pin_candidate>("pin_candidate"),
      field<&R::delete_candidate>("delete_candidate"),
      field<&R::take_screenshot>("take_screenshot"),
      field<&R::global_hotkeys>("global_hotkeys"),
      field<&R::schema_hotkeys>("schema_hotkeys"),
      field<&R::key_actions>("key_actions"),
      field<&R::session_actions>("session_actions"),
      field<&R::select_key_groups>("select_key_groups"),
      field<&R::page_keys>("page_keys"),
      field<&R::highlight_keys>("highlight_keys"),
      field<&R::select_char_keys>("select_char_keys"),
      field<&R::overflow>("overflow"),
  };
  static const RecordDesc desc = record<R>("KeysConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<OverflowConfig>() {
  using R = OverflowConfig;
  static const FieldDesc table[] = {
      field<&R::number_key>("number_key"),
      field<&R::select_key>("select_key"),
      field<&R::select_char_key>("select_char_key"),
  };
  static const RecordDesc desc = record<R>("OverflowConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<UiConfig>() {
  using R = UiConfig;
  static const FieldDesc table[] = {
      field<&R::candidate>("candidate"),
      field<&R::font>("font"),
      field<&R::theme>("theme"),
      field<&R::mode_indicator>("mode_indicator"),
      field<&R::tooltip>("tooltip"),
      field<&R::status>("status"),
      field<&R::toolbar>("toolbar"),
      field<&R::langbar>("langbar"),
      field<&R::comment_dicts>("comment_dicts"),
  };
  static const RecordDesc desc = record<R>("UiConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<UiCandidateConfig>() {
  using R = UiCandidateConfig;
  // Four keys read differently when missing from a table that is present than the defaults
  // that loading writes: layout, font_size, font_size_follow_theme and max_chars.
  static const FieldDesc table[] = {
      field<&R::per_page>("per_page"),
      field<&R::per_page_extended>("per_page_extended"),
      field<&R::layout>("layout", std::string_view()),
      field<&R::preedit_display>("preedit_display"),
      field<&R::hide_window>("hide_window"),
      field<&R::font_size>("font_size", 0.0),
      field<&R::font_size_follow_theme>("font_size_follow_theme", false),
      field<&R::pager_bar_display>("pager_bar_display"),
      field<&R::page_number_display>("page_number_display"),
      field<&R::first_show_settle_ratio>("first_show_settle_ratio"),
      u64_field<&R::fast_typing_window_ms>("fast_typing_window_ms"),
      u64_field<&R::fast_first_show_fallback_ms>("fast_first_show_fallback_ms"),
      field<&R::max_chars>("max_chars", uint64_t{0}),
      field<&R::min_width_chars_horizontal>("min_width_chars_horizontal"),
      field<&R::min_width_chars_vertical>("min_width_chars_vertical"),
      field<&R::min_rows>("min_rows"),
      field<&R::comment_template_vertical>("comment_template_vertical"),
      field<&R::comment_template_horizontal>("comment_template_horizontal"),
      field<&R::comment_max_chars>("comment_max_chars"),
      field<&R::index_labels>("index_labels"),
      field<&R::flip_when_above>("flip_when_above"),
      field<&R::swap_preedit_when_above>("swap_preedit_when_above"),
      field<&R::pager_in_preedit>("pager_in_preedit"),
      field<&R::position_mode>("position_mode"),
      field<&R::custom_x>("custom_x"),
      field<&R::custom_y>("custom_y"),
  };
  static const RecordDesc desc = record<R>("UiCandidateConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<UiFontConfig>() {
  using R = UiFontConfig;
  static const FieldDesc table[] = {
      field<&R::family>("family"),
      field<&R::path>("path"),
      field<&R::render_mode>("render_mode"),
  };
  static const RecordDesc desc = record<R>("UiFontConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<UiThemeConfig>() {
  using R = UiThemeConfig;
  // A missing [ui.theme] gives "default" and "system"; keys missing from a present one are empty.
  static const FieldDesc table[] = {
      field<&R::name>("name", std::string_view()),
      field<&R::style>("style", std::string_view()),
  };
  static const RecordDesc desc = record<R>("UiThemeConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<ModeIndicatorConfig>() {
  using R = ModeIndicatorConfig;
  static const FieldDesc table[] = {
      field<&R::style>("style"),
  };
  static const RecordDesc desc = record<R>("ModeIndicatorConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<TooltipConfig>() {
  using R = TooltipConfig;
  static const FieldDesc table[] = {
      field<&R::delay>("delay"),
      field<&R::code_enabled>("code_enabled"),
      field<&R::pinyin_enabled>("pinyin_enabled"),
      field<&R::pinyin_heteronyms>("pinyin_heteronyms"),
      field<&R::pinyin_max_readings>("pinyin_max_readings"),
      field<&R::chaizi_enabled>("chaizi_enabled"),
      field<&R::debug_enabled>("debug_enabled"),
  };
  static const RecordDesc desc = record<R>("TooltipConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<StatusIndicatorConfig>() {
  using R = StatusIndicatorConfig;
  static const FieldDesc table[] = {
      field<&R::enabled>("enabled"),
      field<&R::duration>("duration"),
      field<&R::display_mode>("display_mode"),
      field<&R::show_on_focus>("show_on_focus"),
      field<&R::schema_name_style>("schema_name_style"),
      field<&R::position_mode>("position_mode"),
      field<&R::offset_x>("offset_x"),
      field<&R::offset_y>("offset_y"),
      field<&R::custom_x>("custom_x"),
      field<&R::custom_y>("custom_y"),
      field<&R::items>("items"),
  };
  static const RecordDesc desc = record<R>("StatusIndicatorConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<ToolbarConfig>() {
  using R = ToolbarConfig;
  // The default toolbar is hidden and hides itself; a present table that lacks these keys
  // reads it as visible without auto-hide.
  static const FieldDesc table[] = {
      field<&R::visible>("visible", true),
      field<&R::hide_in_fullscreen>("hide_in_fullscreen"),
      field<&R::auto_hide>("auto_hide", false),
      field<&R::auto_hide_delay>("auto_hide_delay"),
      field<&R::vertical>("vertical"),
  };
  static const RecordDesc desc = record<R>("ToolbarConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<LangBarConfig>() {
  using R = LangBarConfig;
  static const FieldDesc table[] = {
      field<&R::punct_badge>("punct_badge"),
      field<&R::punct_badge_scale>("punct_badge_scale"),
      field<&R::full_width_mark>("full_width_mark"),
      field<&R::full_width_mark_scale>("full_width_mark_scale"),
      field<&R::badge_alpha>("badge_alpha"),
      field<&R::colored>("colored"),
      field<&R::punct_color_cn>("punct_color_cn"),
      field<&R::punct_color_en>("punct_color_en"),
      field<&R::full_width_color>("full_width_color"),
  };
  static const RecordDesc desc = record<R>("LangBarConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<CommentDictSpec>() {
  using R = CommentDictSpec;
  static const FieldDesc table[] = {
      field<&R::id>("id"),           field<&R::label>("label"),
      field<&R::path>("path"),       field<&R::enabled>("enabled"),
      field<&R::schemas>("schemas"),
  };
  static const RecordDesc desc = record<R>("CommentDictSpec", table);
  return desc;
}

template <>
const RecordDesc& record_desc<StatsConfig>() {
  using R = StatsConfig;
  static const FieldDesc table[] = {
      field<&R::enabled>("enabled"),
      field<&R::track_english>("track_english"),
  };
  static const RecordDesc desc = record<R>("StatsConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<DebugConfig>() {
  using R = DebugConfig;
  static const FieldDesc table[] = {
      field<&R::log_level>("log_level"),
      u64_field<&R::log_max_size_mb>("log_max_size_mb"),
      field<&R::log_max_files>("log_max_files"),
  };
  static const RecordDesc desc = record<R>("DebugConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<MobileConfig>() {
  using R = MobileConfig;
  static const FieldDesc table[] = {
      field<&R::association>("association"),
  };
  static const RecordDesc desc = record<R>("MobileConfig", table);
  return desc;
}

template <>
const RecordDesc& record_desc<MobileAssociationConfig>() {
  using R = MobileAssociationConfig;
  static const FieldDesc table[] = {
      field<&R::kind>("kind"),
      field<&R::mode>("mode"),
      field<&R::punct>("punct"),
  };
  static const RecordDesc desc = record<R>("MobileAssociationConfig", table);
  return desc;
}

void apply_fallbacks(const RecordDesc& desc, void* record) {
  for (const FieldDesc& f : desc.fields) {
    if (std::holds_alternative<std::monostate>(f.fallback)) continue;
    std::visit(
        [&](auto target) {
          using T = std::remove_pointer_t<decltype(target)>;
          if constexpr (!std::is_pointer_v<decltype(target)>) {
            // Records and lists take their own defaults.
          } else if constexpr (std::is_same_v<T, bool>) {
            *target = std::get<bool>(f.fallback);
          } else if constexpr (std::is_same_v<T, uint64_t>) {
            *target = std::get<uint64_t>(f.fallback);
          } else if constexpr (std::is_same_v<T, float>) {
            *target = static_cast<float>(std::get<double>(f.fallback));
          } else if constexpr (std::is_same_v<T, double>) {
            *target = std::get<double>(f.fallback);
          } else if constexpr (std::is_same_v<T, std::string>) {
            *target = std::string(std::get<std::string_view>(f.fallback));
          }
        },
        f.ref(record));
  }
}

}  // namespace kavelune::config
