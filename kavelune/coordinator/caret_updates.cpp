// Caret reports of the clients: the caret kept in the input state with the application's
// adjustments, the composition's locked start point, and when the candidate window first
// shows on an authoritative position or moves again.
#include <cstdlib>

#include "kavelune/base/log.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/host/caret.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/log_target.h"

namespace kavelune::coordinator {

using host::caret_source_name;
using host::CaretRecord;

namespace {

int64_t distance(int32_t a, int32_t b) { return std::llabs(static_cast<int64_t>(a) - static_cast<int64_t>(b)); }

}  // namespace

CaretRecord Coordinator::adjust_caret_for_app(const CaretRecord& record) {
  host::AppRuleState rule;
  {
    std::lock_guard lock(host_->rule_mutex);
    rule = host_->rule;
  }
  return host::adjust_caret_for_app(record, rule, [desktop = host_->desktop](int32_t x, int32_t y) {
    return desktop->monitor_dpi_at(x, y);
  });
}

void Coordinator::update_caret(const CaretRecord& record, std::string_view reason) {
  log::debug(kLogTarget, "{} (no-show): x={} y={} h={} src={}", reason, record.x, record.y, record.height,
             caret_source_name(record.source));
  if (record.height == 0) return;
  const CaretRecord c = adjust_caret_for_app(record);
  KeyTurn section = off_road();
  lock_input(section);
  input_.caret = {c.x, c.y, c.height, c.source};
}

void Coordinator::handle_focus_gained_caret(const bridge::CaretReport& caret) {
  update_caret(host::record_of(caret), "handle_focus_gained_caret");
}

void Coordinator::handle_caret_update(const bridge::CaretReport& caret) { caret_update(host::record_of(caret)); }

void Coordinator::caret_update(const CaretRecord& record) {
  log::debug(kLogTarget, "handle_caret_update: x={} y={} h={} compStart=({},{}) src={}", record.x, record.y,
             record.height, record.comp_x, record.comp_y, caret_source_name(record.source));
  if (record.height == 0) return;
  const CaretRecord c = adjust_caret_for_app(record);
  KeyTurn section = off_road();
  lock_input(section);
  InputState& s = input_;
  const int32_t previous_x = s.caret.x, previous_y = s.caret.y;
  s.caret = {c.x, c.y, c.height, c.source};

  // The sentinel and off-screen values are the client's: the rule's shift must not turn them
  // into a position.
  if (host::is_unusable_caret(record.x, record.y) || host::is_unusable_caret(c.x, c.y)) {
    log::debug(kLogTarget, "caret_update → 丢弃: 坐标无效（(0,0) 哨兵或越界）");
    return;
  }
  if (host::is_tsf_source(c.source) && host_->focus_tip_pending.exchange(false)) {
    log::debug(kLogTarget, "focus_tip → 补显示: 等到权威坐标 ({},{}) src={}", c.x, c.y, caret_source_name(c.source));
    end_section(section);
    show_focus_mode_tip();
    lock_input(section);
  }
  if (s.composition.empty() && s.candidates.empty()) {
    log::debug(kLogTarget, "caret_update → 仅更新缓存: 无组合（无候选且缓冲空），不做显示决策");
    return;
  }
  {
    std::lock_guard start(host_->authoritative_mutex);
    host::ScreenCaret& a = host_->authoritative;
    if (!a.ready && !(c.comp_x == 0 && c.comp_y == 0)) {
      if (!host::start_point_trusted(c)) {
        log::debug(kLogTarget, "组合起点丢弃: ({},{}) 距 caret dx={} dy={} ≥500px（疑 logical/physical 坐标系不一致，caret 源={}）",
                   c.comp_x, c.comp_y, distance(c.comp_x, c.x), distance(c.comp_y, c.y), caret_source_name(c.source));
      } else {
        a = {c.comp_x, c.comp_y, true};
        if (c.source < 4) {
          log::debug(kLogTarget, "组合起点锁定: ({},{})（本组合内不再更新；coords_ready 逃生口据此成立）", c.comp_x,
                     c.comp_y);
        } else {
          log::debug(kLogTarget, "组合起点锁定: ({},{})（跳过距离校验：caret 源={} 非 TSF，与组合起点不同源）", c.comp_x,
                     c.comp_y, caret_source_name(c.source));
        }
      }
    }
  }
  {
    std::lock_guard last(host_->last_authoritative_mutex);
    host_->last_authoritative = {c.x, c.y, true};
  }
  host_->caret_verified.store(true);

  bool was_pending = false;
  {
    std::lock_guard pending(host_->pending_mutex);
    was_pending = host_->first_show_pending;
    host_->first_show_pending = false;
  }
  if (was_pending) {
    log::debug(kLogTarget, "caret_update → 首显: 消费 pending_first_show，本帧作权威坐标");
  } else {
    bool shown = false;
    {
      std::lock_guard first(host_->shown_mutex);
      shown = host_->first_shown;
    }
    if (!shown) {
      log::debug(kLogTarget, "caret_update → 无动作: 未等待首显且候选窗未显示，本帧仅落缓存");
      return;
    }
    const int64_t dx = distance(c.x, previous_x), dy = distance(c.y, previous_y);
    const bool relaxed = host_->first_show_relaxed.exchange(false);
    const int32_t tolerance =
        host::settle_tolerance(relaxed, section.cfg().config.ui.candidate.first_show_settle_ratio, c.height);
    if (dx <= tolerance && dy <= tolerance) {
      log::debug(kLogTarget, "caret_update → 忽略: 微移 dx={} dy={}（≤{}px，不 reshow）", dx, dy, tolerance);
      return;
    }
    log::debug(kLogTarget, "caret_update → reshow: dx={} dy={}", dx, dy);
  }
  host_->first_show_force.store(true);
  notify_ui_update(s);
  end_section(section);
}

void Coordinator::caret_pending() {
  {
    std::lock_guard lock(host_->pending_mutex);
    if (!host_->first_show_pending) return;
  }
  uint8_t mode = 0;
  {
    std::lock_guard lock(host_->rule_mutex);
    mode = host_->rule.first_show_mode;
  }
  if (mode == host::kFirstShowFast) {
    log::debug(kLogTarget, "caret_pending → 忽略延长: fast 档兜底时长在 arm 时已按坐标可信度定");
    return;
  }
  arm_first_show_timer(600);
}

void Coordinator::caret_probe(const bridge::CaretReport& caret) {
  const CaretRecord probe = host::record_of(caret);
  uint8_t mode = 0;
  {
    std::lock_guard lock(host_->rule_mutex);
    mode = host_->rule.first_show_mode;
  }
  if (mode != host::kFirstShowFast) {
    log::debug(kLogTarget, "caret_probe → 忽略: 当前档位={} 非 fast", host::first_show_mode_name(mode));
    return;
  }
  {
    std::lock_guard lock(host_->pending_mutex);
    if (!host_->first_show_pending) {
      log::debug(kLogTarget, "caret_probe → 忽略: 未在等待首显（已首显过 / 未 arm）");
      return;
    }
  }
  if (probe.height < 1) {
    log::debug(kLogTarget, "caret_probe → 丢弃: 退化 rect（h<=0）");
    return;
  }
  if (!host_->caret_verified.load()) {
    log::debug(kLogTarget, "caret_probe → 继续等待: 坐标缓存未经当前插入点验证，本轮判据无基准可比（x={} y={}）",
               probe.x, probe.y);
    return;
  }
  const uint64_t window = config_snapshot()->config.ui.candidate.fast_typing_window_ms;
  std::optional<uint64_t> interval;
  {
    std::lock_guard lock(last_key_interval_mutex_);
    interval = last_key_interval_ms_;
  }
  if (window != 0 && interval && *interval <= window) {
    log::debug(kLogTarget, "caret_probe → 提前首显(按键间隔 {}ms≤{}ms): x={} y={}", *interval, window, probe.x, probe.y);
  } else {
    host::ScreenCaret base;
    {
      std::lock_guard lock(host_->last_authoritative_mutex);
      base = host_->last_authoritative;
    }
    if (base.ready && base.x == probe.x && base.y == probe.y) {
      log::debug(kLogTarget, "caret_probe → 继续等待: 坐标仍等于上一轮权威 ({},{})，宿主尚未 reflow", base.x, base.y);
      return;
    }
    log::debug(kLogTarget, "caret_probe → 提前首显: x={} y={} h={}（基准 ({},{}) has_base={}）", probe.x, probe.y,
               probe.height, base.x, base.y, base.ready);
  }
  host_->first_show_relaxed.store(true);
  caret_update(probe);
}

void Coordinator::selection_changed(uint16_t) {
  std::optional<std::chrono::steady_clock::time_point> at;
  {
    std::lock_guard lock(last_commit_mutex_);
    at = last_self_commit_time_;
  }
  if (at) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *at).count();
    if (elapsed < 200) {
      log::debug(kLogTarget, "selection_changed: since_self_commit={} → 自提交回声，忽略", elapsed);
      return;
    }
    log::debug(kLogTarget, "selection_changed: since_self_commit={} → 用户移动光标", elapsed);
  } else {
    log::debug(kLogTarget, "selection_changed: since_self_commit={} → 用户移动光标", "none");
  }
  host_->caret_verified.store(false);
  seams_.learning->auto_phrase_terminate("selection_changed");
}

}  // namespace kavelune::coordinator
