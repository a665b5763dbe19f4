/*
 * Answers one input from a code table, an optional pinyin engine and an optional English engine,
 * and merges their candidates into one ranked list. convert handles input up to the code length
 * limit and hands longer input to convert_overflow; both gather candidates, pass them through
 * merge_mixed_candidates and then set the flags of the output. The commit paths, in convert,
 * top_code_split and auto_commit_text, start from the code table's own decision and let English or
 * pinyin hold it back, sharing pinyin_blocks_commit for the latter. The methods keep no state
 * between calls, so pinyin may be asked several times for one input.
 */
#include "kavelune/engine/mixed/mixed_engine.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/text_slots.h"

namespace kavelune::engine::mixed {
namespace {

using lexicon::CandidateSource;

// Bytes of the first `chars` characters of a text (all of it when it is shorter).
size_t prefix_bytes(std::string_view text, size_t chars) {
  // Counts lead bytes and stops at the one after the last wanted character, so a UTF-8 character
  // is not split: for "工a" with chars 1 it passes bytes 0 to 2 and returns 3.
  size_t i = 0;
  for (size_t seen = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == chars) break;
  }
  return i;
}

bool is_pinyin(const Candidate& c) { return c.source == CandidateSource::pinyin; }

// A candidate that covers the whole input, `consumed_len` (bytes) set or not.
bool covers(const Candidate& c, std::string_view input) { return c.consumed_len == 0 || c.consumed_len >= input.size(); }

// Sort rank, lower first. A code-table candidate whose code is the whole input gets 0; its other
// candidates, and an English one whose code equals the lowered input, get 2; pinyin and the
// remaining English candidates get 3.
int mixed_class(const Candidate& c, std::string_view input, std::string_view lowered) {
  if (c.source == CandidateSource::code_table) return c.code == input ? 0 : 2;
  if (c.source == CandidateSource::english && c.code == lowered) return 2;
  return 3;
}

// Turns a failure into nullopt, so a failing pinyin or English half costs its own candidates and
// not the whole conversion.
std::optional<ConvertOutput> quiet(Result<ConvertOutput> out) {
  if (!out) return std::nullopt;
  return std::move(*out);
}

void append(std::vector<Candidate>& to, std::vector<Candidate> from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

bool has_source(const std::vector<Candidate>& list, CandidateSource source) {
  return std::any_of(list.begin(), list.end(), [source](const Candidate& c) { return c.source == source; });
}

// The composition the pinyin engine read, when it read one.
void take_pinyin_input(ConvertOutput& out, std::string_view input, const std::optional<ConvertOutput>& pinyin) {
  // Two or more segments are needed before pinyin's form of the input replaces the typed one; with
  // fewer, a form that differs still goes to preedit.
  out.input = pinyin && pinyin->segments.size() >= 2 && !pinyin->input.empty() ? pinyin->input : std::string(input);
  if (pinyin && !pinyin->input.empty() && pinyin->input != input) out.preedit = pinyin->input;
}

}  // namespace

MixedEngineSettings mixed_engine_settings(const MixSettings& mix, size_t max_code_length) {
  MixedEngineSettings s;
  // A zero minimum is replaced by a default, here 2 and for English 3, so neither half can be set
  // to start at length 0.
  s.min_pinyin_length = mix.min_pinyin_length == 0 ? 2 : static_cast<size_t>(mix.min_pinyin_length);
  s.max_code_length = max_code_length;
  s.min_english_length = mix.min_english_length == 0 ? 3 : static_cast<size_t>(mix.min_english_length);
  s.pinyin_word_min_weight = mix.pinyin_word_min_weight;
  s.pinyin_partial_candidates = mix.pinyin_partial_candidates;
  s.pinyin_partial_candidates_overflow = mix.pinyin_partial_candidates_overflow;
  s.auto_commit_block_on_pinyin = mix.auto_commit_block_on_pinyin;
  s.pinyin_only_overflow = mix.pinyin_only_overflow;
  s.top_code_override_pinyin = mix.top_code_override_pinyin;
  s.show_source_hint = mix.show_source_hint;
  s.auto_commit_block_on_english = mix.auto_commit_block_on_english;
  s.block_commit_on_pinyin_word = mix.block_commit_on_pinyin_word;
  return s;
}

void merge_mixed_candidates(std::vector<Candidate>& candidates, size_t wanted, std::string_view input,
                            std::string_view lowered) {
  // Ordered over indices, each class worked out once: a candidate is large, and a sort that
  // moves them moves each several times.
  std::vector<int> classes(candidates.size());
  std::vector<uint32_t> order(candidates.size());
  for (uint32_t i = 0; i < candidates.size(); ++i) {
    classes[i] = mixed_class(candidates[i], input, lowered);
    order[i] = i;
  }
  // The sort has to be stable: within a class, candidates keep the order in which they were
  // appended, so each engine's own ranking survives. It also means the append order decides
  // whether pinyin or English leads in class 3: pinyin in convert, English in convert_overflow.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return classes[a] < classes[b]; });

  // The first candidate of each text, in that order; a later one of the same source lends it its
  // codes. Candidates stay where they are until the chosen ones are moved out, once.
  std::vector<uint32_t> firsts;
  firsts.reserve(order.size());
  lexicon::TextSlots seen(candidates.size());
  for (const uint32_t i : order) {
    const Candidate& c = candidates[i];
    if (const auto at = seen.find_or_add(candidates, c.text, i)) {
      Candidate& first = candidates[*at];
      // Codes of another source mean something else.
      if (first.source == c.source) first.add_codes_of(c);
      continue;
    }
    firsts.push_back(i);
  }

  if (firsts.size() > wanted) {
    const auto pinyin_at = [&](uint32_t i) { return is_pinyin(candidates[i]); };
    // A fifth of a shortened list is kept for pinyin. With wanted 10 the quota is 2: if the first
    // ten hold no pinyin, up to two pinyin entries from beyond them are lifted, as many of the
    // last others among the ten are dropped, and the lifted ones go to the end. Below wanted 5 the
    // quota is 0 and the list is simply cut.
    const size_t quota = wanted / 5;
    const size_t shown = static_cast<size_t>(std::count_if(firsts.begin(), firsts.begin() + wanted, pinyin_at));
    std::vector<uint32_t> lifted;
    if (shown < quota) {
      for (size_t k = wanted; k < firsts.size() && lifted.size() < quota - shown; ++k) {
        if (pinyin_at(firsts[k])) lifted.push_back(firsts[k]);
      }
    }
    firsts.resize(wanted);
    size_t to_remove = lifted.size();
    // Walking down from the end means an erase shifts just positions already visited. The window
    // holds wanted - shown entries that are not pinyin and at most quota - shown are removed, so
    // there are enough of them and the size returns to wanted.
    for (size_t k = wanted; k-- > 0 && to_remove > 0;) {
      if (pinyin_at(firsts[k])) continue;
      firsts.erase(firsts.begin() + static_cast<std::ptrdiff_t>(k));
      --to_remove;
    }
    firsts.insert(firsts.end(), lifted.begin(), lifted.end());
  }
  std::vector<Candidate> kept;
  kept.reserve(firsts.size());
  for (const uint32_t i : firsts) kept.push_back(std::move(candidates[i]));
  candidates = std::move(kept);
}

void mark_pinyin_source(std::vector<Candidate>& candidates) {
  for (Candidate& c : candidates) {
    if (!is_pinyin(c)) continue;
    c.code_hint = c.code_hint.empty() ? "拼" : "拼|" + c.code_hint;
  }
}

// primary must not be null, since the methods call it unchecked. A null secondary or english means
// that half is absent, and is tested for before use.
MixedEngine::MixedEngine(std::shared_ptr<Engine> primary, std::shared_ptr<Engine> secondary,
                         std::shared_ptr<Engine> english, MixedEngineSettings settings)
    : primary_(std::move(primary)),
      secondary_(std::move(secondary)),
      english_(std::move(english)),
      settings_(settings) {}

// The result is a view into the caller's text, cut by characters and not by bytes.
std::string_view MixedEngine::code_prefix(std::string_view input) const {
  return input.substr(0, prefix_bytes(input, settings_.max_code_length));
}

// cut is raised but not lowered here, so a caller can pass one flag through several sources. The
// query is lowered, in line with mixed_class, which compares English codes with the lowered input.
std::vector<Candidate> MixedEngine::english_candidates(std::string_view input, size_t wanted, bool& cut) const {
  if (!english_ || utf8_code_point_count(input) < settings_.min_english_length) return {};
  auto out = quiet(english_->convert(to_lower(input), wanted));
  if (!out) return {};
  cut = cut || out->cut_at_limit;
  return std::move(out->candidates);
}

bool MixedEngine::pinyin_blocks_commit(std::string_view input, bool has_pinyin) const {
  if (has_pinyin && settings_.auto_commit_block_on_pinyin) return true;
  if (!settings_.block_commit_on_pinyin_word || !secondary_) return false;
  // The minimum is above zero exactly when the head is not empty. A head that is one complete
  // syllable blocks the commit by itself, whatever the weight of its words.
  if (std::min(utf8_code_point_count(input), settings_.max_code_length) > 0) {
    const std::string_view head = code_prefix(input);
    if (secondary_->is_complete_pinyin(head) && secondary_->syllable_count(head) == 1) return true;
  }
  if (!secondary_->is_complete_pinyin(input)) return false;
  const auto out = quiet(secondary_->convert(input, 8));
  if (!out || out->candidates.empty()) return false;
  const Candidate& first = out->candidates.front();
  // Just the first result is weighed: it has to cover the input, have at least two characters and
  // reach the minimum weight, so a single character such as 你 does not block here.
  return covers(first, input) && utf8_code_point_count(first.text) >= 2 && first.weight >= settings_.pinyin_word_min_weight;
}

// True when the input reads better as a code with more text after it: the head is a known code and
// pinyin's first candidate covers just part of the input. An English code, or input that can still
// grow into pinyin, rules it out. A consumed_len of 0 stands for full coverage, so it gives false.
bool MixedEngine::prefers_code_overflow(std::string_view input) const {
  if (settings_.max_code_length == 0 || !secondary_) return false;
  if (english_ && english_->has_code(to_lower(input))) return false;
  // The quick tests first: asking pinyin is nearly all the work here.
  if (!primary_->has_code(code_prefix(input)) || secondary_->is_pinyin_prefix(input)) return false;
  const auto out = quiet(secondary_->convert(input, 1));
  if (!out || out->candidates.empty()) return false;
  // The engines are immutable, so asking pinyin again would give the same first candidate.
  const Candidate& first = out->candidates.front();
  return first.consumed_len != 0 && first.consumed_len < input.size();
}

Result<ConvertOutput> MixedEngine::convert(std::string_view input, size_t wanted) const {
  if (input.empty()) return ConvertOutput{};
  // The length is in characters. A limit of 0 turns the overflow path off, and input of any length
  // is then handled below.
  if (settings_.max_code_length > 0 && utf8_code_point_count(input) > settings_.max_code_length) {
    return convert_overflow(input, wanted);
  }
  auto code = primary_->convert(input, wanted);
  // The primary's error is the one failure passed on from here; those of the other halves go
  // through quiet.
  if (!code) return code;
  std::optional<ConvertOutput> pinyin;
  if (secondary_ && utf8_code_point_count(input) >= settings_.min_pinyin_length) {
    pinyin = quiet(secondary_->convert_opts(input, wanted, !settings_.pinyin_partial_candidates, false));
  }
  // Has to be taken before the pinyin candidates are moved into out below, after which the list
  // would look empty.
  const bool has_pinyin = pinyin && !pinyin->candidates.empty();

  ConvertOutput out;
  out.cut_at_limit = code->cut_at_limit || (pinyin && pinyin->cut_at_limit);
  out.candidates = std::move(code->candidates);
  if (pinyin) append(out.candidates, std::move(pinyin->candidates));
  append(out.candidates, english_candidates(input, wanted, out.cut_at_limit));
  merge_mixed_candidates(out.candidates, wanted, input, to_lower(input));
  // The merge leaves at most wanted entries, so a list that is exactly full is reported as cut
  // even if nothing was dropped.
  out.cut_at_limit = out.cut_at_limit || out.candidates.size() >= wanted;
  if (settings_.show_source_hint) mark_pinyin_source(out.candidates);

  if (code->has_auto_commit && !code->auto_commit.empty()) {
    const std::string& text = code->auto_commit;
    // Besides the English and pinyin checks, the text to commit must still be in the merged list;
    // one that the merge cut away is not committed.
    const bool blocked =
        (settings_.auto_commit_block_on_english && has_source(out.candidates, CandidateSource::english)) ||
        pinyin_blocks_commit(input, has_pinyin) ||
        std::none_of(out.candidates.begin(), out.candidates.end(), [&](const Candidate& c) { return c.text == text; });
    if (!blocked) {
      out.has_auto_commit = true;
      out.auto_commit = text;
    }
  }
  out.clear_at_max = code->clear_at_max;
  // The code table's wish to clear the input at full length is overruled while pinyin has
  // candidates or the input can still grow into pinyin.
  if (settings_.auto_commit_block_on_pinyin &&
      (has_pinyin || (secondary_ && !has_pinyin && secondary_->is_pinyin_prefix(input)))) {
    out.clear_at_max = false;
  }
  take_pinyin_input(out, input, pinyin);
  out.hints = std::move(code->hints);
  out.is_empty = out.candidates.empty();
  return out;
}

ConvertOutput MixedEngine::convert_overflow(std::string_view input, size_t wanted) const {
  // Without a pinyin half the code table's answer is returned unmerged, and its failure becomes an
  // empty output, since this method has no way to return an error.
  if (!secondary_) return quiet(primary_->convert(input, wanted)).value_or(ConvertOutput{});
  // Although over the limit, the input may itself be a code or the start of a longer one; its
  // codes are then looked up in full, not just by the head.
  const bool code_hit = primary_->has_code(input) || primary_->has_longer_code(input);
  const std::string_view head = code_prefix(input);
  bool cut = false;
  auto codes_of = [&](std::string_view code) {
    auto out = quiet(primary_->convert(code, wanted));
    if (!out) return std::vector<Candidate>{};
    cut = cut || out->cut_at_limit;
    return std::move(out->candidates);
  };
  std::optional<ConvertOutput> pinyin =
      quiet(secondary_->convert_opts(input, wanted, !settings_.pinyin_partial_candidates_overflow, true));
  if (pinyin) cut = cut || pinyin->cut_at_limit;
  std::vector<Candidate> pinyin_candidates = pinyin ? std::move(pinyin->candidates) : std::vector<Candidate>{};

  std::vector<Candidate> list;
  if (!settings_.pinyin_only_overflow) {
    list = codes_of(head);
    if (code_hit) append(list, codes_of(input));
    // Candidates found through the head were matched against the head, so the flag is worked out
    // again for the whole input. This runs before English and pinyin are appended, whose flags
    // stay as they are.
    for (Candidate& c : list) set_flag(c, CandidateFlag::exact_match, c.code == input);
    append(list, english_candidates(input, wanted, cut));
    append(list, std::move(pinyin_candidates));
  } else {
    std::vector<Candidate> english = english_candidates(input, wanted, cut);
    if (code_hit || prefers_code_overflow(input)) {
      if (code_hit) {
        list = codes_of(input);
      } else {
        list = codes_of(head);
        for (Candidate& c : list) {
          set_flag(c, CandidateFlag::exact_match, false);
          // These candidates account for the head alone: with a limit of 4 and the input "ggttx",
          // consumed_len becomes 4 and "x" is left over. In the merge they rank 2, ahead of pinyin
          // at 3.
          c.consumed_len = head.size();
        }
      }
    }
    append(list, std::move(english));
    append(list, std::move(pinyin_candidates));
  }
  merge_mixed_candidates(list, wanted, input, to_lower(input));
  if (settings_.show_source_hint) mark_pinyin_source(list);

  ConvertOutput out;
  out.cut_at_limit = cut || list.size() >= wanted;
  out.candidates = std::move(list);
  take_pinyin_input(out, input, pinyin);
  out.is_empty = out.candidates.empty();
  return out;
}

// Both options are ignored, because convert chooses those of the pinyin half from the settings.
Result<ConvertOutput> MixedEngine::convert_opts(std::string_view input, size_t wanted_count, bool,
                                                std::optional<bool>) const {
  return convert(input, wanted_count);
}

void MixedEngine::reset() const {
  primary_->reset();
  if (secondary_) secondary_->reset();
}

std::optional<std::pair<std::string, std::string>> MixedEngine::top_code_split(std::string_view input) const {
  // English and pinyin can hold back a split just for input over the limit, and
  // top_code_override_pinyin skips even that; otherwise the primary decides alone. A pinyin
  // conversion that fails counts as no pinyin.
  if (settings_.max_code_length > 0 && utf8_code_point_count(input) > settings_.max_code_length &&
      !settings_.top_code_override_pinyin) {
    bool cut = false;
    if (settings_.auto_commit_block_on_english && !english_candidates(input, 1, cut).empty()) return std::nullopt;
    if (secondary_) {
      bool has_pinyin = false;
      if (const auto out = quiet(secondary_->convert(input, 1))) {
        const bool found = !out->candidates.empty();
        if (settings_.pinyin_only_overflow && found) {
          // Pinyin found something for the over-long input. Only when the input reads better as
          // codes does the code table split it, and then the pinyin reading just outweighed must
          // not hold the split back: counted as pinyin here, it would block every such split
          // under the default auto_commit_block_on_pinyin, and the split would never happen
          // while pinyin offers anything.
          if (!prefers_code_overflow(input)) return std::nullopt;
          has_pinyin = false;
        } else {
          has_pinyin = found;
        }
      }
      if (pinyin_blocks_commit(input, has_pinyin)) return std::nullopt;
    }
  }
  return primary_->top_code_split(input);
}

bool MixedEngine::set_dict_enabled(std::string_view name, bool enabled) {
  // Both calls are made before the results are combined; written as one || expression, the pinyin
  // half would be skipped whenever the primary returned true.
  const bool primary = primary_->set_dict_enabled(name, enabled);
  const bool secondary = secondary_ && secondary_->set_dict_enabled(name, enabled);
  return primary || secondary;
}

// Pinyin is judged by the list passed in, where convert uses the pinyin engine's raw result: after
// a merge, a pinyin text that a code candidate also has no longer counts here. If no code matches,
// the primary is still asked, with an empty list.
std::optional<std::string> MixedEngine::auto_commit_text(std::string_view input,
                                                         const std::vector<Candidate>& candidates) const {
  if (settings_.auto_commit_block_on_english && has_source(candidates, CandidateSource::english)) return std::nullopt;
  if (pinyin_blocks_commit(input, has_source(candidates, CandidateSource::pinyin))) return std::nullopt;
  // The code table commits only a candidate whose code is the whole input: the others cannot
  // change its answer, so they are not copied (this runs on every key).
  std::vector<Candidate> codes;
  for (const Candidate& c : candidates) {
    if (c.source == CandidateSource::code_table && c.code == input) codes.push_back(c);
  }
  return primary_->auto_commit_text(input, codes);
}

}  // namespace kavelune::engine::mixed
