#include "kavelune/coordinator/resources/construction.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <typeinfo>

#include "kavelune/base/detached_thread.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/program_ops.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/key_classify.h"
#include "kavelune/coordinator/resource_seam.h"
#include "kavelune/coordinator/resources/capslock_hook.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/coordinator/resources/key_actions.h"
#include "kavelune/coordinator/resources/resources_log_target.h"
#include "kavelune/coordinator/resources/mounts.h"
#include "kavelune/coordinator/resources/phrases.h"
#include "kavelune/coordinator/resources/system_keys.h"
#include "kavelune/coordinator/resources/themes.h"
#include "kavelune/coordinator/resources/ui_settings.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/lexicon/octrie.h"
#include "kavelune/lexicon/s2t.h"
#include "kavelune/quick/quick_expression.h"

namespace kavelune::coordinator::resources {

std::shared_ptr<CoreResources> load_core_resources(const CoordinatorParts& parts, engine::EngineManager& engines) {
  auto res = std::make_shared<CoreResources>();
  res->capslock = make_capslock_hook_slot();
  res->dirs = {parts.system_data_dir, parts.user_data_dir, parts.local_data_dir};
  const config::Config& cfg = parts.config;

  load_phrases_at_start(*res, parts.store.get());

  if (auto s2t = lexicon::build_s2t_converter(parts.system_data_dir, cfg.input.s2t.variant)) {
    res->s2t = std::make_shared<const lexicon::S2tConverter>(std::move(*s2t));
  }

  // The split-character table of the hint scheme; remembered as mounted, so the first mount
  // after construction only sends the radical font.
  std::optional<fs::path> chaizi;
  if (auto spec = engines.chaizi_spec(); spec && !spec->db_path.empty()) {
    chaizi = res->dirs.resolve("schemas", spec->db_path);
    if (!chaizi) log::warn(kLogTarget, "拆字库不存在（用户/系统 schemas 目录均未找到）: {}", spec->db_path);
  }

  res->quick_formats = quick::load_quick_format_file(res->dirs.resolve("", "system.quick.toml"));
  quick::check_quick_format_expressions(*res->quick_formats, display_program_ops());

  const std::optional<fs::path> pinyin_map = res->dirs.resolve("", "pinyin_map.txt");
  if (!pinyin_map && parts.system_data_dir) {
    log::warn(kLogTarget, "pinyin_map.txt 缺失（用户/安装目录均未找到），逐字拼音反查将不可用");
  }
  if (chaizi) lexicon::load_chaizi_db(res->reverse.chaizi, *chaizi);
  if (pinyin_map) res->reverse.pinyin = lexicon::PinyinMap::load(*pinyin_map);
  if (res->reverse.chaizi.size() > 0 || res->reverse.pinyin.character_count() > 0) {
    log::info(kLogTarget, "Loaded reverse-lookup (chaizi/pinyin)");
  }
  res->chaizi_mount.table = chaizi;

  if (parts.system_data_dir) res->system_themes_dir = *parts.system_data_dir / "themes";
  const std::string_view theme = trim(cfg.ui.theme.name);
  res->theme_name = theme.empty() ? "default" : std::string(theme);
  res->appearance = parse_appearance(cfg.ui.theme.style);
  return res;
}

void install_resource_seams(Coordinator& c) {
  // Only the neutral phrase source is replaced: a test or a later part may bring its own.
  std::shared_ptr<PhraseSeam>& phrases = CoreAccess::seams(c).phrases;
  const PhraseSeam& current = *phrases;
  if (typeid(current) == typeid(PhraseSeam)) {
    phrases = make_phrase_seam(CoreAccess::shared_resources(c));
  }
}

namespace {

// Each step is the function of this folder with its name.
class Resources final : public ResourceSeam {
 public:
  std::shared_ptr<CoreResources> load(const CoordinatorParts& parts, engine::EngineManager& engines) override {
    auto res = load_core_resources(parts, engines);
    capslock_ = res->capslock;
    owed_ = capslock_ ? &capslock_composition_owed(*capslock_) : nullptr;
    return res;
  }
  void install(Coordinator& c) override { install_resource_seams(c); }
  // On every key: only a Caps Lock action that left a composition owed goes further (or a core
  // other than the one this seam loaded).
  KeyAction with_hook_composition(Coordinator& c, KeyTurn& key, KeyAction reply) override {
    if (owed_ && CoreAccess::resources(c).capslock == capslock_ && !owed_->load()) return reply;
    return resources::with_hook_composition(c, key, std::move(reply));
  }
  bool cancel_on_mode_switch(Coordinator& c, KeyTurn& key) override { return resources::cancel_on_mode_switch(c, key); }
  std::optional<bridge::StatusUpdateData> toggle_mode_delivering(Coordinator& c) override {
    return resources::toggle_mode_and_deliver(c).status;
  }
  std::optional<bridge::StatusUpdateData> activate_schema(Coordinator& c, const std::string& id,
                                                          std::string_view reason) override {
    return resources::activate_schema(c, id, reason);
  }
  void toggle_s2t(Coordinator& c, bool enabled) override { resources::toggle_s2t(c, enabled); }

 private:
  std::shared_ptr<CapslockHookSlot> capslock_;  // the slot of the core this seam loaded
  const std::atomic<bool>* owed_ = nullptr;     // its flag, read without a call
};

}  // namespace

std::shared_ptr<ResourceSeam> make_resource_seam() { return std::make_shared<Resources>(); }

void check_key_conflicts(Coordinator& c) {
  config::CodeCharset chars;
  if (auto engine = c.engines().current_engine()) {
    if (const config::CodeCharset* own = engine->code_chars()) chars = *own;
  }
  if (chars == config::CodeCharset{}) return;
  const auto cfg = c.config_snapshot();
  for (size_t ch = 0; ch < 128; ++ch) {
    if (!chars.input[ch] || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) continue;
    std::optional<uint32_t> key;
    for (uint32_t vk = 0x20; vk <= 0xFE && !key; ++vk) {
      if (oem_key_char(vk, false) == static_cast<char32_t>(ch)) key = vk;
    }
    if (!key) continue;
    const bool leading = chars.leading[ch];
    std::vector<std::string> labels;
    if (ch >= '0' && ch <= '9') labels.emplace_back("数字选词键");
    for (const KeyBinding& row : cfg->key_table) {
      if (row.vk != *key || row.shift) continue;
      if (row.action >= 1 && row.action <= 4) labels.emplace_back("翻页/高亮键");
      if (row.action == 5) labels.emplace_back("取消键");
      if (row.action == 6) labels.emplace_back("次选键");
      if (row.action == 7) labels.emplace_back("以词定字键");
      break;
    }
    if (leading) {
      if (auto binding = letter_key_action(c, *cfg, *key)) {
        using Tag = config::HotkeyAction::Tag;
        if (binding->kind.tag == Tag::Special) labels.emplace_back("特殊模式引导键");
        if (binding->kind.tag == Tag::Mix) labels.emplace_back("快捷输入/混输引导键");
        if (binding->kind.tag == Tag::TempPinyin) labels.emplace_back("临时拼音触发键");
        if (binding->kind.tag == Tag::TempEnglish) labels.emplace_back("临时英文触发键");
      }
    }
    if (labels.empty()) continue;
    std::string joined;
    for (const std::string& l : labels) joined += (joined.empty() ? "" : " / ") + l;
    const std::string quoted = ch == '\'' || ch == '\\' ? fmt::format("'\\{}'", static_cast<char>(ch))
                                                        : fmt::format("'{}'", static_cast<char>(ch));
    if (leading) {
      log::warn(kLogTarget,
                "码元集含 {} 且允许其作首码，但该键原配作 {}；空缓冲时它将归码表，这些功能再也进不去。要两者共存："
                "把它排除出 leading_chars（它便只在组码中作码元）",
                quoted, joined);
    } else {
      log::warn(kLogTarget, "码元集含 {}（仅作后续码），该键同时配作 {}；组码中它归码表，这些功能在组码期间失效，空缓冲时不受影响",
                quoted, joined);
    }
  }
}

void finish_start(Coordinator& c) {
  apply_theme(c, selected_theme_name(c), effective_dark_mode(c));
  mount_chaizi_dict(c);
  mount_comment_dicts(c);
  apply_ui_config(c);
  sync_global_hotkeys(c);
}

namespace {

void prewarm_code_hints(Coordinator& c) {
  // The candidate window's code hints read a reverse index that loads the scheme's dictionary a
  // second time (about 200 ms for Wubi 86): built in the background, not on the first key that
  // shows one. A second call finds it cached.
  if (!c.config_snapshot()->config.ui.tooltip.code_enabled) return;
  if (const std::string hints = c.engines().hint_codetable_schema(); !hints.empty()) {
    (void)c.engines().code_hint_index(hints);
  }
}

}  // namespace

void run_prewarm(Coordinator& c) {
  engine::EngineManager& engines = c.engines();
  const std::string active = engines.current_schema_id();
  std::vector<std::string> ids = engines.available_schemas();
  if (auto temp = engines.temp_pinyin_schema()) ids.push_back(*temp);
  if (c.config_snapshot()->config.input.temp_english.show_candidates) ids.emplace_back("english");
  const std::vector<std::string> known = engines.schema_ids();
  for (const std::string& id : ids) {
    if (id == active || engines.has_engine(id)) continue;
    // A scheme without a file is not asked for: building it would only warn about the file.
    if (std::find(known.begin(), known.end(), id) == known.end()) {
      log::debug(kLogTarget, "Prewarm skipped/failed for schema {}", id);
      continue;
    }
    const auto started = std::chrono::steady_clock::now();
    if (engines.engine_for(id)) {
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      log::debug(kLogTarget, "Prewarmed schema {} in {}ms", id, took.count());
    } else {
      log::debug(kLogTarget, "Prewarm skipped/failed for schema {}", id);
    }
  }
  prewarm_code_hints(c);
  log::debug(kLogTarget, "Schema prewarm done");
}

void start_prewarm(std::shared_ptr<Coordinator> c) {
  start_detached_thread([c = std::move(c)]() mutable {
    // First, before the pause that leaves the start its machine: a user types soon after it.
    prewarm_code_hints(*c);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    run_prewarm(*c);
    c.reset();
  });
}

}  // namespace kavelune::coordinator::resources
