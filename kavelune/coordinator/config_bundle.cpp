#include "kavelune/coordinator/config_bundle.h"

#include <algorithm>
#include <string_view>

#include "kavelune/base/key_codes.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_migrate.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::coordinator {
namespace {

constexpr std::string_view kTarget = "kavelune::coordinator::config";

bool is_side_modifier_vk(uint32_t vk) { return vk >= vk::kLeftShift && vk <= vk::kRightCtrl; }

std::string lowered_trim(std::string_view text) { return to_lower(trim(text)); }

void add_fixed_hotkeys(const config::Config& config, std::vector<HotkeyEntry>& out) {
  struct Fixed {
    const std::string& text;
    std::string_view action;
    uint32_t markers;
  };
  const config::KeysConfig& keys = config.keys;
  const Fixed fixed[] = {
      {keys.switch_engine, "switch_engine", 0},
      {keys.toggle_full_width, "toggle_full_width", 0},
      {keys.toggle_toolbar, "toggle_toolbar", 0},
      {keys.open_settings, "open_settings", 0},
      {keys.take_screenshot, "take_screenshot", 0},
      {keys.toggle_punct, "toggle_punct", kMarkerBit30},
      {keys.add_word, "add_word", kMarkerBit29 | kMarkerBit30},
      {keys.open_add_word_dialog, "open_add_word_dialog", kMarkerBit29 | kMarkerBit30},
      {keys.toggle_s2t, "toggle_s2t", kMarkerBit30},
      {config.input.temp_pinyin.hotkey, "enter_temp_pinyin", kMarkerBit29 | kMarkerBit30},
  };
  for (const Fixed& f : fixed) {
    if (const auto hotkey = config::parse_hotkey(f.text)) {
      const uint32_t key = pack_hotkey(*hotkey);
      out.push_back({std::string(f.action), key | f.markers, key});
    }
  }
}

// std::map orders its keys by bytes already, a shorter id before a longer one that extends it.
void add_schema_hotkeys(const config::KeysConfig& keys, std::vector<HotkeyEntry>& out) {
  for (const auto& [id, text] : keys.schema_hotkeys) {
    if (id.empty()) continue;
    if (const auto hotkey = config::parse_hotkey(text)) {
      const uint32_t key = pack_hotkey(*hotkey);
      out.push_back({"switch_schema:" + id, key, key});
    }
  }
}

// The rest of `action` after `prefix`, trimmed; none when it does not begin so or nothing follows.
std::optional<std::string_view> verb_argument(std::string_view action, std::string_view prefix) {
  if (!action.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = trim(action.substr(prefix.size()));
  if (rest.empty()) return std::nullopt;
  return rest;
}

void add_key_action_combinations(const config::KeysConfig& keys, std::vector<HotkeyEntry>& down,
                                 std::vector<HotkeyEntry>& up) {
  for (const auto& [key_text, action_text] : keys.key_actions) {
    const std::string_view action = trim(action_text);
    if (key_text.empty() || action.empty()) continue;
    const auto hotkey = config::parse_hotkey(key_text);
    if (!hotkey) {
      log::warn(kTarget, "keys.key_actions: 键 {} 解析失败，忽略", key_text);
      continue;
    }
    const uint32_t key = pack_hotkey(*hotkey);
    if (hotkey->modifiers == 0) {
      if (is_side_modifier_vk(hotkey->vk)) {
        const uint32_t lone = *lone_key_code(hotkey->vk);
        up.push_back({"schema_bound", lone, lone});
      }
      continue;  // plain keys belong to the letter-key actions
    }
    if (verb_argument(action, "toggle_schema:")) {
      down.push_back({std::string(action), key, key});
    } else if (const auto name = verb_argument(action, "special:")) {
      down.push_back({"enter_special:" + std::string(*name), key | kMarkerBit29 | kMarkerBit30, key});
    } else {
      log::warn(kTarget, "keys.key_actions: 组合键不支持动词 {}（键 {}），忽略", action, key_text);
    }
  }
}

void add_candidate_digits(const config::KeysConfig& keys, std::vector<HotkeyEntry>& out) {
  for (const std::string* text : {&keys.pin_candidate, &keys.delete_candidate}) {
    const std::string lowered = lowered_trim(*text);
    uint32_t flags = 0;
    if (lowered == "ctrl+number") {
      flags = kPackedCtrl;
    } else if (lowered == "ctrl+shift+number") {
      flags = kPackedCtrl | kPackedShift;
    } else {
      continue;
    }
    for (uint32_t digit = 0; digit <= 9; ++digit) {
      const uint32_t key = flags | (0x30 + digit);
      out.push_back({"", key | kMarkerBit31, key});
    }
  }
}

void add_key_table_keys(const std::map<std::string, std::string>& actions, std::vector<HotkeyEntry>& down,
                        std::vector<HotkeyEntry>& up) {
  for (const auto& [key_text, action_text] : actions) {
    if (config::parse_key_action(action_text).tag == config::BoundKeyAction::Tag::None) continue;
    const auto trigger = config::parse_trigger_key(key_text);
    if (!trigger) continue;
    if (const auto lone = lone_key_code(trigger->vk)) {
      up.push_back({"session_action", *lone | kMarkerBit31, *lone});
    } else {
      const uint32_t key = (trigger->shift ? kPackedShift : 0) | trigger->vk;
      down.push_back({"", key | kMarkerBit28, key});
    }
  }
}

void add_toggle_mode_keys(const config::KeysConfig& keys, std::vector<HotkeyEntry>& out) {
  for (const std::string& text : keys.toggle_mode_keys) {
    const std::string name = lowered_trim(text);
    uint32_t code = 0;
    if (name == "caps" || name == "capslock") {
      code = kLoneCapsLock;
    } else if (name == "lshift") {
      code = kLoneLeftShift;
    } else if (name == "rshift") {
      code = kLoneRightShift;
    } else if (name == "lctrl" || name == "lcontrol") {
      code = kLoneLeftCtrl;
    } else if (name == "rctrl" || name == "rcontrol") {
      code = kLoneRightCtrl;
    } else {
      continue;
    }
    out.push_back({"toggle_mode", code, code});
  }
}

void check_session_actions(const config::KeysConfig& keys) {
  for (const auto& [key_text, action_text] : keys.session_actions) {
    const std::string action = lowered_trim(action_text);
    if (!action.empty() && action != "none" &&
        config::parse_key_action(action).tag == config::BoundKeyAction::Tag::None) {
      log::warn(kTarget,
                "keys.session_actions[\"{}\"] = \"{}\"：动词无法识别，该绑定被忽略。可选 page_prev / page_next / "
                "highlight_up / highlight_down / none",
                key_text, action_text);
      continue;
    }
    if (!config::parse_trigger_key(key_text)) {
      log::warn(kTarget,
                "keys.session_actions[\"{}\"]：键名无法识别，该绑定被忽略。可选 tab / shift+tab / capslock / pageup / "
                "pagedown / up / down / left / right / home / end，以及符号键 minus / equal / lbracket / rbracket / "
                "comma / period / semicolon / quote / slash / backtick / backslash",
                key_text);
    }
  }
}

std::vector<KeyBinding> build_key_table(const std::map<std::string, std::string>& actions) {
  std::vector<KeyBinding> table;
  for (const auto& [key_text, action_text] : actions) {
    const config::BoundKeyAction action = config::parse_key_action(action_text);
    if (action.tag == config::BoundKeyAction::Tag::None) continue;
    const auto trigger = config::parse_trigger_key(key_text);
    if (!trigger) continue;
    table.push_back({trigger->vk, static_cast<uint8_t>(action.tag), action.arg, static_cast<uint8_t>(trigger->shift),
                     static_cast<uint8_t>(trigger->punct)});
  }
  return table;
}

std::set<uint32_t> compile_jump_out_keys(const std::vector<std::string>& names, bool& right_symbol) {
  std::set<uint32_t> keys;
  right_symbol = false;
  for (const std::string& text : names) {
    const std::string name = lowered_trim(text);
    if (name == "return" || name == "enter") {
      keys.insert(13);
    } else if (name == "escape" || name == "esc") {
      keys.insert(27);
    } else if (name == "space") {
      keys.insert(32);
    } else if (name == "tab") {
      keys.insert(9);
    } else if (name == "right_symbol") {
      right_symbol = true;
    }
  }
  return keys;
}

void append_once(std::vector<uint32_t>& list, char32_t c) {
  if (std::ranges::find(list, c) == list.end()) list.push_back(c);
}

std::vector<uint32_t> compile_custom_en_punct(const config::Config& config) {
  std::vector<uint32_t> mapped;
  if (config.input.punct.custom_enabled) {
    for (const auto& [key, outputs] : config.input.punct.custom_mappings) {
      if (outputs.size() <= 3 || outputs[3].empty()) continue;
      if (key.size() == 2 && (key[1] == '1' || key[1] == '2') && (key[0] == '"' || key[0] == '\'')) {
        append_once(mapped, static_cast<char32_t>(key[0]));
        continue;
      }
      const std::u32string chars = decode_utf8(key);
      if (chars.size() == 1) append_once(mapped, chars[0]);
    }
  }
  std::vector<uint32_t> english;
  if (config.input.symbol.english_mode) {
    for (char32_t c : decode_utf8(config.input.symbol.english_chars)) {
      if (!is_unicode_space(c)) append_once(english, c);
    }
  }
  std::vector<uint32_t> all = std::move(mapped);
  all.insert(all.end(), english.begin(), english.end());
  std::ranges::sort(all);
  all.erase(std::ranges::unique(all).begin(), all.end());
  return all;
}

}  // namespace

std::optional<uint32_t> lone_key_code(uint32_t vk) {
  switch (vk) {
    case vk::kCapsLock: return kLoneCapsLock;
    case vk::kLeftShift: return kLoneLeftShift;
    case vk::kRightShift: return kLoneRightShift;
    case vk::kLeftCtrl: return kLoneLeftCtrl;
    case vk::kRightCtrl: return kLoneRightCtrl;
    default: return std::nullopt;
  }
}

bool ConfigBundle::is_jump_out_key(uint32_t vk) const { return jump_out_keys.contains(vk); }

bool ConfigBundle::has_custom_en_punct(char32_t c) const { return std::ranges::binary_search(custom_en_punct, static_cast<uint32_t>(c)); }

std::vector<CharPair> collect_char_pairs(const std::vector<std::string>& texts) {
  std::vector<CharPair> pairs;
  for (const std::string& text : texts) {
    const std::u32string chars = decode_utf8(text);
    if (chars.size() == 2) pairs.emplace_back(chars[0], chars[1]);
  }
  return pairs;
}

namespace {

// A mode's own template, where it has one, stands in for the candidate window's.
void parse_comment_templates(const config::Config& config, ConfigBundle& bundle) {
  const auto& cand = config.ui.candidate;
  const auto parse = [&](const std::optional<std::string>& horizontal, const std::optional<std::string>& vertical) {
    return std::array<TemplateSegments, 2>{parse_comment_template(horizontal.value_or(cand.comment_template_horizontal)),
                                           parse_comment_template(vertical.value_or(cand.comment_template_vertical))};
  };
  const auto& in = config.input;
  bundle.comment_templates = {parse(std::nullopt, std::nullopt),
                              parse(in.temp_pinyin.comment_template_horizontal, in.temp_pinyin.comment_template_vertical),
                              parse(in.temp_english.comment_template_horizontal, in.temp_english.comment_template_vertical),
                              parse(in.url.comment_template_horizontal, in.url.comment_template_vertical)};
  for (const config::MixModeConfig& mix : config.schema.mix_modes) {
    bundle.mix_comment_templates.push_back(parse(mix.comment_template_horizontal, mix.comment_template_vertical));
  }
}

}  // namespace

ConfigBundle compile_config_bundle(config::Config config, const std::set<uint32_t>& schema_bound) {
  config::migrate_config(config);
  ConfigBundle bundle;
  const config::KeysConfig& keys = config.keys;

  add_fixed_hotkeys(config, bundle.key_down_hotkeys);
  add_schema_hotkeys(keys, bundle.key_down_hotkeys);
  add_key_action_combinations(keys, bundle.key_down_hotkeys, bundle.key_up_hotkeys);
  add_candidate_digits(keys, bundle.key_down_hotkeys);
  const std::map<std::string, std::string> actions = config::build_key_action_map(keys);
  add_key_table_keys(actions, bundle.key_down_hotkeys, bundle.key_up_hotkeys);
  add_toggle_mode_keys(keys, bundle.key_up_hotkeys);
  parse_comment_templates(config, bundle);
  log::debug(kTarget, "Compiled hotkeys: {} key_down, {} key_up", bundle.key_down_hotkeys.size(),
             bundle.key_up_hotkeys.size());

  for (uint32_t vk : schema_bound) {
    if (!is_side_modifier_vk(vk)) continue;
    const uint32_t lone = *lone_key_code(vk);
    bundle.key_up_hotkeys.push_back({"schema_bound", lone, lone});
  }

  check_session_actions(keys);
  bundle.key_table = build_key_table(actions);
  bundle.chinese_pairs = collect_char_pairs(config.input.auto_pair.chinese_pairs);
  bundle.english_pairs = collect_char_pairs(config.input.auto_pair.english_pairs);
  bundle.jump_out_keys = compile_jump_out_keys(config.input.auto_pair.jump_out_keys, bundle.jump_out_right_symbol);
  bundle.custom_en_punct = compile_custom_en_punct(config);
  bundle.config = std::move(config);
  return bundle;
}

std::set<uint32_t> collect_schema_bound_modifiers(engine::EngineManager& engines) {
  std::set<std::string> key_texts;
  for (const std::string& id : engines.available_schemas()) {
    for (const auto& [key, action] : engines.key_actions(id)) key_texts.insert(key);
  }
  std::set<uint32_t> codes;
  for (const std::string& text : key_texts) {
    if (const auto vk = config::parse_side_modifier(text)) codes.insert(*vk);
  }
  return codes;
}

std::shared_ptr<const ConfigBundle> build_config_bundle(config::Config config, engine::EngineManager& engines) {
  const std::set<uint32_t> bound = collect_schema_bound_modifiers(engines);
  return std::make_shared<const ConfigBundle>(compile_config_bundle(std::move(config), bound));
}

}  // namespace kavelune::coordinator
