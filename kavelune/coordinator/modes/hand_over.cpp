// Hand-overs of the normal composition to an exclusive mode and their rewind: URL mode once a
// prefix is typed, the z-key fallback once a code starting with "z" stops matching; and the
// keys of URL mode itself.
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/key_classify.h"
#include "kavelune/coordinator/key_steps.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/modes/mode_util.h"
#include "kavelune/coordinator/modes/modes_feature.h"

namespace kavelune::coordinator::modes {

using bridge::ClearComposition;
using bridge::Consumed;
using bridge::UpdateComposition;

namespace {

uint32_t chars_of(std::string_view text) { return static_cast<uint32_t>(decode_utf8(text).size()); }

}  // namespace

std::optional<KeyAction> ModesFeature::enter_url_mode(InputState& s, std::string_view text, const ConfigBundle& cfg) {
  std::string saved = std::move(s.composition);
  KeyAction reply = enter_mode(s, {.mode = ExclusiveMode::Url, .typed = std::string(text)}, cfg);
  hijack_ = HijackRecord{std::move(saved), s.mode_input.buffer};
  log::debug(kLogTarget, "Entered URL mode (buf_len={})", s.mode_input.buffer.size());
  return reply;
}

bool ModesFeature::hijack_matches(const InputState& s) {
  return !s.mode_input.buffer.empty() && hijack_ && hijack_->buffer == s.mode_input.buffer;
}

std::optional<KeyAction> ModesFeature::rewind_hijack(InputState& s, const ConfigBundle& cfg) {
  std::string saved = hijack_ ? std::move(hijack_->composition) : std::string();
  hijack_.reset();
  leave_mode(s);
  s.composition = std::move(saved);
  s.cursor = s.composition.size();
  (void)CoreAccess::refresh_candidates(core_, s, cfg);
  CoreAccess::notify_ui_update(core_, s);
  log::debug(kLogTarget, "rewind_hijack: restored normal input (buf_len={})", s.composition.size());
  return UpdateComposition{s.preedit, chars_of(s.composition)};
}

// The address as typed, whatever the Enter setting says.
KeyAction ModesFeature::url_commit(ModeKey& key) {
  InputState& s = key.state();
  std::string text = s.mode_input.buffer;
  CoreAccess::record_commit_stats(core_, key.cfg(), text, 0, -1, 10);
  if (text.empty()) return leave_mode_with(s, ClearComposition{});
  return leave_mode_with(s, plain_commit(std::move(text)));
}

KeyAction ModesFeature::url_rest(ModeKey& key) {
  const KeyEvent& ev = key.ev();
  if (auto ch = url_key_char(vk_to_char(ev.vk, has_shift(ev)), ev.vk))
    return insert_at_caret(key.state(), *ch, key.cfg());
  return Consumed{};
}

// The typed text with this key is one of the URL prefixes.
std::optional<KeyAction> ModesFeature::url_step(ModeKey& key) {
  const config::Config& cfg = key.cfg().config;
  if (!cfg.input.url.enabled) return std::nullopt;
  const auto ch = vk_to_char(key.ev().vk, has_shift(key.ev()));
  if (!ch) return std::nullopt;
  char32_t typed = *ch;
  if (typed >= U'A' && typed <= U'Z') typed = typed - U'A' + U'a';
  std::string joined = key.state().composition;
  append_utf8(joined, typed);
  if (!is_url_prefix(cfg, joined)) return std::nullopt;
  return enter_url_mode(key.state(), joined, key.cfg());
}

std::optional<KeyAction> ModesFeature::z_fallback_step(ModeKey& key) {
  const KeyEvent& ev = key.ev();
  if (has_ctrl_alt_win(ev)) return std::nullopt;
  std::optional<char32_t> ch;
  if (ev.vk >= 'A' && ev.vk <= 'Z') {
    ch = static_cast<char32_t>(ev.vk - 'A' + 'a');
  } else if (ev.vk >= '0' && ev.vk <= '9' && !has_shift(ev)) {
    ch = static_cast<char32_t>(ev.vk);
  } else {
    ch = oem_key_char(ev.vk, has_shift(ev));
  }
  if (!ch) return std::nullopt;
  return z_fallback(key.state(), *ch, key.cfg());
}

std::optional<KeyAction> ModesFeature::z_fallback(InputState& s, char32_t ch, const ConfigBundle& cfg) {
  auto& engines = core_.engines();
  const auto engine = engines.current_engine();
  if (!engine || engine->kind() != engine::EngineKind::code_table) return std::nullopt;
  if (s.composition.empty() || s.composition[0] != 'z') return std::nullopt;
  const auto binding = letter_key_action('Z', cfg);
  if (!binding) return std::nullopt;
  const KeyTag tag = binding->kind.tag;
  const bool letter = (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z');
  const bool printable = ch >= 33 && ch <= 126;
  if (tag == KeyTag::TempPinyin ? !letter : !((tag == KeyTag::TempEnglish || tag == KeyTag::Mix) && printable)) {
    return std::nullopt;
  }
  std::string probe = s.composition;
  append_utf8(probe, ch);
  if (code_has_matches(probe)) return std::nullopt;
  std::string buffer = s.composition.substr(1);
  append_utf8(buffer, ch);

  ModeStart start{.typed = buffer, .lead = "z"};
  std::string_view label;
  switch (tag) {
    case KeyTag::TempPinyin: {
      const auto scheme = engines.temp_pinyin_schema();
      if (!scheme) return std::nullopt;
      start.scheme = *scheme;
      start.mode = ExclusiveMode::TempPinyin;
      label = "temp pinyin";
      break;
    }
    case KeyTag::TempEnglish:
      if (!cfg.config.input.temp_english.enabled) return std::nullopt;
      start.mode = ExclusiveMode::TempEnglish;
      label = "temp English";
      break;
    default: {
      const auto index = find_mix_mode_index(binding->kind.arg, cfg);
      if (!index || !mix_mode_enterable(*index, cfg)) return std::nullopt;
      start.mode = ExclusiveMode::Mix;
      start.index = *index;
      label = "mix";
      break;
    }
  }
  hijack_ = HijackRecord{s.composition, buffer};
  KeyAction reply = enter_mode(s, std::move(start), cfg);
  log::debug(kLogTarget, "z-fallback: hijacked to {}", label);
  return reply;
}

}  // namespace kavelune::coordinator::modes
