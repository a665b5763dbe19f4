// kavelune/coordinator/host/app_rule.h: the per-application rule as the core applies it to the
// focused process, and the modes a process starts in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/config/app_compat.h"

namespace kavelune::coordinator::host {

// Byte values of the rule fields that may follow the global setting.
inline constexpr uint8_t kFollowGlobal = 2;
inline constexpr uint8_t kFirstShowWait = 0, kFirstShowFast = 1, kFirstShowInstant = 2;

// The rule applied to the focused process. A process without a rule gets these initial values.
struct AppRuleState {
  uint32_t pid = 0;  // the process whose rule was applied last; 0 none
  int32_t caret_offset_x = 0;
  int32_t caret_offset_y = 0;
  uint8_t first_show_mode = kFirstShowFast;
  uint8_t auto_pair = kFollowGlobal;     // 0 off, 1 on
  uint8_t smart_method = kFollowGlobal;  // 0 delete_replace, 1 hold_composition
  bool caret_use_top = false;
  bool has_initial_state_rule = false;  // the rule sets an initial mode or punctuation
  friend bool operator==(const AppRuleState&, const AppRuleState&) = default;
};

// The state for `pid` under `rule` (null: no rule matched).
AppRuleState rule_state_of(uint32_t pid, const config::AppCompatRule* rule);

// The rule's initial Chinese mode and punctuation as bytes: 0 English, 1 Chinese, 2 none.
uint8_t initial_mode_of(const config::AppCompatRule* rule);
uint8_t initial_punct_of(const config::AppCompatRule* rule);

// Names as the log lines print them.
std::string_view first_show_mode_name(uint8_t mode);
std::string_view language_name(uint8_t value);
std::string_view auto_pair_name(uint8_t value);
std::string_view smart_method_name(uint8_t value);

bool equals_ascii_ci(std::string_view a, std::string_view b);

// What decides the Chinese mode a newly focused process starts in.
struct InitialModeFacts {
  uint8_t rule_mode = kFollowGlobal;   // the rule's initial mode
  std::optional<bool> remembered;      // the mode remembered for the process (scope "app" only)
  bool remember_last_state = false;
  bool persisted_chinese = true;       // the last persisted mode
  bool default_chinese = true;         // `input.default.chinese_mode`
};
bool initial_chinese_mode(const InitialModeFacts& facts);

}  // namespace kavelune::coordinator::host
