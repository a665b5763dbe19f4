// The focused program's rule edited from the menu: first-show mode, auto-pairing and the
// initial input and punctuation modes. Every change goes through the one safe update of the
// user compat.toml (read, change one rule, write through a temporary file; an unreadable file
// is left alone), then the rules are loaded again and the running state follows at once.
#include "kavelune/base/log.h"
#include "kavelune/config/app_compat.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/host/app_rule.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/menu/menu_feature.h"

namespace kavelune::coordinator::menu {

namespace {


// The focused process and the user folder, or none after the action's warning.
std::optional<std::pair<std::string, std::filesystem::path>> rule_target(MenuFeature& f, Coordinator& core,
                                                                         std::string_view action) {
  std::string name = f.focused_process_name();
  if (name.empty()) {
    log::warn(kLogTarget, "{}: 当前焦点进程未知，忽略本次设置", action);
    return std::nullopt;
  }
  const auto& user = CoreAccess::parts(core).user_data_dir;
  if (!user) {
    log::warn(kLogTarget, "{}: 无用户配置目录，无法持久化", action);
    return std::nullopt;
  }
  return std::pair{std::move(name), *user};
}

void write_failed(Coordinator& core, std::string_view action, const Error& error) {
  log::error(kLogTarget, "{}: 写用户 compat.toml 失败: {}", action, error.message);
  CoreAccess::ui(core).show_toast(Toast{"应用独立配置未能保存", 2500, ToastKind::error, ToastPosition::bottom_center});
}

void reload_rules(Coordinator& core) {
  const auto& parts = CoreAccess::parts(core);
  config::AppCompat rules = config::AppCompat::load(parts.system_data_dir, parts.user_data_dir);
  {
    host::HostState& h = CoreAccess::host(core);
    std::lock_guard lock(h.app_rules_mutex);
    h.app_rules = std::move(rules);
  }
  CoreAccess::sync_host_render_whitelist(core);
  // A rule may allow or forbid English pairing in its application.
  core.push_en_pairs(0);
}

}  // namespace

void MenuFeature::set_first_show_mode(uint8_t payload) {
  const uint8_t mode = payload <= 2 ? payload : 0;
  const auto target = rule_target(*this, core_, "set_first_show_mode");
  if (!target) return;
  const auto& [name, dir] = *target;
  if (auto done = config::set_user_compat_first_show_mode(dir, name, static_cast<config::FirstShowMode>(mode)); !done) {
    write_failed(core_, "set_first_show_mode", done.error());
    return;
  }
  reload_rules(core_);
  {
    host::HostState& h = CoreAccess::host(core_);
    std::lock_guard lock(h.rule_mutex);
    h.rule.first_show_mode = mode;
  }
  log::info(kLogTarget, "候选窗首显策略 for process={}: {}", name, host::first_show_mode_name(mode));
  core_.refresh_mode_indicator();
}

void MenuFeature::set_auto_pair_rule(uint8_t payload) {
  // Payload 0 follows the global switch, 1 turns pairing on, 2 off.
  const uint8_t value = payload == 1 ? 1 : payload == 2 ? 0 : host::kFollowGlobal;
  const auto target = rule_target(*this, core_, "set_auto_pair_rule");
  if (!target) return;
  const auto& [name, dir] = *target;
  const std::optional<bool> stored = value == host::kFollowGlobal ? std::nullopt : std::optional<bool>(value == 1);
  if (auto done = config::set_user_compat_auto_pair(dir, name, stored); !done) {
    write_failed(core_, "set_auto_pair_rule", done.error());
    return;
  }
  reload_rules(core_);
  {
    host::HostState& h = CoreAccess::host(core_);
    std::lock_guard lock(h.rule_mutex);
    h.rule.auto_pair = value;
  }
  log::info(kLogTarget, "符号自动配对 for process={}: {}", name,
            value == host::kFollowGlobal ? "跟随全局" : value == 1 ? "启用" : "禁用");
  core_.refresh_mode_indicator();
}

void MenuFeature::set_initial_state_rule(bool punct, uint8_t payload) {
  // Payload 0 follows the global setting, 1 English, 2 Chinese.
  const std::optional<config::InitialLanguage> value =
      payload == 1 ? std::optional(config::InitialLanguage::english)
      : payload == 2 ? std::optional(config::InitialLanguage::chinese)
                     : std::nullopt;
  const auto target = rule_target(*this, core_, "set_initial_state_rule");
  if (!target) return;
  const auto& [name, dir] = *target;
  auto done = config::update_user_compat_rule(dir, name, [&](config::AppCompatRule& rule) {
    (punct ? rule.initial_punct : rule.initial_mode) = value;
  });
  if (!done) {
    write_failed(core_, "set_initial_state_rule", done.error());
    return;
  }
  reload_rules(core_);
  uint8_t m = host::kFollowGlobal, p = host::kFollowGlobal;
  {
    host::HostState& h = CoreAccess::host(core_);
    std::lock_guard lock(h.app_rules_mutex);
    const config::AppCompatRule* rule = h.app_rules.find_rule(name);
    m = host::initial_mode_of(rule);
    p = host::initial_punct_of(rule);
  }
  {
    host::HostState& h = CoreAccess::host(core_);
    std::lock_guard lock(h.rule_mutex);
    h.rule.has_initial_state_rule = m != host::kFollowGlobal || p != host::kFollowGlobal;
  }
  CoreAccess::with_input(core_, [&](InputState& s, const ConfigBundle& cfg) {
    if (m != host::kFollowGlobal && (m == 1) != s.chinese_mode) {
      s.chinese_mode = m == 1;
      if (cfg.config.input.punct.follow_mode) s.chinese_punct = m == 1;
    }
    if (p != host::kFollowGlobal) s.chinese_punct = p == 1;
  });
  const uint8_t chosen = punct ? p : m;
  log::info(kLogTarget, "应用独立初始状态 for process={}: {}={}", name, punct ? "initial_punct" : "initial_mode",
            chosen == host::kFollowGlobal ? "(follow-global)" : chosen == 1 ? "chinese" : "english");
  core_.broadcast_status();
  CoreAccess::notify_toolbar(core_);
  core_.refresh_mode_indicator();
}

}  // namespace kavelune::coordinator::menu
