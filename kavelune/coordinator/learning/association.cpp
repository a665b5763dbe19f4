// Entering and leaving the association state, its two providers and the hide timer.
#include "kavelune/coordinator/learning/association.h"

#include <algorithm>
#include <set>
#include <span>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/lexicon/reverse_code_index.h"

namespace kavelune::coordinator::learning {

namespace {

// A delay past this is taken as this, so no setting can overflow the clock.
constexpr uint64_t kMaxHideAfterMs = 24ull * 3600 * 1000;

// Every kind other than "word" and "smart" counts as off, an empty or misspelt one too, so a bad
// setting offers nothing.
bool is_off(std::string_view kind) { return kind != "word" && kind != "smart"; }

std::string_view kind_name(std::string_view kind) { return is_off(kind) ? "off" : kind; }

}  // namespace

std::string_view assoc_exit_name(AssocExit reason) {
  switch (reason) {
    case AssocExit::Dismiss: return "Dismiss";
    case AssocExit::NonSelectKey: return "NonSelectKey";
    case AssocExit::ModeSwitch: return "ModeSwitch";
    case AssocExit::Timeout: return "Timeout";
  }
  return "?";
}

// Only the last code point chooses the list: "第3" ends in a digit and gets the units, while text
// ending in a Latin letter gets nothing.
std::vector<AssocItem> assoc_punct_provider(std::string_view committed, size_t remaining) {
  static constexpr std::string_view kAfterHan[] = {"，", "。", "、", "？", "！", "：", "；"};
  static constexpr std::string_view kAfterDigit[] = {"年", "月", "日", "元", "个", "点", "%", "℃"};
  const std::u32string chars = decode_utf8(committed);
  if (chars.empty() || remaining == 0) return {};
  const char32_t last = chars.back();
  std::span<const std::string_view> list;
  // This range is the basic Han block; a character of an extension block, such as U+3400, falls
  // through to the empty answer.
  if (last >= 0x4E00 && last <= 0x9FFF) {
    list = kAfterHan;
  } else if ((last >= U'0' && last <= U'9') || (last >= 0xFF10 && last <= 0xFF19)) {
    list = kAfterDigit;
  } else {
    return {};
  }
  std::vector<AssocItem> out;
  const size_t n = std::min(remaining, list.size());
  for (size_t i = 0; i < n; ++i) {
    // The weight falls with the place in the full list, so the caller's sort by weight keeps this
    // order: with room for 3 after a Han character the weights are 7, 6, 5.
    out.push_back(AssocItem{std::string(list[i]), std::nullopt, static_cast<int64_t>(list.size() - i), 3});
  }
  return out;
}

AssociationFeature::AssociationFeature(Coordinator& core) : core_(core), timer_(!CoreAccess::manual_clock(core)) {}

bool AssociationFeature::space_commits(const ConfigBundle& cfg) { return cfg.config.input.association.space_commits; }

// The new number is returned under the same lock, so a timer armed with it matches until the next
// bump, and timers armed earlier turn stale.
uint64_t AssociationFeature::bump_generation() {
  std::lock_guard lock(generation_mutex_);
  return ++generation_;
}

uint64_t AssociationFeature::generation() {
  std::lock_guard lock(generation_mutex_);
  return generation_;
}

// Every false return comes before the first write to `s`, so a refused start leaves the caller's
// list and page as they were.
bool AssociationFeature::try_start(InputState& s, std::string_view prefix, const ConfigBundle& cfg) {
  const config::AssociationConfig& a = cfg.config.input.association;
  if (is_off(a.kind) || a.max_count == 0 || prefix.empty()) return false;
  engine::EngineManager& engines = core_.engines();
  std::string scheme = engines.current_schema_id();
  // A mixed scheme's words are looked up under its primary scheme; without one, the current
  // scheme's own id stays.
  if (engines.current_engine_kind() == static_cast<uint8_t>(engine::EngineKind::mixed)) {
    if (auto primary = engines.mixed_primary_schema(scheme)) scheme = *primary;
  }
  const bool smart = a.kind == "smart";
  const size_t most = static_cast<size_t>(std::min<uint64_t>(a.max_count, 1000));

  std::vector<AssocItem> held;
  std::set<std::string, std::less<>> words;
  // Sorting is within one provider's batch, so weights of different providers are never compared:
  // a prefix word of weight 1 still stands before a comma of weight 7.
  auto take = [&](std::vector<AssocItem> offered) {
    std::stable_sort(offered.begin(), offered.end(), [](const AssocItem& x, const AssocItem& y) { return x.weight > y.weight; });
    for (AssocItem& item : offered) {
      if (held.size() >= most) break;
      // The first offer of a word wins, and a duplicate takes no place in the list.
      if (!words.insert(item.word).second) continue;
      held.push_back(std::move(item));
    }
  };
  // History (0) and bigram (1) providers have nothing to offer yet: they are skipped.
  if (a.prefix && held.size() < most && !scheme.empty()) {
    lexicon::ReverseIndexAssocSource source(scheme, [&engines](std::string_view id) { return engines.code_hint_index(id); });
    std::vector<AssocItem> offered;
    for (auto& suggestion : source.suggest(prefix, most - held.size())) {
      offered.push_back(AssocItem{std::move(suggestion.word), std::move(suggestion.continuation), suggestion.weight, 2});
    }
    take(std::move(offered));
  }
  // Punctuation only fills the places left: with a limit of 5 and 3 prefix words held, at most 2
  // are asked for. The kind "word" never gets here.
  if (smart && a.punct && held.size() < most) take(assoc_punct_provider(prefix, most - held.size()));
  if (held.empty()) return false;
  log::debug(kLogTarget, "进入联想态 n={} kind={} mode={}", held.size(), kind_name(a.kind),
             a.mode == "continuous" ? "continuous" : "one_shot");

  s.candidates.clear();
  for (AssocItem& item : held) {
    Candidate c;
    c.text = std::move(item.word);
    // A separate output text is set only when the suffix differs from the word shown: "中国" offered
    // with the suffix "国" shows the whole word and carries "国" as output.
    if (item.suffix && *item.suffix != c.text) c.output_text = std::move(*item.suffix);
    c.source = lexicon::CandidateSource::association;
    s.candidates.push_back(std::move(c));
  }
  s.page = 0;
  s.highlight = 0;
  CoreAccess::set_hover(core_, -1);
  s.preedit = CoreAccess::preedit_display(core_) == 0 ? std::string() : a.hint;

  // Bumped even when no timer is armed below, so that a timer left from an earlier list cannot
  // close this one.
  const uint64_t generation = bump_generation();
  if (a.hide_after_ms != 0 && !CoreAccess::weak(core_).expired()) {
    const uint64_t ms = std::min(a.hide_after_ms, kMaxHideAfterMs);
    // The callback holds the core weakly and finds the feature through it, so a pending timer
    // neither keeps the core alive nor reaches a feature that has gone.
    std::weak_ptr<Coordinator> weak = CoreAccess::weak(core_);
    timer_.arm(CoreAccess::now(core_) + std::chrono::milliseconds(ms), generation, [weak](uint64_t g) {
      if (auto core = weak.lock()) {
        if (auto* self = dynamic_cast<AssociationFeature*>(CoreAccess::seams(*core).association.get())) self->timer_fired(g);
      }
    });
  }
  return true;
}

// The reason only reaches the log; each exit clears the same state. Hiding the window is left to
// the caller, as `timer_fired` does.
void AssociationFeature::exit(InputState& s, int reason) {
  if (!is_association_list(s)) return;
  log::debug(kLogTarget, "退出联想态 reason={} n={}", assoc_exit_name(static_cast<AssocExit>(reason)), s.candidates.size());
  s.candidates.clear();
  s.preedit.clear();
  s.page = 0;
  s.highlight = 0;
  CoreAccess::set_hover(core_, -1);
  bump_generation();
}

bool AssociationFeature::fire_due_timer() { return timer_.fire_due(CoreAccess::now(core_)); }

// `exit` takes the generation mutex while the input mutex is held, so holding the two in the
// opposite order here could deadlock.
void AssociationFeature::timer_fired(uint64_t generation) {
  // The generation is read and let go before the input is taken.
  if (this->generation() != generation) return;
  CoreAccess::with_input(core_, [&](InputState& s) {
    // The list may have been left while this call waited for the input mutex.
    if (!is_association_list(s)) return;
    log::debug(kLogTarget, "联想窗自动隐藏计时到期");
    exit(s, static_cast<int>(AssocExit::Timeout));
    CoreAccess::hide_candidates(core_, s);
  });
}

}  // namespace kavelune::coordinator::learning
