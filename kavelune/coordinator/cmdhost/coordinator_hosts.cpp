// The host services: input-method toggles and pairing, started programs and opened targets, the
// clipboard, configuration values and the dictionary.
#include "kavelune/coordinator/cmdhost/coordinator_hosts.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/cmdbar/launch_args.h"
#include "kavelune/config/config_get.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/config_registry.h"
#include "kavelune/config/config_save.h"
#include "kavelune/coordinator/cmdhost/working_dir.h"
#include "kavelune/coordinator/comments.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/resources/hot_reload.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/coordinator/resources/system_keys.h"
#include "kavelune/coordinator/resources/themes.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/keys/key_injector.h"
#include "kavelune/platform/clipboard.h"
#include "kavelune/platform/foreground.h"
#include "kavelune/platform/launch.h"
#include "kavelune/platform/process.h"

namespace kavelune::coordinator::cmdhost {

namespace {

Result<void> gone(std::string_view what) { return fail("{}: coordinator 已释放", what); }

Result<void> push_or_fail(Coordinator& core, std::string_view what, const bridge::Bytes& message) {
  if (!CoreAccess::push_to_active(core, message)) return fail("{}: 没有可接收的前台客户端", what);
  return {};
}

// Saves one value in the user layer of the coordinator's configuration folders.
Result<void> save_user_text(Coordinator& core, std::string_view key, std::string_view text) {
  auto value = config::parse_config_value(key, text);
  if (!value) return std::unexpected(value.error());
  config::KeyPath path;
  for (size_t start = 0;;) {
    const size_t dot = key.find('.', start);
    path.emplace_back(key.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return config::set_user_value(CoreAccess::config_folders(core), path, *value);
}

class SystemClipboard final : public ClipboardService {
 public:
  explicit SystemClipboard(std::shared_ptr<const keys::KeyInjector> keys) : keys_(std::move(keys)) {}

  Result<void> set_text(std::string_view text) override { return platform::set_clipboard_text(text); }
  Result<std::string> text() override { return platform::clipboard_text(); }
  Result<void> paste() override {
    static constexpr uint32_t kCtrl[] = {0x11};
    return keys_->send_chord(kCtrl, 'V');
  }

 private:
  std::shared_ptr<const keys::KeyInjector> keys_;
};

// Typing goes only into the application whose client has the focus: the foreground window must
// belong to the process the active client's connection was checked against.
Result<void> foreground_is_active_client(const std::weak_ptr<Coordinator>& core) {
  auto c = core.lock();
  if (!c) return gone("key");
  const auto pid = static_cast<uint32_t>(CoreAccess::active_client(*c) >> 32);
  platform::ForegroundQueries& desktop = CoreAccess::desktop(*c);
  if (pid == 0 || desktop.window_process_id(desktop.foreground_window()) != pid) {
    return fail("按键未发送: 前台窗口不属于当前输入的应用");
  }
  return {};
}

// The command bar's key functions over the core's key injector, sending into the focused client
// only. Keys a program holds down are released when that program ends or the focus moves, so no
// key stays down in another application.
class KeysHostImpl final : public cmdbar::KeyInjector {
 public:
  KeysHostImpl(std::weak_ptr<Coordinator> core, std::shared_ptr<const keys::KeyInjector> raw,
               std::shared_ptr<const keys::KeyInjector> guarded)
      : core_(std::move(core)), raw_(std::move(raw)), keys_(std::move(guarded)) {}
  ~KeysHostImpl() override {
    {
      std::lock_guard lock(held_mutex_);
      stopping_ = true;
    }
    held_changed_.notify_all();
    if (watch_.joinable()) watch_.join();
  }

  Result<void> tap(std::string_view combo) override { return keys_->tap(combo); }
  Result<void> seq(const std::vector<std::string>& combos) override { return keys_->seq(combos); }
  Result<void> hold(std::string_view combo) override {
    auto held = keys_->hold(combo);
    if (held) note_held(combo);
    return held;
  }
  Result<void> release(std::string_view combo) override {
    auto released = keys_->release(combo);
    if (released) forget_held(combo);
    return released;
  }
  Result<void> type_text(std::string_view text) override { return keys_->type_text(text); }

  // Lifts what the calling thread's program still holds.
  void release_held_by_this_thread() { release_held([id = std::this_thread::get_id()](const Held& h) { return h.owner == id; }); }

 private:
  struct Held {
    std::thread::id owner;
    std::string combo;
    uint64_t client = 0;
  };

  uint64_t active_client() {
    auto c = core_.lock();
    return c ? CoreAccess::active_client(*c) : 0;
  }

  void note_held(std::string_view combo) {
    std::lock_guard lock(held_mutex_);
    held_.push_back({std::this_thread::get_id(), std::string(combo), active_client()});
    if (!watching_) {
      // A watch that ended has let go of the lock for good: joining it here cannot wait long.
      if (watch_.joinable()) watch_.join();
      watching_ = true;
      watch_ = std::thread([this] { watch_focus(); });
    }
  }

  void forget_held(std::string_view combo) {
    std::lock_guard lock(held_mutex_);
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
      if (it->owner == std::this_thread::get_id() && it->combo == combo) {
        held_.erase(std::next(it).base());
        return;
      }
    }
  }

  // Key-ups only, sent wherever the focus is now: a key left down is worse than a stray release.
  template <typename Pick>
  void release_held(Pick pick) {
    std::vector<Held> lifted;
    {
      std::lock_guard lock(held_mutex_);
      for (auto it = held_.begin(); it != held_.end();) {
        if (pick(*it)) {
          lifted.push_back(std::move(*it));
          it = held_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto it = lifted.rbegin(); it != lifted.rend(); ++it) {
      if (auto released = raw_->release(it->combo); !released) {
        log::warn(kLogTarget, "key.hold 的按键未能松开: {}", released.error().message);
      }
    }
  }

  // While keys are held: a move of the focus to another client lifts them.
  void watch_focus() {
    std::unique_lock lock(held_mutex_);
    while (!stopping_ && !held_.empty()) {
      held_changed_.wait_for(lock, std::chrono::milliseconds(50));
      if (stopping_) break;
      lock.unlock();
      const uint64_t now = active_client();
      release_held([now](const Held& h) { return h.client != now; });
      lock.lock();
    }
    watching_ = false;
  }

  std::weak_ptr<Coordinator> core_;
  std::shared_ptr<const keys::KeyInjector> raw_;
  std::shared_ptr<const keys::KeyInjector> keys_;
  std::mutex held_mutex_;
  std::condition_variable held_changed_;
  std::vector<Held> held_;
  bool stopping_ = false;
  bool watching_ = false;
  std::thread watch_;
};

class ImeHostImpl final : public cmdbar::ImeHost {
 public:
  ImeHostImpl(std::weak_ptr<Coordinator> core, std::shared_ptr<const CoreActions> actions)
      : core_(std::move(core)), actions_(std::move(actions)) {}

  Result<void> toggle(std::string_view target) override {
    auto core = core_.lock();
    if (!core) return gone("ime.toggle");
    Coordinator& c = *core;
    if (target == "cn-en" || target == "fullshape" || target == "s2t") {
      const std::string_view command =
          target == "cn-en" ? "toggle_mode" : target == "fullshape" ? "toggle_width" : "toggle_s2t";
      const bool handled = CoreAccess::menu_command(c, command);
      if (target != "cn-en") CoreAccess::notify_toolbar(c);
      if (!handled) return fail("ime.toggle {}: 切换未生效", target);
      return {};
    }
    if (target == "toolbar") {
      CoreAccess::flip_toolbar(c);
      return {};
    }
    if (target == "layout") {
      const bool vertical = CoreAccess::flip_vertical(c);
      if (auto saved = save_user_text(c, "ui.candidate.layout", vertical ? "vertical" : "horizontal"); !saved) {
        log::warn(kLogTarget, "ime.toggle layout: 持久化失败: {}", saved.error().message);
      }
      CoreAccess::show_mode_indicator(c, vertical ? "候选:竖排" : "候选:横排");
      return {};
    }
    if (target == "preedit") {
      static constexpr std::string_view kNames[] = {"app_inline", "candidate_top", "candidate_inline"};
      static constexpr std::string_view kTips[] = {"编码:内嵌应用", "编码:候选顶部", "编码:候选内联"};
      const uint8_t now = CoreAccess::advance_preedit_display(c);
      CoreAccess::ui(c).set_preedit_in_candidate(now == 2);
      if (auto saved = save_user_text(c, "ui.candidate.preedit_display", kNames[now]); !saved) {
        log::warn(kLogTarget, "ime.toggle preedit: 持久化失败: {}", saved.error().message);
      }
      CoreAccess::show_mode_indicator(c, std::string(kTips[now]));
      return {};
    }
    if (target == "candwin") {
      const bool hidden = CoreAccess::flip_hide_window(c);
      CoreAccess::show_mode_indicator(c, hidden ? "候选窗:隐藏" : "候选窗:显示");
      return {};
    }
    log::warn(kLogTarget, "ime.toggle: 不支持的目标 {}", target);
    return fail("ime.toggle: 不支持的目标 {}", target);
  }

  Result<void> open_settings(std::string_view page, std::string_view args) override {
    return settings("setting.open", page, args, false);
  }
  Result<void> open_settings_web(std::string_view page, std::string_view args) override {
    return settings("setting.web", page, args, true);
  }

  Result<void> switch_schema(std::string_view id) override {
    auto core = core_.lock();
    if (!core) return gone("ime.schema");
    if (actions_->switch_schema) return actions_->switch_schema(*core, id);
    if (!CoreAccess::engines(*core).switch_schema(id)) return fail("ime.schema: 切换方案失败 {}", id);
    return {};
  }

  Result<std::string> cycle_theme(std::string_view direction) override {
    auto core = core_.lock();
    if (!core) return std::unexpected(gone("ime.theme_cycle").error());
    if (!actions_->themes || !actions_->select_theme) return fail("ime.theme_cycle: 主题服务不可用");
    const std::vector<ThemeChoice> themes = actions_->themes(*core);
    if (themes.empty()) return std::string();
    const std::string current = actions_->current_theme ? actions_->current_theme(*core) : std::string();
    size_t at = 0;
    for (size_t i = 0; i < themes.size(); ++i) {
      if (themes[i].name == current) at = i;
    }
    const size_t next = direction == "prev" ? (at + themes.size() - 1) % themes.size() : (at + 1) % themes.size();
    if (auto selected = actions_->select_theme(*core, themes[next].name); !selected) {
      return std::unexpected(selected.error());
    }
    return themes[next].display_name;
  }

  Result<void> undo_commit() override {
    auto core = core_.lock();
    if (!core) return gone("ime.undo_commit");
    Coordinator& c = *core;
    if (!CoreAccess::composition(c).empty()) {
      log::info(kLogTarget, "undo_commit: 输入缓冲非空，忽略");
      return fail("ime.undo_commit: 输入缓冲非空");
    }
    // Only what this service committed, once, and only into the client it went to: a second
    // undo or one after the focus moved would delete the user's own text.
    const CoreAccess::LastCommit last = CoreAccess::take_last_commit(c);
    if (last.units == 0) return fail("ime.undo_commit: 没有可撤销的上屏");
    if (last.client != CoreAccess::active_client(c)) return fail("ime.undo_commit: 上屏的应用已不在前台");
    log::info(kLogTarget, "undo_commit: 删除 {} 个 UTF-16 单元", last.units);
    return push_or_fail(c, "ime.undo_commit",
                        bridge::encode_replace_backward(static_cast<uint32_t>(std::min<uint64_t>(last.units, UINT32_MAX)), ""));
  }

  Result<void> pair(std::string_view left, std::string_view right, uint32_t jump) override {
    if (left.empty() && right.empty()) return {};
    auto core = core_.lock();
    if (!core) return gone("ime.pair");
    Coordinator& c = *core;
    const bool chinese = CoreAccess::chinese_mode(c);
    const auto config = c.config_snapshot();
    const bool on = chinese ? config->config.input.auto_pair.chinese : config->config.input.auto_pair.english;
    std::string text = std::string(left) + std::string(right);
    if (on && !right.empty()) {
      const uint64_t owner = CoreAccess::active_client(c);
      if (auto sent = push_or_fail(c, "ime.pair", bridge::encode_insert_text_with_cursor(text, jump)); !sent) return sent;
      CoreAccess::push_pair(c, std::string(left), std::string(right), static_cast<int32_t>(jump), owner);
      return {};
    }
    log::info(kLogTarget, "ime.pair: 退化为纯上屏（配对开关={}, 右段空={}）", on, right.empty());
    return push_or_fail(c, "ime.pair", bridge::encode_insert_text(text, std::nullopt, false, chinese, false, false));
  }

 private:
  Result<void> settings(std::string_view label, std::string_view page, std::string_view args, bool web) {
    auto core = core_.lock();
    if (!core) return gone(label);
    if (!actions_->open_settings) return fail("{}: 设置程序不可用", label);
    // The page is one argument of its own, so command text cannot add options through it.
    return actions_->open_settings(*core, cmdbar::settings_program_arguments(page, args), web);
  }

  std::weak_ptr<Coordinator> core_;
  std::shared_ptr<const CoreActions> actions_;
};

class ProcHostImpl final : public cmdbar::ProcessHost, public cmdbar::OpenHost {
 public:
  explicit ProcHostImpl(std::weak_ptr<Coordinator> core) : core_(std::move(core)) {}

  Result<void> run(const cmdbar::ProcRunRequest& request) override {
    auto core = core_.lock();
    if (!core) {
      log::info(kLogTarget, "proc.run: coordinator 已释放，跳过执行 {}", request.program);
      return {};
    }
    const WorkingDir dir = resolve_working_dir("proc.run", request.program, request.cwd);
    return push_or_fail(*core, "proc.run",
                        bridge::encode_run_request(request.program, run_arguments(request.args), dir.dir,
                                                   request.verb, request.show));
  }

  Result<void> shell(std::string_view command, const std::vector<std::string>&, std::string_view cwd) override {
    const WorkingDir dir = resolve_working_dir("proc.shell", "", cwd);
    return platform::launch_shell_command(command, dir.dir);
  }

  Result<void> cli(const std::vector<std::string>& args) override {
    auto self = platform::executable_path();
    if (!self) return std::unexpected(self.error());
    return platform::launch_detached(*self, args, "");
  }

  Result<void> open(std::string_view target) override {
    auto core = core_.lock();
    if (!core) {
      log::info(kLogTarget, "open: coordinator 已释放，跳过执行 {}", target);
      return {};
    }
    const WorkingDir dir = resolve_working_dir("open", target, "");
    return push_or_fail(*core, "open", bridge::encode_run_request(target, "", dir.dir, "", ""));
  }

 private:
  std::weak_ptr<Coordinator> core_;
};

class ClipHostImpl final : public cmdbar::ClipboardHost {
 public:
  ClipHostImpl(std::weak_ptr<Coordinator> core, std::shared_ptr<ClipboardService> clipboard)
      : core_(std::move(core)), clipboard_(std::move(clipboard)) {}

  Result<void> copy(std::string_view text) override {
    if (!core_.lock()) return gone("clip.copy");
    return clipboard_->set_text(text);
  }
  Result<std::string> get() override {
    if (!core_.lock()) return std::unexpected(gone("clip.get").error());
    return clipboard_->text();
  }
  Result<void> paste() override { return clipboard_->paste(); }

 private:
  std::weak_ptr<Coordinator> core_;
  std::shared_ptr<ClipboardService> clipboard_;
};

// Values of registered keys, read from the files and saved in the user layer; a save reloads the
// running core. A value set from inside a key (the input state held on this thread) reloads
// once that key lets the state go: the reload takes the input state itself.
class ConfigHostImpl final : public cmdbar::ConfigHost {
 public:
  ConfigHostImpl(std::weak_ptr<Coordinator> core, config::ConfigFolders folders)
      : core_(std::move(core)), folders_(std::move(folders)) {}

  Result<std::string> get(std::string_view key) override { return config::config_get_value(folders_, key); }

  Result<void> set(std::string_view key, std::string_view value) override {
    if (auto saved = config::config_set_value(folders_, key, value); !saved) return saved;
    reload();
    return {};
  }

  Result<std::string> toggle(std::string_view key) override {
    auto next = config::config_toggle_value(folders_, key);
    if (next) reload();
    return next;
  }

 private:
  // A command that changes a setting runs on a thread of its own, with the input state free (a
  // candidate that is only shown may not have side effects), so the reload takes it at once.
  void reload() {
    if (auto core = core_.lock()) (void)resources::reload_user_config(*core);
  }

  std::weak_ptr<Coordinator> core_;
  const config::ConfigFolders folders_;
};

class DictHostImpl final : public cmdbar::DictHost {
 public:
  explicit DictHostImpl(std::weak_ptr<Coordinator> core) : core_(std::move(core)) {}

  Result<void> add_word(std::string_view text, std::string_view code) override {
    auto core = core_.lock();
    if (!core) return {};
    return add_dictionary_word(*core, text, code);
  }

 private:
  std::weak_ptr<Coordinator> core_;
};

}  // namespace

void release_held_keys(cmdbar::KeyInjector& keys) {
  if (auto* ours = dynamic_cast<KeysHostImpl*>(&keys)) ours->release_held_by_this_thread();
}

std::shared_ptr<ClipboardService> system_clipboard(std::shared_ptr<const keys::KeyInjector> keys) {
  return std::make_shared<SystemClipboard>(keys ? std::move(keys) : keys::system_key_injector());
}

CoreActions core_actions() {
  CoreActions actions;
  actions.themes = [](Coordinator& c) {
    std::vector<ThemeChoice> out;
    for (auto& [name, display] : resources::list_theme_names(c)) out.push_back({std::move(name), std::move(display)});
    return out;
  };
  actions.current_theme = [](Coordinator& c) { return resources::selected_theme_name(c); };
  actions.select_theme = [](Coordinator& c, std::string_view name) { return resources::select_theme(c, std::string(name)); };
  // ime.schema switches and persists as a hotkey does: the input in progress dropped, the status,
  // the toolbar and schema.active kept up.
  actions.switch_schema = [](Coordinator& c, std::string_view id) -> Result<void> {
    if (c.engines().current_schema_id() == id) return {};
    if (!c.engines().switch_schema(id)) return fail("ime.schema: 切换方案失败 {}", id);
    resources::activate_schema(c, std::string(id), "Switched to schema");
    return {};
  };
  actions.render_comment = [](Coordinator& c, std::string_view text, std::string_view templ) {
    return render_comment_for_text(c.engines(), c.resources(), text, templ);
  };
  return actions;
}

std::string run_arguments(const std::vector<std::string>& arguments) {
  return cmdbar::join_windows_arguments(arguments);
}

cmdbar::HostServices make_host_services(std::weak_ptr<Coordinator> core, std::shared_ptr<const CoreActions> actions,
                                        std::shared_ptr<ClipboardService> clipboard) {
  if (!actions) actions = std::make_shared<const CoreActions>();
  const auto live = core.lock();
  auto keys = live ? resources::key_injector(*live) : keys::system_key_injector();
  auto focused = keys->guarded([core] { return foreground_is_active_client(core); });
  if (!clipboard) clipboard = system_clipboard(focused);
  cmdbar::HostServices hosts;
  hosts.keys = std::make_shared<KeysHostImpl>(core, std::move(keys), std::move(focused));
  auto proc = std::make_shared<ProcHostImpl>(core);
  hosts.process = proc;
  hosts.opener = proc;
  hosts.clipboard = std::make_shared<ClipHostImpl>(core, std::move(clipboard));
  hosts.config = std::make_shared<ConfigHostImpl>(
      core, live ? CoreAccess::config_folders(*live) : config::process_config_folders());
  hosts.dict = std::make_shared<DictHostImpl>(core);
  hosts.ime = std::make_shared<ImeHostImpl>(std::move(core), std::move(actions));
  return hosts;
}

}  // namespace kavelune::coordinator::cmdhost
