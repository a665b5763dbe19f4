#include "kavelune/config/config_registry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelune/base/ascii.h"
#include "kavelune/base/debug_quote.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/toml_json.h"

namespace kavelune::config {
namespace {

using K = ConfigValueKind;
using Choices = std::span<const std::string_view>;

constexpr std::string_view kStrategy[] = {"top", "step", "position"};
constexpr std::string_view kPromote[] = {"none", "single", "all"};
// The pinyin table defaults to the empty text (read as "single"); a settings program that sends
// the current value back must not be refused.
constexpr std::string_view kPinyinPromote[] = {"", "none", "single", "all"};
constexpr std::string_view kCodeScope[] = {"candidate", "input"};
constexpr std::string_view kStateScope[] = {"global", "app"};
constexpr std::string_view kSmartMethod[] = {"delete_replace", "hold_composition"};
constexpr std::string_view kShiftBehavior[] = {"temp_english", "direct_commit"};
constexpr std::string_view kLayout[] = {"follow", "vertical", "horizontal"};
constexpr std::string_view kTopCommit[] = {"pre_confirm", "direct_commit"};
constexpr std::string_view kAssocKind[] = {"off", "word", "smart"};
constexpr std::string_view kAssocMode[] = {"one_shot", "continuous"};
constexpr std::string_view kOverflow[] = {"ignore", "commit", "commit_and_input"};
constexpr std::string_view kCandLayout[] = {"horizontal", "vertical"};
constexpr std::string_view kPreedit[] = {"app_inline", "candidate_top", "candidate_inline"};
constexpr std::string_view kPagerBar[] = {"", "hide", "auto", "always"};
constexpr std::string_view kPageNumber[] = {"", "show", "hide"};
constexpr std::string_view kPosition[] = {"follow_caret", "fixed"};
constexpr std::string_view kRender[] = {"directwrite", "gdi"};
constexpr std::string_view kIndicator[] = {"short", "full", "none"};
constexpr std::string_view kDisplayMode[] = {"temp", "always"};
constexpr std::string_view kNameStyle[] = {"full", "short"};
constexpr std::string_view kBadge[] = {"none", "corner_triangle", "outer_ring", "bottom_bar", "circle_square", "ring_dot"};
constexpr std::string_view kLogLevel[] = {"trace", "debug", "info", "warn", "error"};

constexpr ConfigKeySpec B(std::string_view key) { return {key, K::bool_, {}}; }
constexpr ConfigKeySpec I(std::string_view key) { return {key, K::int_, {}}; }
constexpr ConfigKeySpec F(std::string_view key) { return {key, K::float_, {}}; }
constexpr ConfigKeySpec S(std::string_view key) { return {key, K::string, {}}; }
constexpr ConfigKeySpec L(std::string_view key) { return {key, K::string_list, {}}; }
constexpr ConfigKeySpec M(std::string_view key) { return {key, K::map, {}}; }
constexpr ConfigKeySpec A(std::string_view key) { return {key, K::array, {}}; }
constexpr ConfigKeySpec E(std::string_view key, Choices choices) { return {key, K::enum_, choices}; }

constexpr ConfigKeySpec kRegistry[] = {
    S("schema.active"), L("schema.available"), S("schema.primary_codetable"), S("schema.primary_pinyin"),
    B("schema.codetable.top_code_commit"), B("schema.codetable.clear_on_empty_max"),
    B("schema.codetable.auto_commit_at_full"), I("schema.codetable.auto_commit_min_len"),
    B("schema.codetable.punct_commit"), B("schema.codetable.show_code_hint"),
    B("schema.codetable.single_code_input"), B("schema.codetable.single_code_complete"),
    I("schema.codetable.short_code_yield_level"), B("schema.codetable.z_key_repeat"),
    S("schema.codetable.z_key_action"), S("schema.codetable.input_chars"), S("schema.codetable.leading_chars"),
    B("schema.codetable.frequency.enabled"), I("schema.codetable.frequency.protect_top_n"),
    I("schema.codetable.frequency.protect_top_n_len1"), I("schema.codetable.frequency.protect_top_n_len2"),
    I("schema.codetable.frequency.protect_top_n_len3"), E("schema.codetable.frequency.strategy", kStrategy),
    E("schema.codetable.frequency.promote_prefix", kPromote), F("schema.codetable.frequency.half_life"),
    B("schema.english.frequency.enabled"), E("schema.english.frequency.strategy", kStrategy),
    E("schema.english.frequency.promote_prefix", kPromote), F("schema.english.frequency.half_life"),
    E("schema.english.frequency.code_scope", kCodeScope),
    B("schema.english.commit_space"),
    B("schema.codetable.auto_phrase.enabled"), I("schema.codetable.auto_phrase.min_phrase_len"),
    I("schema.codetable.auto_phrase.max_phrase_len"), I("schema.codetable.auto_phrase.promote_count"),
    I("schema.codetable.auto_phrase.idle_timeout_ms"), I("schema.codetable.auto_phrase.temp_max_entries"),
    B("schema.pinyin.show_code_hint"), B("schema.pinyin.use_smart_compose"), S("schema.pinyin.separator"),
    B("schema.pinyin.fuzzy.enabled"), B("schema.pinyin.fuzzy.zh_z"), B("schema.pinyin.fuzzy.ch_c"),
    B("schema.pinyin.fuzzy.sh_s"), B("schema.pinyin.fuzzy.n_l"), B("schema.pinyin.fuzzy.f_h"),
    B("schema.pinyin.fuzzy.r_l"), B("schema.pinyin.fuzzy.an_ang"), B("schema.pinyin.fuzzy.en_eng"),
    B("schema.pinyin.fuzzy.in_ing"), B("schema.pinyin.fuzzy.ian_iang"), B("schema.pinyin.fuzzy.uan_uang"),
    B("schema.pinyin.frequency.enabled"), F("schema.pinyin.frequency.half_life"),
    F("schema.pinyin.frequency.base_scale"), F("schema.pinyin.frequency.recency_peak"),
    E("schema.pinyin.frequency.promote_prefix", kPinyinPromote),
    B("schema.pinyin.auto_learn.enabled"), I("schema.pinyin.auto_learn.min_word_length"),
    I("schema.pinyin.auto_learn.max_word_length"), I("schema.pinyin.auto_learn.promote_count"),
    I("schema.pinyin.completion.min_syllables"), I("schema.pinyin.completion.max_extra_syllables"),
    F("schema.pinyin.grammar.weight"), S("schema.pinyin.grammar.model"),
    B("schema.pinyin.shuangpin.allow_full_pinyin"),
    B("schema.mix.show_source_hint"), B("schema.mix.enable_english"), B("schema.mix.pinyin_only_overflow"),
    B("schema.mix.top_code_override_pinyin"), B("schema.mix.auto_commit_block_on_pinyin"),
    B("schema.mix.auto_commit_block_on_english"), I("schema.mix.min_pinyin_length"),
    I("schema.mix.min_english_length"), B("schema.mix.block_commit_on_pinyin_word"),
    I("schema.mix.pinyin_word_min_weight"), B("schema.mix.enable_pinyin_abbrev"),
    B("schema.mix.pinyin_partial_candidates"), B("schema.mix.pinyin_partial_candidates_overflow"),
    I("schema.quick_input.decimal_places"),
    A("schema.mix_modes"),
    S("input.filter_mode"),
    B("input.scope_relax.page_end_key"), S("input.scope_relax.prefix"),
    S("input.enter_behavior"), S("input.space_on_empty_behavior"), S("input.numpad_behavior"),
    B("input.default.remember_last_state"), E("input.default.state_scope", kStateScope),
    B("input.default.chinese_mode"), B("input.default.full_width"), B("input.default.chinese_punct"),
    B("input.punct.follow_mode"), B("input.punct.smart_after_digit"), S("input.punct.smart_list"),
    B("input.punct.custom_enabled"), M("input.punct.custom_mappings"),
    B("input.symbol.smart_mode"), I("input.symbol.smart_timeout_ms"), S("input.symbol.smart_chars"),
    E("input.symbol.smart_method", kSmartMethod), B("input.symbol.english_punct_mode"),
    B("input.symbol.english_mode"), S("input.symbol.english_chars"),
    B("input.auto_pair.chinese"), B("input.auto_pair.english"), L("input.auto_pair.chinese_pairs"),
    L("input.auto_pair.english_pairs"), L("input.auto_pair.jump_out_keys"), I("input.auto_pair.state_ttl_secs"),
    B("input.temp_english.enabled"), B("input.temp_english.show_candidates"),
    E("input.temp_english.shift_behavior", kShiftBehavior), L("input.temp_english.trigger_keys"),
    B("input.temp_english.allow_symbols"), S("input.temp_english.symbol_chars"),
    B("input.temp_english.space_as_input"), B("input.temp_english.case_variants"),
    E("input.temp_english.candidate_layout", kLayout),
    B("input.capslock.cancel_on_mode_switch"),
    B("input.temp_pinyin.enabled"), L("input.temp_pinyin.trigger_keys"), S("input.temp_pinyin.hotkey"),
    E("input.temp_pinyin.candidate_layout", kLayout),
    B("input.url.enabled"), L("input.url.prefixes"), E("input.url.candidate_layout", kLayout),
    E("input.add_word.candidate_layout", kLayout),
    B("input.s2t.enabled"), S("input.s2t.variant"),
    B("input.cmdbar.enabled"), S("input.cmdbar.candidate_prefix"),
    I("input.phrase.min_prefix"),
    E("input.top_commit_mode", kTopCommit),
    E("input.association.kind", kAssocKind), E("input.association.mode", kAssocMode),
    I("input.association.max_count"), B("input.association.space_commits"), I("input.association.hide_after_ms"),
    S("input.association.hint"), B("input.association.history"), B("input.association.bigram"),
    B("input.association.prefix"), B("input.association.punct"),
    L("keys.toggle_mode_keys"), B("keys.commit_on_switch"), S("keys.switch_engine"), S("keys.toggle_full_width"),
    S("keys.toggle_punct"), S("keys.toggle_toolbar"), S("keys.open_settings"), S("keys.add_word"),
    S("keys.open_add_word_dialog"), S("keys.toggle_s2t"), S("keys.activate_ime"), S("keys.pin_candidate"),
    S("keys.delete_candidate"), S("keys.take_screenshot"), L("keys.global_hotkeys"), M("keys.schema_hotkeys"),
    M("keys.key_actions"), M("keys.session_actions"), L("keys.select_key_groups"), L("keys.page_keys"),
    L("keys.highlight_keys"), L("keys.select_char_keys"),
    E("keys.overflow.number_key", kOverflow), E("keys.overflow.select_key", kOverflow),
    E("keys.overflow.select_char_key", kOverflow),
    I("ui.candidate.per_page"), I("ui.candidate.per_page_extended"), E("ui.candidate.layout", kCandLayout),
    E("ui.candidate.preedit_display", kPreedit), B("ui.candidate.hide_window"),
    F("ui.candidate.first_show_settle_ratio"), I("ui.candidate.fast_typing_window_ms"),
    I("ui.candidate.fast_first_show_fallback_ms"), F("ui.candidate.font_size"),
    B("ui.candidate.font_size_follow_theme"), E("ui.candidate.pager_bar_display", kPagerBar),
    E("ui.candidate.page_number_display", kPageNumber), I("ui.candidate.max_chars"),
    I("ui.candidate.min_width_chars_horizontal"), I("ui.candidate.min_width_chars_vertical"),
    I("ui.candidate.min_rows"), S("ui.candidate.comment_template_vertical"),
    S("ui.candidate.comment_template_horizontal"), I("ui.candidate.comment_max_chars"),
    A("ui.comment_dicts"),
    S("ui.candidate.index_labels"), B("ui.candidate.flip_when_above"), B("ui.candidate.swap_preedit_when_above"),
    B("ui.candidate.pager_in_preedit"), E("ui.candidate.position_mode", kPosition), I("ui.candidate.custom_x"),
    I("ui.candidate.custom_y"),
    S("ui.font.family"), S("ui.font.path"), E("ui.font.render_mode", kRender),
    S("ui.theme.name"), S("ui.theme.style"),
    E("ui.mode_indicator.style", kIndicator),
    I("ui.tooltip.delay"), B("ui.tooltip.code_enabled"), B("ui.tooltip.pinyin_enabled"),
    B("ui.tooltip.pinyin_heteronyms"), I("ui.tooltip.pinyin_max_readings"), B("ui.tooltip.chaizi_enabled"),
    B("ui.tooltip.debug_enabled"),
    B("ui.status.enabled"), I("ui.status.duration"), E("ui.status.display_mode", kDisplayMode),
    B("ui.status.show_on_focus"), E("ui.status.schema_name_style", kNameStyle),
    E("ui.status.position_mode", kPosition), I("ui.status.offset_x"), I("ui.status.offset_y"),
    I("ui.status.custom_x"), I("ui.status.custom_y"), L("ui.status.items"),
    B("ui.toolbar.visible"), B("ui.toolbar.hide_in_fullscreen"), B("ui.toolbar.auto_hide"),
    I("ui.toolbar.auto_hide_delay"), B("ui.toolbar.vertical"),
    E("ui.langbar.punct_badge", kBadge), F("ui.langbar.punct_badge_scale"), B("ui.langbar.full_width_mark"),
    F("ui.langbar.full_width_mark_scale"), F("ui.langbar.badge_alpha"), B("ui.langbar.colored"),
    S("ui.langbar.punct_color_cn"), S("ui.langbar.punct_color_en"), S("ui.langbar.full_width_color"),
    B("stats.enabled"), B("stats.track_english"),
    E("debug.log_level", kLogLevel), I("debug.log_max_size_mb"), I("debug.log_max_files"),
    E("mobile.association.kind", kAssocKind), E("mobile.association.mode", kAssocMode),
    B("mobile.association.punct"),
};

std::string_view toml_type_name(const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "int";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "bool";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return "datetime";
    case toml::node_type::array: return "array";
    default: return "table";
  }
}

ConfigValueError mismatch(std::string_view expected, const toml::node& value) {
  return {ConfigValueError::TypeMismatch{std::string(expected), std::string(toml_type_name(value))}};
}

}  // namespace

std::string_view config_value_kind_name(ConfigValueKind kind) {
  switch (kind) {
    case K::bool_: return "bool";
    case K::int_: return "int";
    case K::float_: return "float";
    case K::string: return "string";
    case K::enum_: return "enum";
    case K::string_list: return "string[]";
    case K::map: return "map";
    case K::array: return "array";
  }
  return "?";
}

std::span<const ConfigKeySpec> config_key_registry() { return kRegistry; }

const ConfigKeySpec* find_config_key(std::string_view key) {
  const auto found = std::ranges::find(kRegistry, key, &ConfigKeySpec::key);
  return found == std::end(kRegistry) ? nullptr : &*found;
}

bool is_registered_config_key(std::string_view key) { return find_config_key(key) != nullptr; }

std::string fmt_config_value_error(const ConfigValueError& error) {
  struct Visitor {
    std::string operator()(const ConfigValueError::UnregisteredKey&) const { return "未登记的配置键"; }
    std::string operator()(const ConfigValueError::TypeMismatch& e) const {
      return fmt::format("类型应为 {}，实为 {}", e.expected, e.actual);
    }
    std::string operator()(const ConfigValueError::NotAllowed& e) const {
      std::string choices = "[";
      for (std::size_t i = 0; i < e.choices.size(); ++i) {
        if (i > 0) choices += ", ";
        choices += debug_quoted(e.choices[i], QuoteForm::bytes_coded_nul);
      }
      return fmt::format("值 {} 不在允许集合 {}", debug_quoted(e.value, QuoteForm::bytes_coded_nul), choices + "]");
    }
  };
  return std::visit(Visitor{}, error.error);
}

Result<TomlValue> parse_config_value(std::string_view key, std::string_view text) {
  const ConfigKeySpec* spec = find_config_key(key);
  if (spec == nullptr) return fail("未登记的配置键");
  const std::string_view trimmed = trim_ascii(text);
  switch (spec->kind) {
    case K::bool_: {
      const std::string lower = ascii_lower(trimmed);
      if (lower == "1" || lower == "on" || lower == "yes" || lower == "true") {
        return TomlValue(std::make_unique<toml::value<bool>>(true));
      }
      if (lower == "0" || lower == "no" || lower == "off" || lower == "false") {
        return TomlValue(std::make_unique<toml::value<bool>>(false));
      }
      return fail("'{}' 不是布尔值（true/false）", text);
    }
    case K::int_: {
      std::string_view digits = trimmed;
      bool negative = false;
      if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
      }
      if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return fail("'{}' 不是整数", text);
      }
      // Parsed with its sign so that the most negative value fits.
      const std::string signed_text = (negative ? "-" : "") + std::string(digits);
      int64_t n = 0;
      const auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), n);
      if (ec != std::errc() || end != signed_text.data() + signed_text.size()) return fail("'{}' 不是整数", text);
      return TomlValue(std::make_unique<toml::value<int64_t>>(n));
    }
    case K::float_: {
      const std::string copy(trimmed);
      if (copy.empty()) return fail("'{}' 不是有限数字", text);
      char* end = nullptr;
      const double d = std::strtod(copy.c_str(), &end);
      // strtod also takes hexadecimal floats and "inf"/"nan"; only decimal syntax is meant.
      const bool decimal = std::ranges::all_of(copy, [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
      });
      if (!decimal || end != copy.c_str() + copy.size() || !std::isfinite(d)) {
        return fail("'{}' 不是有限数字", text);
      }
      return TomlValue(std::make_unique<toml::value<double>>(d));
    }
    case K::string:
    case K::enum_: return TomlValue(std::make_unique<toml::value<std::string>>(std::string(text)));
    case K::string_list: {
      auto out = std::make_unique<toml::array>();
      std::size_t start = 0;
      while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece =
            trim_ascii(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        if (!piece.empty()) out->push_back(std::string(piece));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      return TomlValue(std::move(out));
    }
    case K::map:
    case K::array: {
      nlohmann::json json;
      try {
        json = nlohmann::json::parse(text);
      } catch (const nlohmann::json::exception& e) {
        return fail("复杂值需为 JSON: {}", e.what());
      }
      auto converted = json_to_toml_node(json, {.big_integers_as_float = false, .null_error = "null has no TOML form"});
      if (!converted) return fail("无法转为配置值: {}", converted.error().message);
      // Valid JSON of another kind ("3", "[1]" for a map) is not a value of this key.
      if (auto kind = check_config_value(key, **converted); !kind) {
        return fail("{}", fmt_config_value_error(kind.error()));
      }
      return TomlValue(std::move(*converted));
    }
  }
  return fail("未登记的配置键");
}

std::expected<void, ConfigValueError> check_config_value(std::string_view key, const toml::node& value) {
  const ConfigKeySpec* spec = find_config_key(key);
  if (spec == nullptr) return std::unexpected(ConfigValueError{ConfigValueError::UnregisteredKey{}});
  switch (spec->kind) {
    case K::bool_:
      if (!value.is_boolean()) return std::unexpected(mismatch("bool", value));
      break;
    case K::int_:
      if (!value.is_integer()) return std::unexpected(mismatch("int", value));
      break;
    case K::float_:
      if (!value.is_number()) return std::unexpected(mismatch("float", value));
      break;
    case K::string:
      if (!value.is_string()) return std::unexpected(mismatch("string", value));
      break;
    case K::enum_: {
      const auto* text = value.as_string();
      if (text == nullptr) return std::unexpected(mismatch("string", value));
      if (std::ranges::find(spec->choices, std::string_view(text->get())) == spec->choices.end()) {
        return std::unexpected(ConfigValueError{ConfigValueError::NotAllowed{
            text->get(), std::vector<std::string>(spec->choices.begin(), spec->choices.end())}});
      }
      break;
    }
    case K::string_list: {
      const auto* array = value.as_array();
      if (array == nullptr) return std::unexpected(mismatch("string[]", value));
      if (!std::ranges::all_of(*array, [](const toml::node& n) { return n.is_string(); })) {
        return std::unexpected(ConfigValueError{ConfigValueError::TypeMismatch{"string[]", "array"}});
      }
      break;
    }
    case K::map:
      if (!value.is_table()) return std::unexpected(mismatch("table", value));
      break;
    case K::array:
      if (!value.is_array()) return std::unexpected(mismatch("array", value));
      break;
  }
  return {};
}

void flatten_toml_table(std::string_view prefix, const toml::node& value,
                        std::vector<std::pair<std::string, TomlValue>>& out) {
  const toml::table* table = value.as_table();
  if (table == nullptr || table->empty()) {
    out.emplace_back(std::string(prefix), TomlValue::copy_of(value));
    return;
  }
  // toml++ keeps table entries in ascending key order.
  for (const auto& [key, child] : *table) {
    const std::string child_key = prefix.empty() ? std::string(key.str()) : fmt::format("{}.{}", prefix, key.str());
    flatten_toml_table(child_key, child, out);
  }
}

}  // namespace kavelune::config
