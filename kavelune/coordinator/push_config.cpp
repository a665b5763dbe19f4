#include "kavelune/coordinator/push_config.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kavelune/base/log.h"
#include "kavelune/bridge/host_render.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/log_target.h"

namespace kavelune::coordinator {

namespace {

constexpr size_t kMaxPushedItems = 255;

void put_u16_le(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

bool fits_one_unit(char32_t c) { return c <= 0xFFFF; }

uint32_t pid_of_push_token(uint64_t token) { return static_cast<uint32_t>(token >> 32); }

}  // namespace

std::string en_pairs_value(const ConfigBundle& cfg, bool allowed_here) {
  std::string out;
  out.push_back(cfg.config.input.auto_pair.english && allowed_here ? 1 : 0);
  out.push_back(0);
  size_t n = 0;
  for (const auto& [open, close] : cfg.english_pairs) {
    if (n == kMaxPushedItems) break;
    if (!fits_one_unit(open) || !fits_one_unit(close)) continue;
    put_u16_le(out, open);
    put_u16_le(out, close);
    ++n;
  }
  out[1] = static_cast<char>(n);
  return out;
}

std::string jump_out_keys_value(const ConfigBundle& cfg) {
  std::string out;
  out.push_back(cfg.jump_out_right_symbol ? 1 : 0);
  out.push_back(static_cast<char>(cfg.jump_out_keys.size()));
  for (uint32_t vk : cfg.jump_out_keys) put_u16_le(out, vk);  // a std::set: ascending
  return out;
}

std::string custom_en_punct_value(const ConfigBundle& cfg) {
  std::string out(1, '\0');
  size_t n = 0;
  for (uint32_t c : cfg.custom_en_punct) {  // ascending
    if (n == kMaxPushedItems || !fits_one_unit(c)) break;
    put_u16_le(out, c);
    ++n;
  }
  out[0] = static_cast<char>(n);
  return out;
}

std::string pair_state_ttl_value(const ConfigBundle& cfg) {
  std::string out;
  put_u16_le(out, std::min<uint32_t>(cfg.config.input.auto_pair.state_ttl_secs, 0xFFFF));
  return out;
}

std::string switch_item_value(bool on) { return std::string(1, on ? '\x01' : '\x00'); }

// Under the push registry's lock when it goes to every client: the name cache's lock and the
// rule lock are each taken and released in turn, never together.
bool Coordinator::english_pairs_allowed(uint64_t token) {
  const uint32_t pid = pid_of_push_token(token);
  if (pid == 0) return true;
  std::string name = cached_process_name(token);
  if (name.empty()) name = process_name_of_pid(pid);
  if (name.empty()) return true;
  std::lock_guard lock(host_->app_rules_mutex);
  const config::AppCompatRule* rule = host_->app_rules.find_rule(name);
  return !rule || rule->auto_pair.value_or(true);
}

void Coordinator::push_config_item(uint64_t token, std::string_view name, std::string_view value) {
  if (!parts_.push) return;
  const bridge::Bytes message = bridge::encode_config_item(name, value);
  if (token == 0) {
    parts_.push->broadcast(message);
  } else {
    (void)parts_.push->send_to(token, message);
  }
}

void Coordinator::push_en_pairs(uint64_t token) {
  if (!parts_.push) return;
  const auto cfg = config_snapshot();
  if (token != 0) {
    (void)parts_.push->send_to(token, bridge::encode_config_item("en_pairs", en_pairs_value(*cfg, english_pairs_allowed(token))));
    return;
  }
  parts_.push->send_each([&](uint64_t client) {
    return bridge::encode_config_item("en_pairs", en_pairs_value(*cfg, english_pairs_allowed(client)));
  });
}

void Coordinator::push_jump_out_keys(uint64_t token) {
  push_config_item(token, "jump_out_keys", jump_out_keys_value(*config_snapshot()));
}

void Coordinator::push_custom_en_punct(uint64_t token) {
  push_config_item(token, "custom_en_punct", custom_en_punct_value(*config_snapshot()));
}

void Coordinator::push_pair_state_ttl(uint64_t token) {
  push_config_item(token, "pair_state_ttl", pair_state_ttl_value(*config_snapshot()));
}

void Coordinator::push_config_items(uint64_t token) {
  push_en_pairs(token);
  push_jump_out_keys(token);
  push_config_item(token, "password_suppress", switch_item_value(password_suppress_.load()));
  push_custom_en_punct(token);
  push_pair_state_ttl(token);
  push_config_item(token, "diag_snapshot", switch_item_value(seams_.menu->diag_snapshot_on()));
}

void Coordinator::on_push_client_registered(uint64_t token) {
  const uint32_t pid = pid_of_push_token(token);
  if (pid == 0) return;
  push_config_items(token);
  if (!parts_.host_render || !parts_.host_render->is_process_whitelisted(pid)) return;
  log::info(kLogTarget, "push 客户端注册补推 activation（host-render 白名单宿主）pid={}", pid);
  push_activation_status(token);
}

void Coordinator::push_activation_status(uint64_t token) {
  const StatusUpdateData status = build_status_update();
  if (const auto sync = system_sync(*this); sync->render_langbar_icons) {
    (void)sync->render_langbar_icons(*this, status);
  }
  log::debug(kLogTarget, "push_activation_status: chinese={} key_down={} key_up={}", status.chinese_mode,
             status.key_down_hotkeys, status.key_up_hotkeys);
  if (!parts_.push) return;
  const uint32_t pid = pid_of_push_token(token);
  const bool host_render = pid != 0 && parts_.host_render && parts_.host_render->is_process_whitelisted(pid);
  const bridge::Bytes message = bridge::encode_status(bridge::reply::kActivationStatus, status, host_render);
  if (token == 0) {
    parts_.push->broadcast(message);
  } else if (!parts_.push->send_to(token, message)) {
    log::debug(kLogTarget, "activation push: 事件源 token 无 push 连接，丢弃（防污染不广播）");
  }
}

}  // namespace kavelune::coordinator
