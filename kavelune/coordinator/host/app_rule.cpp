/*
 * Turns an optional per-application rule into plain byte values and settles which source decides
 * the initial mode. An option that is not set becomes kFollowGlobal, which callers test for before
 * they override anything. Nothing here takes a lock or keeps state, so a caller passing a rule
 * from a shared table must hold that table's lock during the call.
 */
#include "kavelune/coordinator/host/app_rule.h"

namespace kavelune::coordinator::host {

AppRuleState rule_state_of(uint32_t pid, const config::AppCompatRule* rule) {
  AppRuleState st;
  st.pid = pid;
  // The defaults stay but the pid is filled in, so apply_compat_rule can tell that this process
  // has been handled.
  if (!rule) return st;
  st.caret_offset_x = rule->caret_offset_x;
  st.caret_offset_y = rule->caret_offset_y;
  st.first_show_mode = static_cast<uint8_t>(rule->first_show_mode);
  st.auto_pair = rule->auto_pair ? static_cast<uint8_t>(*rule->auto_pair) : kFollowGlobal;
  st.smart_method = rule->smart_method ? static_cast<uint8_t>(*rule->smart_method) : kFollowGlobal;
  st.caret_use_top = rule->caret_use_top;
  st.has_initial_state_rule = rule->initial_mode.has_value() || rule->initial_punct.has_value();
  return st;
}

uint8_t initial_mode_of(const config::AppCompatRule* rule) {
  return rule && rule->initial_mode ? static_cast<uint8_t>(*rule->initial_mode) : kFollowGlobal;
}

uint8_t initial_punct_of(const config::AppCompatRule* rule) {
  return rule && rule->initial_punct ? static_cast<uint8_t>(*rule->initial_punct) : kFollowGlobal;
}

std::string_view first_show_mode_name(uint8_t mode) {
  switch (mode) {
    case kFirstShowWait: return "wait";
    case kFirstShowFast: return "fast";
    default: return "instant";
  }
}

std::string_view language_name(uint8_t value) {
  if (value == 0) return "english";
  if (value == 1) return "chinese";
  return "(follow-global)";
}

std::string_view auto_pair_name(uint8_t value) {
  if (value == 0) return "off";
  if (value == 1) return "on";
  return "(follow-global)";
}

std::string_view smart_method_name(uint8_t value) {
  if (value == 0) return "delete_replace";
  if (value == 1) return "hold_composition";
  return "(follow-global)";
}

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only A to Z are folded; the bytes of non-ASCII characters must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The rule comes first, then the remembered mode, then the persisted or default one. A rule_mode
// of 0 gives English even if Chinese was remembered.
bool initial_chinese_mode(const InitialModeFacts& f) {
  if (f.rule_mode == 0 || f.rule_mode == 1) return f.rule_mode == 1;
  if (f.remembered) return *f.remembered;
  return f.remember_last_state ? f.persisted_chinese : f.default_chinese;
}

}  // namespace kavelune::coordinator::host
