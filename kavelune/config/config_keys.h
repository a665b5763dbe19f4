// kavelune/config/config_keys.h: the `keys` section of the configuration, every key binding as
// text (compiled into key tables where the configuration is applied).
//
// Field names are the TOML keys and fields are declared in the order they are written. A
// default-constructed record is the record's default.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kavelune::config {

// [keys.overflow]: what a number, select or select-character key does when its candidate lies
// beyond the page. The key handling acts on "commit" and "commit_and_input"; anything else
// behaves as "ignore".
struct OverflowConfig {
  std::string number_key = "ignore";
  std::string select_key = "ignore";
  std::string select_char_key = "ignore";
  friend bool operator==(const OverflowConfig&, const OverflowConfig&) = default;
};

std::vector<std::string> default_toggle_mode_keys();  // "lshift", "rshift"
std::vector<std::string> default_page_keys();         // "pageupdown", "minus_equal"
std::vector<std::string> default_highlight_keys();    // "arrows", "tab"

// [keys]
struct KeysConfig {
  std::vector<std::string> toggle_mode_keys = default_toggle_mode_keys();
  bool commit_on_switch = true;
  std::string switch_engine = "ctrl+shift+e";
  std::string toggle_full_width = "shift+space";
  std::string toggle_punct = "ctrl+.";
  std::string toggle_toolbar = "ctrl+shift+\\";
  std::string open_settings = "ctrl+shift+]";
  std::string add_word = "ctrl+equal";
  std::string open_add_word_dialog = "ctrl+shift+equal";
  std::string toggle_s2t = "ctrl+shift+j";
  std::string activate_ime = "ctrl+shift+[";
  // "number" is expanded to the digit keys by the coordinator; the hotkey parser refuses it.
  std::string pin_candidate = "ctrl+number";
  std::string delete_candidate = "ctrl+shift+number";
  std::string take_screenshot = "ctrl+shift+f11";
  std::vector<std::string> global_hotkeys;
  // Scheme id to the hotkey that switches to it. Ordered, so that exports are reproducible.
  std::map<std::string, std::string> schema_hotkeys;
  std::map<std::string, std::string> key_actions;      // lead keys and direct hotkeys
  std::map<std::string, std::string> session_actions;  // candidate-navigation keys
  std::vector<std::string> select_key_groups = {"semicolon_quote"};
  std::vector<std::string> page_keys = default_page_keys();
  std::vector<std::string> highlight_keys = default_highlight_keys();
  std::vector<std::string> select_char_keys;
  OverflowConfig overflow;
  friend bool operator==(const KeysConfig&, const KeysConfig&) = default;
};

}  // namespace kavelune::config
