// Key action resolution: which binding a single key has, whether it applies or yields to
// typing (and why), and the two facts of the active scheme the decision needs.
#include "kavelune/coordinator/modes/key_actions.h"

#include <fmt/format.h>

#include "kavelune/base/key_codes.h"
#include "kavelune/base/log.h"
#include "kavelune/coordinator/command_candidates.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/key_classify.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::coordinator::modes {

std::string key_action_debug(const KeyActionKind& kind) {
  switch (kind.tag) {
    case KeyTag::None: return "None";
    case KeyTag::TempPinyin: return "TempPinyin";
    case KeyTag::TempEnglish: return "TempEnglish";
    case KeyTag::Mix: return "Mix(" + kind.arg + ")";
    case KeyTag::Special: return "Special(" + kind.arg + ")";
    case KeyTag::ToggleSchema: return "ToggleSchema(" + kind.arg + ")";
    case KeyTag::Builtin: return "Action(" + kind.arg + ")";
  }
  return "None";
}

std::optional<char> punct_key_char(uint32_t vk) {
  static constexpr char kLow[] = {';', '=', ',', '-', '.', '/', '`'};  // semicolon to backtick
  static constexpr char kHigh[] = {'[', '\\', ']', '\''};              // left bracket to quote
  if (vk >= vk::kOemSemicolon && vk <= vk::kOemBacktick) return kLow[vk - vk::kOemSemicolon];
  if (vk >= vk::kOemLeftBracket && vk <= vk::kOemQuote) return kHigh[vk - vk::kOemLeftBracket];
  return std::nullopt;
}

std::optional<char> trigger_char(uint32_t vk) {
  if (auto c = punct_key_char(vk)) return c;
  if (vk >= 'A' && vk <= 'Z') return static_cast<char>(vk - 'A' + 'a');
  return std::nullopt;
}

std::string lead_text(uint32_t vk, std::string_view fallback) {
  if (auto c = trigger_char(vk)) return std::string(1, *c);
  return std::string(fallback);
}

namespace {

void log_yield(uint32_t vk, std::string_view reason) {
  log::debug(kLogTarget, "key_action: vk=0x{:02X} 让位 —— {}", vk, reason);
}

}  // namespace

std::optional<LetterKeyBinding> ModesFeature::letter_key_action(uint32_t vk, const ConfigBundle& cfg) {
  return lead_keys_.binding(core_, cfg, vk);
}

KeyActionResolution ModesFeature::resolve_key_action(uint32_t vk, const ConfigBundle& cfg) {
  using Outcome = KeyActionResolution::Outcome;
  const auto binding = letter_key_action(vk, cfg);
  if (!binding) return {};
  auto& engines = core_.engines();
  if (!binding->from_schema) {
    if (auto ch = oem_key_char(vk, false); ch && !(*ch >= U'a' && *ch <= U'z') && !(*ch >= U'A' && *ch <= U'Z')) {
      const auto engine = engines.current_engine();
      const config::CodeCharset* chars = engine ? engine->code_chars() : nullptr;
      const bool yields = chars ? (*ch < 128 && chars->input[*ch]) : false;
      if (yields) {
        log::debug(kLogTarget, "key_action: vk=0x{:02X} 让位 —— 全局绑定遇方案首码（跨层仲裁）", vk);
        return {Outcome::Ignored, {}};
      }
    }
  }
  if (binding->kind.tag == KeyTag::None) {
    log_yield(vk, "显式 none");
    return {Outcome::Ignored, {}};
  }
  if (vk >= 'A' && vk <= 'Z') {
    const auto engine = engines.current_engine();
    if (!engine || engine->kind() != engine::EngineKind::code_table) {
      log_yield(vk, "字母键仅码表引擎生效（拼音/混输里字母全是有效输入）");
      return {Outcome::Ignored, {}};
    }
    if (vk == 'Z' && binding->kind.tag == KeyTag::TempPinyin && z_repeat_text()) {
      log_yield(vk, "z 的 repeat 身份（目标是临拼，有 z-fallback 补救）");
      return {Outcome::Ignored, {}};
    }
    if (code_has_matches(std::string(1, static_cast<char>(vk - 'A' + 'a')))) {
      log_yield(vk, "该字母在本方案是活码前缀");
      return {Outcome::Ignored, {}};
    }
  }
  log::debug(kLogTarget, "key_action: vk=0x{:02X} → {}", vk, key_action_debug(binding->kind));
  return {Outcome::Act, binding->kind};
}

std::optional<KeyActionKind> ModesFeature::modifier_key_action(bool composing, uint32_t vk, uint32_t modifiers,
                                                               const ConfigBundle& cfg) {
  if (composing || (modifiers & 0xF) != 0) return std::nullopt;
  KeyActionResolution r = resolve_key_action(vk, cfg);
  if (r.outcome != KeyActionResolution::Outcome::Act) return std::nullopt;
  const bool modifier_only = r.kind.tag == KeyTag::ToggleSchema ||
                             (r.kind.tag == KeyTag::Builtin && (r.kind.arg == "toggle_mode" || r.kind.arg == "switch_engine"));
  if (modifier_only) {
    log::warn(kLogTarget, "key_actions: {} 只能绑修饰键（无字符键），键 0x{:02X} 上忽略", key_action_debug(r.kind), vk);
    return std::nullopt;
  }
  if (r.kind.tag == KeyTag::Builtin) return r.kind;
  return std::nullopt;
}

std::optional<std::string> ModesFeature::z_repeat_text() {
  auto& engines = core_.engines();
  const auto engine = engines.current_engine();
  if (!engine) return std::nullopt;
  const auto kind = engine->kind();
  if (kind != engine::EngineKind::code_table && kind != engine::EngineKind::mixed) return std::nullopt;
  if (!engines.current_codetable_settings().z_key_repeat) return std::nullopt;
  const auto history = CoreAccess::commit_history(core_).snapshot();
  if (history.empty()) return std::nullopt;
  return history.front();
}

bool ModesFeature::code_has_matches(std::string_view code) {
  if (code.empty()) return false;
  if (!core_.engines().convert(code, 1).candidates.empty()) return true;
  auto& phrases = *CoreAccess::seams(core_).phrases;
  return !phrases.exact_phrases(code).empty() || phrases.has_longer_phrase(code);
}

}  // namespace kavelune::coordinator::modes
