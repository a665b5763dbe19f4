// Word codes for added words, the settings program's add-word page and the inline panel.
#include "kavelune/coordinator/learning/word_code.h"
#include "kavelune/coordinator/core_resources.h"

#include <algorithm>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/learning/learning_feature.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/store/word_record.h"

namespace kavelune::coordinator::learning {

namespace {

constexpr size_t kRecentChars = 20;

}  // namespace

std::string last_chars(const std::vector<std::string>& chars, size_t count) {
  std::string word;
  for (size_t i = chars.size() - std::min(count, chars.size()); i < chars.size(); ++i) word += chars[i];
  return word;
}

std::string addword_target_schema(Coordinator& core) {
  engine::EngineManager& engines = core.engines();
  const std::string active = engines.current_schema_id();
  if (engines.engine_type_of(active) == "mixed") {
    if (auto primary = engines.mixed_primary_schema(active)) return *primary;
  }
  return active;
}

WordCode compute_word_code(Coordinator& core, std::string_view schema, std::string_view word) {
  engine::EngineManager& engines = core.engines();
  const std::optional<std::string> type = engines.engine_type_of(schema);
  const size_t chars = decode_utf8(word).size();
  if (type == "english") {
    const bool letters = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    if (!letters) {
      log::debug(kLogTarget, "addword: 英文方案取不出码（chars={}）", chars);
      return {};
    }
    return {to_lower(word), 0};
  }
  if (type == "pinyin") {
    if (!all_han(decode_utf8(word))) {
      log::debug(kLogTarget, "addword: 含非汉字，拼音方案不取码（chars={}）", chars);
      return {};
    }
    std::string reading = engines.spell_with(schema, word).value_or("");
    if (reading.empty()) reading = engines.pinyin_of(word);
    if (reading.empty()) return {};
    const store::SyllableCode split = store::split_syllable_code(reading);
    return {split.code, split.syllable_mask};
  }
  auto code = engines.encode_word(schema, word);
  if (!code) {
    log::debug(kLogTarget, "addword: 取码失败（chars={}）: {}", chars, code.error().message());
    return {};
  }
  return {std::move(*code), 0};
}

WordCode compute_word_code(Coordinator& core, std::string_view word) {
  return compute_word_code(core, addword_target_schema(core), word);
}

std::vector<std::string> recent_commit_chars(Coordinator& core) {
  std::vector<std::string> chars;
  const auto history = core.snapshot_commit_history();  // newest first
  for (auto text = history.rbegin(); text != history.rend(); ++text) {
    for (char32_t c : decode_utf8(*text)) {
      std::string one;
      append_utf8(one, c);
      chars.push_back(std::move(one));
    }
  }
  if (chars.size() > kRecentChars) chars.erase(chars.begin(), chars.end() - kRecentChars);
  return chars;
}

void open_add_word_page(Coordinator& core, const std::string& text, const std::string& code) {
  // The settings program is started by the menu feature, the one place that knows how; a core
  // without it (some tests) has no settings program to open.
  if (!CoreAccess::seams(core).menu->open_settings_page(
          "add-word", host::setting_arguments({{"text", text}, {"code", code}, {"schema", addword_target_schema(core)}}))) {
    log::debug(kLogTarget, "open_add_word_dialog: no menu feature in this core, no settings program");
  }
}

KeyAction open_add_word_dialog(Coordinator& core, InputState& s) {
  CoreAccess::seams(core).modes->reset_exclusive_modes(s);
  CoreAccess::reset_normal_state(core, s);
  CoreAccess::hide_candidates(core, s);

  const std::vector<std::string> chars = recent_commit_chars(core);
  const std::string text = last_chars(chars, 2);
  std::string code;
  if (!text.empty()) {
    const WordCode word_code = compute_word_code(core, text);
    code = store::join_syllable_code(word_code.code, word_code.syllable_mask);
  }
  open_add_word_page(core, text, code);
  return bridge::ClearComposition{};
}

CandidateView add_word_panel_view(Coordinator& core, const InputState& s, const ConfigBundle& cfg,
                                  const std::vector<std::string>& chars, size_t count, const WordCode& code) {
  const auto& cand = cfg.config.ui.candidate;
  AddWordPanel panel;
  panel.title = "快捷加词";
  if (!chars.empty() && count > 0) {
    panel.text = last_chars(chars, count);
    panel.code = code.code.empty() ? "无法计算编码" : store::join_syllable_code(code.code, code.syllable_mask);
    panel.hint = "↑↓调整长度  Enter添加  Ctrl+Enter编辑  Esc取消";
  } else {
    panel.text = "无最近输入";
    panel.code = "请先输入文字后再使用";
    panel.hint = "Esc关闭";
  }
  CandidateView view;
  view.add_word_panel = std::move(panel);
  view.hover = -1;
  view.caret_x = s.caret.x;
  view.caret_y = s.caret.y;
  view.caret_height = s.caret.height;
  view.caret_valid = s.caret.height > 0;
  view.custom_x = cand.custom_x;
  view.custom_y = cand.custom_y;
  view.fixed_position = equals_ignoring_ascii_case(cand.position_mode, "fixed");
  view.preedit_in_app = CoreAccess::preedit_display(core) == 0;
  return view;
}

void show_inline_add_word_panel(Coordinator& core, const InputState& s, const ConfigBundle& cfg,
                                const std::vector<std::string>& chars, size_t count, const WordCode& code) {
  CoreAccess::resources(core).hook_composing.store(s.exclusive_mode != ExclusiveMode::None || has_pending_input(s) ||
                                                   s.addword_active);
  CoreAccess::ui(core, s).update_candidates(add_word_panel_view(core, s, cfg, chars, count, code));
}

}  // namespace kavelune::coordinator::learning
