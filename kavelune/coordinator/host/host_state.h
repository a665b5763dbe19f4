// kavelune/coordinator/host/host_state.h: what the core keeps about the applications it serves:
// the rule of the focused process, the caret and the first-show gate, the focus records and the
// saves clients trigger. Each field has its own small lock (or is a single atomic byte); none
// is held while another coordinator lock is taken, except where the caller holds `input`.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kavelune/bridge/handler.h"
#include "kavelune/config/app_compat.h"
#include "kavelune/coordinator/host/app_rule.h"
#include "kavelune/coordinator/host/coalesced_saves.h"
#include "kavelune/coordinator/host/first_show_timer.h"
#include "kavelune/platform/foreground.h"

namespace kavelune::coordinator::host {

// The last focus record of a client.
struct FocusWindow {
  std::string process;
  uint64_t scope = 0;
  uint32_t pid = 0;
  bool disabled = false;
  uint8_t field_kind = 0;  // 1 disabled, 3 scope bit 63, 2 scope bit 31, else 0
};

// The last host diagnostic record, kept unchanged for the diagnostics view.
struct WindowProcesses {
  bridge::HostDiagRecord record;
  std::string name_a, name_b;
  std::string caret_path;
  bool valid = false;
};

struct ScreenCaret {
  int32_t x = 0, y = 0;
  bool ready = false;  // `valid` for the last authoritative caret
};

struct HostState {
  HostState(std::shared_ptr<platform::ForegroundQueries> desktop_, std::function<std::string(uint32_t)> names_,
            bool threaded)
      : desktop(std::move(desktop_)),
        process_names(std::move(names_)),
        timer(threaded),
        saves(std::chrono::milliseconds(500), threaded) {}

  std::shared_ptr<platform::ForegroundQueries> desktop;
  std::function<std::string(uint32_t)> process_names;

  std::mutex rule_mutex;
  AppRuleState rule;
  std::mutex pid_names_mutex;
  std::unordered_map<uint32_t, std::string> pid_names;
  std::mutex app_rules_mutex;
  config::AppCompat app_rules;
  std::mutex app_state_mutex;
  std::unordered_map<std::string, bool> app_state;  // image name -> remembered Chinese mode

  std::mutex focus_tip_mutex;
  uint64_t focus_tip_token = 0;
  std::atomic<bool> focus_tip_pending{false};
  std::atomic<bool> focus_seen{false};  // a focus message arrived: the activation flags count

  std::mutex authoritative_mutex;
  ScreenCaret authoritative;
  std::mutex last_authoritative_mutex;
  ScreenCaret last_authoritative;
  std::atomic<bool> caret_verified{false};

  std::mutex pending_mutex;
  bool first_show_pending = false;
  std::mutex shown_mutex;
  bool first_shown = false;
  std::mutex generation_mutex;
  uint64_t first_show_generation = 0;
  std::atomic<bool> first_show_force{false};
  std::atomic<bool> first_show_relaxed{false};
  std::atomic<bool> long_fallback_armed{false};
  FirstShowTimer timer;

  std::atomic<bool> fullscreen{false};
  std::atomic<bool> fullscreen_probe_running{false};

  std::mutex focus_window_mutex;
  FocusWindow focus_window;
  std::mutex window_processes_mutex;
  WindowProcesses window_processes;

  CoalescedSaves saves;
};

}  // namespace kavelune::coordinator::host
