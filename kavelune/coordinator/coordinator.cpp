// The coordinator's construction, its configuration snapshot and the Handler operations that
// this part of the core answers without a key road of their own.
#include "kavelune/coordinator/coordinator.h"

#include <cstdlib>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bridge/push.h"
#include "kavelune/config/runtime_state.h"
#include "kavelune/coordinator/command_candidates.h"
#include "kavelune/coordinator/common_chars.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/punct_rules.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/mixed/mixed_build.h"
#include "kavelune/engine/settings.h"
#include "kavelune/platform/foreground.h"
#include "kavelune/store/stat_collector.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator {

namespace fs = std::filesystem;

namespace {

// The file under the user data folder (with `sub`) over the one under the installation folder.
std::optional<fs::path> resolve_resource(const CoordinatorParts& parts, std::string_view sub, std::string_view name) {
  for (const auto& base : {parts.user_data_dir, parts.system_data_dir}) {
    if (!base) continue;
    fs::path p = sub.empty() ? *base / std::string(name) : *base / std::string(sub) / std::string(name);
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p;
  }
  return std::nullopt;
}

uint8_t filter_mode_of(std::string_view text) {
  if (text == "gb18030") return 0;
  if (text == "general") return 1;
  return 2;
}

bool is_vertical_text(std::string_view layout) {
  return layout.size() == 8 && to_lower(layout) == "vertical";
}

}  // namespace

engine::EngineSettings engine_settings(const config::Config& c, const CoordinatorParts& parts) {
  engine::EngineSettings s = engine::engine_settings_of(c);
  s.user_data_dir = parts.user_data_dir;
  s.cache_dir = ResourceDirs{parts.system_data_dir, parts.user_data_dir, parts.local_data_dir}.cache_dir();
  return s;
}

void InputMutex::lock() {
  if (owner_.load() == std::this_thread::get_id()) {
    // A second lock on the holding thread would wait for ever; end the process instead.
    log::error(kLogTarget, "input state locked twice on one thread");
    log::flush();
    std::abort();
  }
  mutex_.lock();
  owner_.store(std::this_thread::get_id());
  sections_.store(sections_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void InputMutex::unlock() {
  if (holder_ && holder_->view_dirty) log::error(kLogTarget, "input section ended with its view unsent");
  core_.chinese_mode_published_.store(core_.input_.chinese_mode, std::memory_order_release);
  holder_ = nullptr;
  owner_.store(std::thread::id{});
  mutex_.unlock();
}

std::shared_ptr<Coordinator> make_core(CoordinatorParts parts) {
  auto core = std::make_shared<Coordinator>(std::move(parts));
  // Timers and probes hold this instead of the core.
  core->self_weak_ = core;
  return core;
}

Coordinator::Coordinator(CoordinatorParts parts)
    : parts_(std::move(parts)),
      ui_(parts_.ui ? parts_.ui : std::make_shared<NullUiSink>()),
      seams_(parts_.seams),
      pairs_(std::make_unique<PairStack>()),
      common_chars_(std::make_unique<CommonChars>()),
      commit_history_(std::make_unique<CommitHistory>()) {
  const config::Config& cfg = parts_.config;
  host_ = std::make_unique<host::HostState>(parts_.desktop ? parts_.desktop : platform::system_foreground_queries(),
                                            parts_.process_names, /*threaded=*/!parts_.clock);
  host_->app_rules = parts_.app_rules ? *parts_.app_rules
                                      : config::AppCompat::load(parts_.system_data_dir, parts_.user_data_dir);
  // No setting switches it off yet: a password field never goes through a composition.
  password_suppress_.store(true);
  // Before the engines, whose code tables answer it once per entry.
  if (auto path = resolve_resource(parts_, "schemas", "common_chars.txt")) *common_chars_ = CommonChars::load(*path);
  engine::EngineSettings settings = engine_settings(cfg, parts_);
  if (!common_chars_->empty()) settings.table_texts = common_chars_->table_test();
  engines_ = std::make_unique<engine::EngineManager>(settings, parts_.system_data_dir, parts_.store,
                                                     engine::mixed::engine_build_hooks());

  auto bundle = std::make_shared<const ConfigBundle>(
      compile_config_bundle(cfg, collect_schema_bound_modifiers(*engines_)));
  log::info(kLogTarget, "Compiled hotkeys: {} key_down, {} key_up", bundle->key_down_hotkeys.size(),
            bundle->key_up_hotkeys.size());

  // Without the resources layer's steps (a core not made by make_coordinator) it holds none.
  if (!seams_.resources) seams_.resources = std::make_shared<ResourceSeam>();
  resources_ = seams_.resources->load(parts_, *engines_);
  seams_.resources->install(*this);

  if (common_chars_->empty()) {
    log::warn(kLogTarget, "common_chars.txt 缺失，检索范围过滤将退化为不过滤");
  } else {
    log::info(kLogTarget, "Loaded common chars table");
  }

  config::RuntimeState remembered;
  if (parts_.local_data_dir) remembered = config::RuntimeState::load(*parts_.local_data_dir);

  preedit_display_.store(static_cast<uint8_t>(config::parse_preedit_display(cfg.ui.candidate.preedit_display)));
  vertical_.store(is_vertical_text(cfg.ui.candidate.layout));
  vertical_sent_ = vertical_.load();
  hide_window_.store(cfg.ui.candidate.hide_window);

  if (parts_.store) stats_ = store::StatCollector::start(parts_.store);

  InputState& s = input_;
  if (cfg.input.default_.remember_last_state) {
    s.chinese_mode = remembered.last_chinese_mode;
    s.full_width = remembered.last_full_width;
    s.chinese_punct = remembered.last_chinese_punct;
  } else {
    s.chinese_mode = cfg.input.default_.chinese_mode;
    s.full_width = cfg.input.default_.full_width;
    s.chinese_punct = cfg.input.default_.chinese_punct;
  }
  persisted_modes_ = {s.chinese_mode, s.full_width, s.chinese_punct};
  s.s2t = cfg.input.s2t.enabled;
  s.toolbar_visible = cfg.ui.toolbar.visible;
  s.filter_mode = filter_mode_of(cfg.input.filter_mode);

  config_ = std::move(bundle);
  // From here on the snapshot is the configuration: the copy it was built from is not kept.
  parts_.config = config::Config{};
  // The toolbar told in a section of the core's own, whose end publishes the starting mode for
  // chinese_mode().
  KeyTurn section = off_road();
  lock_input(section);
  notify_toolbar(input_);
}

Coordinator::~Coordinator() {
  if (stats_) stats_->stop();
}

std::shared_ptr<const ConfigBundle> Coordinator::config_snapshot() const {
  std::shared_lock lock(config_mutex_);
  return config_;
}

void Coordinator::lock_input(KeyTurn& turn) {
  turn.lock = InputLock(input_mutex_);
  input_mutex_.holder_ = &turn.hold;
}

void Coordinator::end_section(KeyTurn& turn) {
  flush_view(turn.hold);
  turn.lock.unlock();
}

Coordinator::InputLock Coordinator::input_lock(KeyTurn& key) {
  // A key that still holds its section hands it over: the action's work is the key's section.
  if (!key.holds_input()) lock_input(key);
  return std::move(key.lock);
}

KeyTurn Coordinator::off_road() { return KeyTurn{.hold = {.config = config_snapshot()}, .state = &input_}; }

void Coordinator::swap_config(std::shared_ptr<const ConfigBundle> bundle) {
  std::unique_lock lock(config_mutex_);
  config_.swap(bundle);
}

std::shared_ptr<const ConfigBundle> Coordinator::edited_config(const std::function<void(config::Config&)>& edit) {
  // The schemes' bound keys do not depend on the snapshot: read them before the lock is taken.
  const std::set<uint32_t> bound = collect_schema_bound_modifiers(*engines_);
  std::unique_lock lock(config_mutex_);
  config::Config next = config_->config;
  edit(next);
  config_ = std::make_shared<const ConfigBundle>(compile_config_bundle(std::move(next), bound));
  return config_;
}

void Coordinator::update_config(const std::function<void(config::Config&)>& edit) { (void)edited_config(edit); }

void Coordinator::update_config(const std::function<void(config::Config&)>& edit, KeyTurn& key) {
  key.adopt(edited_config(edit));
}

InputState Coordinator::input_snapshot() {
  KeyTurn section = off_road();
  lock_input(section);
  return input_;
}

std::vector<std::string> Coordinator::snapshot_commit_history() { return commit_history_->snapshot(); }

bool Coordinator::preedit_in_candidate_window() { return preedit_display_.load() != 0; }

}  // namespace kavelune::coordinator
