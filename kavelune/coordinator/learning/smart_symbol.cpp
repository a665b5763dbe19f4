// Smart symbols: the first press of a punctuation key commits (or holds) one form, a second
// press of the same key within the time-out replaces it by the other form.
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bridge/push.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/learning/punct_feature.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/punct_rules.h"
#include "kavelune/lexicon/s2t.h"

namespace kavelune::coordinator::learning {

namespace {

uint32_t timeout_of(const config::SymbolConfig& symbol) {
  return symbol.smart_timeout_ms <= 0 ? 500u : static_cast<uint32_t>(symbol.smart_timeout_ms);
}

size_t column_of_smart_symbol(bool chinese, bool full_width) {
  if (chinese) return full_width ? 2 : 0;
  return full_width ? 1 : 3;
}

}  // namespace

std::optional<std::string> punct_form(const config::PunctConfig& punct, const QuoteState& quotes, bool full_width,
                                      char32_t ch, bool chinese) {
  if (chinese || full_width) {
    if (auto mapped = lookup_punct_output(quotes, punct, ch, column_of_smart_symbol(chinese, full_width))) return mapped;
  }
  std::string text;
  if (chinese) {
    if (ch == U'"') {
      text = quotes.double_opens ? "\u201C" : "\u201D";
    } else if (ch == U'\'') {
      text = quotes.single_opens ? "\u2018" : "\u2019";
    } else if (auto form = default_chinese_punct(ch)) {
      text = std::string(*form);
    } else {
      return std::nullopt;
    }
  } else {
    append_utf8(text, ch);
  }
  return full_width ? lexicon::to_full_width(text) : text;
}

std::optional<std::string> ascii_punct_form(const config::PunctConfig& punct, const QuoteState& quotes, bool full_width,
                                            char32_t ch) {
  if (full_width) return punct_form(punct, quotes, true, ch, false);
  if (auto mapped = lookup_punct_output(quotes, punct, ch, 3)) return mapped;
  std::string text;
  append_utf8(text, ch);
  return text;
}

config::SmartMethod PunctFeature::effective_smart_method(const ConfigBundle& cfg) {
  const uint8_t rule = CoreAccess::app_rule(core_).smart_method;
  if (rule == 0) return config::SmartMethod::delete_replace;
  if (rule == 1) return config::SmartMethod::hold_composition;
  return cfg.config.input.symbol.smart_method;
}

std::optional<std::string> PunctFeature::exclude_auto_pair_chars(bool chinese, std::string text,
                                                                 const ConfigBundle& cfg) {
  const std::u32string chars = decode_utf8(text);
  if (chars.size() != 1) return text;
  const auto pairs = CoreAccess::active_auto_pairs(core_, chinese, cfg);
  if (!pairs) return text;
  for (const auto& [open, close] : *pairs) {
    if (chars[0] == open || chars[0] == close) return std::nullopt;
  }
  return text;
}

void PunctFeature::push_auto_pair(char32_t open, char32_t close) {
  const uint64_t focused = CoreAccess::parts(core_).push ? CoreAccess::parts(core_).push->active_token() : 0;
  const auto now = CoreAccess::now(core_);
  CoreAccess::with_pairs(core_, [&](PairStack& pairs) {
    if (pairs.rows.empty()) pairs.owner = focused;
    std::string o, c;
    append_utf8(o, open);
    append_utf8(c, close);
    pairs.push(std::move(o), std::move(c), 1, now);
  });
}

void PunctFeature::disarm_locked() {
  state_.armed = false;
  state_.reverse = false;
  state_.held.reset();
  state_.hold_requested = false;
  state_.pending.reset();
  state_.pending_at.reset();
}

void PunctFeature::disarm() {
  std::lock_guard lock(mutex_);
  disarm_locked();
}

std::optional<KeyAction> PunctFeature::key(InputState& s, char32_t ch, uint16_t preceding, const ConfigBundle& cfg) {
  const config::SymbolConfig& symbol = cfg.config.input.symbol;
  if (!symbol.smart_mode && !symbol.english_punct_mode && !symbol.english_mode) return std::nullopt;
  const config::SmartMethod method = effective_smart_method(cfg);
  const uint32_t timeout = timeout_of(symbol);
  const config::PunctConfig& punct = cfg.config.input.punct;

  std::lock_guard lock(mutex_);
  if (auto reply = second_press(s, ch, preceding, method, timeout, cfg)) return reply;

  std::optional<std::string> press1;
  bool reverse = false;
  const QuoteState quotes = CoreAccess::with_quotes(core_, [](QuoteState& q) { return q; });
  if (s.chinese_punct) {
    if (!symbol.smart_mode) {
      disarm_locked();
      return std::nullopt;
    }
    const bool after_digit = keeps_ascii_after_digit(punct, ch, preceding);
    const auto chinese = punct_form(punct, quotes, s.full_width, ch, true);
    if (!chinese || symbol.smart_chars.find(*chinese) == std::string::npos) {
      disarm_locked();
      return std::nullopt;
    }
    if (after_digit) {
      press1 = ascii_punct_form(punct, quotes, s.full_width, ch);
      reverse = true;
    } else {
      press1 = chinese;
    }
    if (press1) press1 = exclude_auto_pair_chars(true, std::move(*press1), cfg);
  } else {
    if (!symbol.english_punct_mode || !text_contains_char(symbol.english_chars, ch)) {
      disarm_locked();
      return std::nullopt;
    }
    press1 = ascii_punct_form(punct, quotes, s.full_width, ch);
    if (press1) press1 = exclude_auto_pair_chars(false, std::move(*press1), cfg);
    reverse = true;
  }
  if (!press1) {
    disarm_locked();
    return std::nullopt;
  }

  state_.press1 = *press1;
  state_.at = CoreAccess::now(core_);
  state_.reverse = reverse;
  state_.trigger = ch;
  state_.chinese_mode = s.chinese_mode;
  state_.chinese_punct = s.chinese_punct;
  state_.armed = true;
  state_.hold_requested = false;
  const bool composing = !s.composition.empty() || !s.mode_text.empty();
  if (method == config::SmartMethod::delete_replace || pending_locked(timeout)) {
    // The road commits the key itself (behind the composition or the pending symbol).
    state_.held.reset();
    return std::nullopt;
  }
  if (composing) {
    // The road commits the composition and holds the symbol behind it.
    state_.held = *press1;
    state_.hold_requested = true;
    return std::nullopt;
  }
  state_.held = *press1;
  log::debug(kLogTarget, "SmartSymbol(HoldComposition): press1, hold composition: chars={}, reverse={}, timeout={}ms",
             decode_utf8(*press1).size(), reverse, timeout);
  return bridge::HoldComposition{*press1, timeout};
}

std::optional<KeyAction> PunctFeature::second_press(InputState& s, char32_t ch, uint16_t preceding,
                                                    config::SmartMethod method, uint32_t timeout_ms,
                                                    const ConfigBundle& cfg) {
  if (!state_.armed || ch != state_.trigger || s.chinese_mode != state_.chinese_mode ||
      s.chinese_punct != state_.chinese_punct || !state_.at) {
    return std::nullopt;
  }
  const auto now = CoreAccess::now(core_);
  const auto elapsed = now > *state_.at ? now - *state_.at : std::chrono::steady_clock::duration::zero();
  if (elapsed >= std::chrono::milliseconds(timeout_ms)) return std::nullopt;

  const char* direction = state_.reverse ? "en->cn" : "cn->en";
  const config::PunctConfig& punct = cfg.config.input.punct;
  const QuoteState quotes = CoreAccess::with_quotes(core_, [](QuoteState& q) { return q; });
  const auto other = punct_form(punct, quotes, s.full_width, ch, state_.reverse);
  if (method == config::SmartMethod::delete_replace || !state_.held) {
    const std::u32string chars = decode_utf8(state_.press1);
    if (chars.empty()) return std::nullopt;
    // The host reports the character before the caret; another one means the caret moved.
    if (preceding != 0 && preceding != static_cast<uint16_t>(chars.back())) return std::nullopt;
    if (!other) return std::nullopt;
    state_.armed = false;
    CoreAccess::with_quotes(core_, [&](QuoteState& q) { q.flip(ch); });
    log::debug(kLogTarget, "SmartSymbol(replace): press2 {}, count={}", direction, chars.size());
    return bridge::ReplaceBackward{static_cast<uint32_t>(chars.size()), *other};
  }
  if (!other) return std::nullopt;
  state_.armed = false;
  state_.held.reset();
  // The other form replaces the held one, so nothing is pending any more.
  state_.hold_requested = false;
  state_.pending.reset();
  state_.pending_at.reset();
  CoreAccess::with_quotes(core_, [&](QuoteState& q) { q.flip(ch); });
  log::debug(kLogTarget, "SmartSymbol(HoldComposition): press2 {}", direction);
  return bridge::CommitReplacingHeld{*other, s.chinese_mode};
}

bool PunctFeature::pending_locked(uint32_t timeout_ms) {
  if (!state_.pending || !state_.pending_at) return false;
  const auto now = CoreAccess::now(core_);
  const auto elapsed = now > *state_.pending_at ? now - *state_.pending_at : std::chrono::steady_clock::duration::zero();
  return elapsed < std::chrono::milliseconds(timeout_ms);
}

std::optional<std::string> PunctFeature::hold_request() {
  std::lock_guard lock(mutex_);
  if (!state_.armed || !state_.hold_requested || !state_.held) return std::nullopt;
  return state_.held;
}

void PunctFeature::hold_pending(std::string_view text) {
  std::lock_guard lock(mutex_);
  state_.hold_requested = false;
  state_.pending = std::string(text);
  state_.pending_at = CoreAccess::now(core_);
}

std::optional<std::string> PunctFeature::pending_text(const ConfigBundle& cfg) {
  const uint32_t timeout = timeout_of(cfg.config.input.symbol);
  std::lock_guard lock(mutex_);
  if (!pending_locked(timeout)) return std::nullopt;
  return state_.pending;
}

void PunctFeature::drop_pending() {
  std::lock_guard lock(mutex_);
  state_.pending.reset();
  state_.pending_at.reset();
}

std::optional<KeyAction> PunctFeature::on_trigger(InputState& s, char32_t ch, uint16_t preceding,
                                                  const ConfigBundle& cfg) {
  const config::SymbolConfig& symbol = cfg.config.input.symbol;
  if (!symbol.smart_mode && !symbol.english_punct_mode && !symbol.english_mode) return std::nullopt;
  const config::SmartMethod method = effective_smart_method(cfg);
  std::lock_guard lock(mutex_);
  return second_press(s, ch, preceding, method, timeout_of(symbol), cfg);
}

void PunctFeature::arm_after_commit(InputState& s, char32_t trigger, std::string_view text, const ConfigBundle& cfg) {
  const config::SymbolConfig& symbol = cfg.config.input.symbol;
  if (!symbol.smart_mode || !s.chinese_punct || text.empty() || symbol.smart_chars.find(text) == std::string::npos) {
    return;
  }
  std::lock_guard lock(mutex_);
  state_.armed = true;
  state_.trigger = trigger;
  state_.press1 = std::string(text);
  state_.at = CoreAccess::now(core_);
  state_.chinese_mode = s.chinese_mode;
  state_.chinese_punct = true;
  state_.held.reset();
  state_.reverse = false;
  log::debug(kLogTarget, "SmartSymbol(mode trigger): armed after commit: chars={}", decode_utf8(text).size());
}

std::optional<KeyAction> PunctFeature::english_mode_smart_symbol(InputState& s, char32_t ch, uint16_t preceding,
                                                                 std::string_view text, const ConfigBundle& cfg) {
  const config::SymbolConfig& symbol = cfg.config.input.symbol;
  if (!symbol.english_mode) return std::nullopt;
  const config::SmartMethod method = effective_smart_method(cfg);
  std::lock_guard lock(mutex_);
  if (auto reply = second_press(s, ch, preceding, method, timeout_of(symbol), cfg)) return reply;
  if (!text_contains_char(symbol.english_chars, ch)) {
    disarm_locked();
    return std::nullopt;
  }
  state_.armed = true;
  state_.trigger = ch;
  state_.press1 = std::string(text);
  state_.at = CoreAccess::now(core_);
  state_.chinese_mode = s.chinese_mode;
  state_.chinese_punct = s.chinese_punct;
  state_.held.reset();
  state_.reverse = true;
  log::debug(kLogTarget, "SmartSymbol(english mode): press1 armed: chars={}", decode_utf8(text).size());
  return std::nullopt;
}

}  // namespace kavelune::coordinator::learning
