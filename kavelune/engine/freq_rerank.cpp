/*
 * Reorders a candidate list by how often and how recently its words were used, and works out the
 * settings that steer this. `apply_freq_rerank` picks the storage schemes, reads the matching
 * usage records in one batch, and hands them to a pinyin or a code-table ordering. Both orderings
 * sort a vector of indices, so scores and classes can stay indexed by the incoming position until
 * the candidates are moved. With no records the list is left as it came. The `EngineManager`
 * methods at the end resolve settings and half-life per scheme and cache them under
 * `freq_settings_mutex_`.
 */
#include "kavelune/engine/freq_rerank.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/engine/codetable_settings.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/schema_id.h"

namespace kavelune::engine {
namespace {

// Makes `exp(-kLn2 * x)` equal to 2^-x, so a record loses half its weight with each half-life.
constexpr double kLn2 = 0.6931471805599453;
// In hours; stands in when the configured half-life is zero, negative or NaN.
constexpr double kDefaultHalfLife = 72.0;
// Caps the exponent used by `position_key`. Dividing by 2^64 already brings any realistic index to
// key 0, so a larger score could not move a candidate further.
constexpr double kMaxScore = 64.0;

// Tells which characters count as a word on their own in `freq_word_count`. Both ends of each
// range are inclusive.
bool is_word_char(char32_t c) {
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range kRanges[] = {
      {0x2E80, 0x2EFF},   {0x2F00, 0x2FDF},   {0x31C0, 0x31EF},   {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF},   {0xE000, 0xF8FF},   {0xF900, 0xFAFF},   {0x20000, 0x323AF},
      {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD},
  };
  return std::any_of(std::begin(kRanges), std::end(kRanges), [c](const Range& r) { return r.lo <= c && c <= r.hi; });
}

// floor(i / 2^s) for a positive score, clamped into the unsigned range.
uint64_t position_key(size_t i, double score) {
  // Written as a negation so that NaN also lands here. An unscored candidate keeps its own index
  // as key. With a score of 2, index 9 gets floor(9 / 4) = 2 and competes with the candidates
  // around place 2.
  if (!(score > 0)) return i;
  const double key = std::floor(static_cast<double>(i) / std::exp2(score));
  if (!(key > 0)) return 0;
  // The literal rounds to 2^64 as a double. Casting a value that large to `uint64_t` is undefined,
  // so it is clamped first.
  if (key >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(key);
}

// Sort data for one candidate, held at the candidate's index before the reorder.
struct Entry {
  uint64_t key = 0;
  bool pinned = false;
  double score = 0;
};

// `order[k]` is the old index of the candidate that ends up at place k. It must be a permutation
// of all indices: a repeated one would read a moved-from candidate, a missing one would drop a
// candidate.
void apply_order(std::vector<Candidate>& candidates, const std::vector<size_t>& order) {
  std::vector<Candidate> sorted;
  sorted.reserve(candidates.size());
  for (size_t i : order) sorted.push_back(std::move(candidates[i]));
  candidates = std::move(sorted);
}

// Expects `sorted` after `apply_order`, while `entries` still goes by old index; hence the text is
// read at `after` and the score at `before`.
void log_moves(const std::vector<Candidate>& sorted, const std::vector<size_t>& order, const std::vector<Entry>& entries,
               size_t records) {
  if (!log::enabled(log::Level::trace, kFreqRerankTarget)) return;
  std::string moved;
  for (size_t after = 0; after < order.size(); ++after) {
    const size_t before = order[after];
    if (!(entries[before].score > 0)) continue;
    if (!moved.empty()) moved.push_back(' ');
    moved += fmt::format("{}:{}->{}(p={:.2f})", sorted[after].text, before, after, entries[before].score);
  }
  if (moved.empty()) {
    log::trace(kFreqRerankTarget, "词频重排：无候选移位 records={}", records);
  } else {
    log::trace(kFreqRerankTarget, "词频重排 records={} moved={}", records, moved);
  }
}

// `with_pins` is set for the pinyin order alone. There an exact-match phrase is pinned ahead of
// everything else, whatever its score.
std::vector<Entry> score_entries(const std::vector<Candidate>& candidates, const FreqRecordMap& records,
                                 const FreqRerankSettings& settings, const FreqOrderInputs& inputs, bool with_pins) {
  std::vector<Entry> entries(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    entries[i].score = freq_score(c, records, inputs.now, inputs.half_life, settings.promote_prefix);
    entries[i].key = position_key(i, entries[i].score);
    entries[i].pinned = with_pins && c.phrase && flag(c, CandidateFlag::exact_match);
  }
  return entries;
}

void reorder_pinyin(std::vector<Candidate>& candidates, std::string_view code, const FreqRecordMap& records,
                    const FreqRerankSettings& settings, const FreqOrderInputs& inputs) {
  const std::vector<Entry> entries = score_entries(candidates, records, settings, inputs, true);
  // A `consumed_len` of 0 means the candidate covers the whole code, so it ranks with the longest
  // ones.
  const auto consumed = [&](const Candidate& c) { return c.consumed_len == 0 ? code.size() : c.consumed_len; };
  std::vector<size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Frequency decides late: pins, consumed length and the pinyin class keys come first, so a
  // much-used word never passes one that covers more of the input. Equal candidates keep their
  // incoming order because the sort is stable.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Entry& ea = entries[a];
    const Entry& eb = entries[b];
    if (ea.pinned != eb.pinned) return ea.pinned;
    if (ea.pinned) return false;  // pinned candidates keep the order they had
    const Candidate& ca = candidates[a];
    const Candidate& cb = candidates[b];
    if (consumed(ca) != consumed(cb)) return consumed(ca) > consumed(cb);
    const auto ka = pinyin_class_keys(ca);
    const auto kb = pinyin_class_keys(cb);
    if (ka != kb) return ka < kb;
    if (ea.key != eb.key) return ea.key < eb.key;
    // Settles equal keys in favour of the used word. At index 1 a score of 0.5 gives floor(1 /
    // 1.41) = 0, the same key as an unscored index 0, and the higher score puts it first.
    return ea.score > eb.score;
  });
  apply_order(candidates, order);
  log_moves(candidates, order, entries, records.size());
}

void reorder_codetable(std::vector<Candidate>& candidates, std::string_view code, const FreqRecordMap& records,
                       const FreqRerankSettings& settings, const FreqOrderInputs& inputs) {
  // Counts characters, not bytes, so a code with multi-byte characters picks the right limit.
  // Codes of four or more characters use `protect_top_n`.
  const size_t chars = utf8_code_point_count(code);
  const uint64_t protect = chars == 1   ? settings.protect_top_n_len1
                           : chars == 2 ? settings.protect_top_n_len2
                           : chars == 3 ? settings.protect_top_n_len3
                                        : settings.protect_top_n;
  // Texts are copied before the sort because `apply_order` moves the candidates away. They are the
  // first exact matches in incoming order; a limit of 0 protects none.
  std::vector<std::string> protected_texts;
  for (const Candidate& c : candidates) {
    if (protected_texts.size() >= protect) break;
    if (flag(c, CandidateFlag::exact_match)) protected_texts.push_back(c.text);
  }

  // Computed up front from the incoming order; in all three strategies a record moves a candidate
  // only within its class.
  std::vector<uint8_t> classes(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) classes[i] = candidate_class(candidates[i], code);
  std::vector<size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), size_t{0});

  if (settings.strategy == FreqStrategy::position) {
    const std::vector<Entry> entries = score_entries(candidates, records, settings, inputs, false);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      if (classes[a] != classes[b]) return classes[a] < classes[b];
      if (entries[a].key != entries[b].key) return entries[a].key < entries[b].key;
      return entries[a].score > entries[b].score;
    });
    apply_order(candidates, order);
    log_moves(candidates, order, entries, records.size());
  } else {
    std::vector<const lexicon::FreqRecord*> found(candidates.size(), nullptr);
    for (size_t i = 0; i < candidates.size(); ++i) {
      if (const auto it = records.find(candidates[i].text); it != records.end()) found[i] = &it->second;
    }
    const bool top = settings.strategy == FreqStrategy::top;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      if (classes[a] != classes[b]) return classes[a] < classes[b];
      const lexicon::FreqRecord* ra = found[a];
      const lexicon::FreqRecord* rb = found[b];
      // Candidates with a record go before those without. Two without compare as equal and keep
      // their order.
      if (!ra || !rb) return ra && !rb;
      // `top` puts the latest use first and breaks ties by count; `step` compares count first and
      // then the latest use.
      if (top) {
        if (ra->last_used != rb->last_used) return ra->last_used > rb->last_used;
        return ra->count > rb->count;
      }
      if (ra->count != rb->count) return ra->count > rb->count;
      return ra->last_used > rb->last_used;
    });
    apply_order(candidates, order);
  }

  // Puts the protected texts back in front, across classes too. Going up in k keeps the places
  // already filled: with A and B protected and C, B, A after the sort, k = 0 gives A, C, B and k =
  // 1 gives A, B, C. The rotate shifts the candidates in between down by one and keeps their
  // order.
  for (size_t k = 0; k < protected_texts.size(); ++k) {
    const auto it = std::find_if(candidates.begin(), candidates.end(),
                                 [&](const Candidate& c) { return c.text == protected_texts[k]; });
    const size_t j = static_cast<size_t>(it - candidates.begin());
    if (it != candidates.end() && j > k) std::rotate(candidates.begin() + k, it, it + 1);
  }
}

int64_t unix_now() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return std::max<int64_t>(seconds, 0);
}

}  // namespace

// Unknown or empty text falls back to `step`.
FreqStrategy parse_freq_strategy(std::string_view text) {
  if (text == "top") return FreqStrategy::top;
  if (text == "position") return FreqStrategy::position;
  return FreqStrategy::step;
}

// Unknown or empty text falls back to `single`.
PromotePrefix parse_promote_prefix(std::string_view text) {
  if (text == "none") return PromotePrefix::none;
  if (text == "all") return PromotePrefix::all;
  return PromotePrefix::single;
}

double effective_half_life(double hours) { return hours > 0 ? hours : kDefaultHalfLife; }

// Counts each word character as one word and each unbroken run of other non-space characters as
// one. "ab cd" gives 2, and "ab中文" gives 3.
size_t freq_word_count(std::string_view text) {
  size_t words = 0;
  bool in_run = false;
  for (const char32_t c : decode_utf8(text)) {
    if (is_word_char(c)) {
      ++words;
      in_run = false;
    } else if (is_unicode_space(c)) {
      in_run = false;
    } else if (!in_run) {
      ++words;
      in_run = true;
    }
  }
  return words;
}

// Lower classes sort first in the code-table order. Exact phrases and code-table entries whose
// code equals the input share class 0. A pinyin candidate reaches class 1 only if it is all
// common, covers the whole input and is no completion, partial, abbreviated or fuzzy match;
// otherwise it falls to 4, behind longer code-table entries in 2.
uint8_t candidate_class(const Candidate& c, std::string_view code) {
  if (c.phrase) return flag(c, CandidateFlag::exact_match) ? 0 : 3;
  switch (c.source) {
    case lexicon::CandidateSource::code_table:
      return c.code == code ? 0 : 2;
    case lexicon::CandidateSource::pinyin: {
      const bool whole = c.consumed_len == 0 || c.consumed_len >= code.size();
      const bool plain = !flag(c, CandidateFlag::is_completion) && !flag(c, CandidateFlag::is_partial) &&
                         !flag(c, CandidateFlag::is_abbrev) && !flag(c, CandidateFlag::is_fuzzy);
      return flag(c, CandidateFlag::all_common) && plain && whole ? 1 : 4;
    }
    case lexicon::CandidateSource::english:
      return 4;
    default:
      return 3;
  }
}

// Chooses the code a record is looked up under. A code-table word with code "abcd" offered for
// "ab" is looked up under "ab", while a pinyin word goes by its own code unless that is empty.
std::string freq_key_code(std::string_view code, const Candidate& c, bool code_scope_input) {
  const bool typed = c.source == lexicon::CandidateSource::code_table ||
                     (c.source == lexicon::CandidateSource::english && code_scope_input) || c.code.empty();
  return typed ? std::string(code) : c.code;
}

double freq_score(const Candidate& c, const FreqRecordMap& records, int64_t now, double half_life,
                  PromotePrefix promote_prefix) {
  // Such completions can be barred from promotion: `none` bars them all, `single` those of more
  // than one word, and `all` lets them through.
  if (untrusted_completion(c)) {
    if (promote_prefix == PromotePrefix::none) return 0;
    if (promote_prefix == PromotePrefix::single && freq_word_count(c.text) > 1) return 0;
  }
  const auto it = records.find(c.text);
  if (it == records.end()) return 0;
  int64_t elapsed = 0;
  // A last use in the future (a clock set back) counts as now.
  if (now > it->second.last_used) elapsed = now - it->second.last_used;
  // Seconds become hours, then half-lives. A count of 4 last used 72 hours ago with a half-life of
  // 72 gives 4 * 0.5 = 2, less one for each extra syllable.
  const double s = std::exp(-kLn2 * static_cast<double>(elapsed) / 3600.0 / half_life) * it->second.count -
                   static_cast<double>(extra_syllables(c));
  // Drops faint scores, and NaN with them, so a single use stops counting once it is older than
  // one half-life.
  if (!(s >= 0.5)) return 0;
  return std::min(s, kMaxScore);
}

FreqRecordMap collect_freq_records(lexicon::Store& store, const FreqStorageKeys& keys,
                                   const FreqRerankSettings& settings, const std::vector<Candidate>& candidates,
                                   std::string_view code) {
  // Borrows the scheme and text from `keys` and `candidates`, which must stay unchanged until the
  // records are built.
  struct Want {
    const std::string* scheme;
    std::string code;
    const std::string* text;
  };
  std::vector<Want> wants;
  for (const Candidate& c : candidates) {
    // Phrases and candidates that cover just part of the input are not looked up.
    if (c.phrase || (c.consumed_len != 0 && c.consumed_len < code.size())) continue;
    const std::optional<std::string>* scheme = &keys.single;
    if (keys.mixed) {
      if (c.source == lexicon::CandidateSource::code_table) {
        scheme = &keys.codetable;
      } else if (c.source == lexicon::CandidateSource::pinyin) {
        scheme = &keys.pinyin;
      } else {
        // In a mixed scheme, a candidate from neither the code table nor pinyin has no storage
        // scheme here, so it is not looked up.
        continue;
      }
    }
    if (!*scheme) continue;
    std::string key_code = freq_key_code(code, c, settings.code_scope_input);
    // A key part with a NUL byte can have no row, and the store refuses the whole read for it.
    if (key_code.find('\0') != std::string::npos || c.text.find('\0') != std::string::npos) continue;
    wants.push_back({&**scheme, std::move(key_code), &c.text});
  }
  FreqRecordMap records;
  if (wants.empty()) return records;
  std::vector<lexicon::FreqLookup> lookups;
  lookups.reserve(wants.size());
  for (const Want& w : wants) lookups.push_back({*w.scheme, w.code, *w.text});
  const auto values = store.read_freqs(lookups);
  // Answers are matched to `wants` by index, so a failed read or a differing size yields no
  // records, and the order stays as it was.
  if (!values || values->size() != wants.size()) return records;
  for (size_t i = 0; i < wants.size(); ++i) {
    const auto& value = (*values)[i];
    // Records are keyed by text alone. If two candidates share a text under different codes, the
    // later one with a nonzero count wins and serves both.
    if (value && value->count != 0) records.insert_or_assign(*wants[i].text, *value);
  }
  return records;
}

void reorder_by_freq(std::vector<Candidate>& candidates, std::string_view code, const FreqRecordMap& records,
                     const FreqRerankSettings& settings, const FreqOrderInputs& inputs) {
  if (records.empty() || candidates.size() < 2) return;
  if (inputs.pinyin_path) {
    reorder_pinyin(candidates, code, records, settings, inputs);
  } else {
    reorder_codetable(candidates, code, records, settings, inputs);
  }
}

void apply_freq_rerank(EngineManager& manager, lexicon::Store* store, std::string_view scheme,
                       const FreqRerankSettings& settings, std::vector<Candidate>& candidates, std::string_view code) {
  if (!store || code.empty() || candidates.size() < 2 || !settings.enabled) return;

  FreqStorageKeys keys;
  if (manager.engine_type_of(scheme) == "mixed") {
    keys.mixed = true;
    keys.codetable = manager.storage_schema_id_for_source(scheme, 1);
    keys.pinyin = manager.storage_schema_id_for_source(scheme, 2);
  } else {
    keys.single = manager.storage_schema_id(scheme);
  }
  const FreqRecordMap records = collect_freq_records(*store, keys, settings, candidates, code);
  if (records.empty()) return;

  FreqOrderInputs inputs;
  const auto engine = manager.current_engine();
  // The path follows the engine now active, not the scheme id; with no engine the code-table order
  // is used.
  inputs.pinyin_path = engine && engine->kind() == EngineKind::pinyin;
  // The order of `top` and `step` reads no scores, so it needs neither the half-life nor the time
  // (the code-table half-life costs a read of the scheme file).
  if (inputs.pinyin_path || settings.strategy == FreqStrategy::position) {
    inputs.half_life = effective_half_life(manager.freq_half_life(scheme, inputs.pinyin_path));
    inputs.now = unix_now();
  }
  reorder_by_freq(candidates, code, records, settings, inputs);
}

FreqRerankSettings EngineManager::freq_rerank_settings(std::string_view id) {
  {
    // Held just for the lookup. The settings are worked out unlocked, since that takes other
    // mutexes and may read files; two threads may do so at once, and the later result replaces the
    // earlier.
    std::lock_guard lock(freq_settings_mutex_);
    if (const auto it = freq_settings_.find(std::string(id)); it != freq_settings_.end()) return it->second.settings;
  }
  CodetableSettings global;
  {
    std::lock_guard lock(codetable_mutex_);
    global = codetable_;
  }
  FreqFacts facts;
  facts.settings = freq_settings_of(id, nullptr, global, facts.codetable_half_life);
  std::lock_guard lock(freq_settings_mutex_);
  freq_settings_.insert_or_assign(std::string(id), facts);
  return facts.settings;
}

// For a code-table scheme, an invalid id gets the global values, a given `schema` is merged over
// them, and otherwise the scheme's files are read. `codetable_half_life` is filled in that branch
// alone, which tells `freq_half_life` whether it still has to read them.
FreqRerankSettings EngineManager::freq_settings_of(std::string_view id, const scheme::Schema* schema,
                                                   const CodetableSettings& global,
                                                   std::optional<double>& codetable_half_life) {
  FreqRerankSettings settings;
  {
    // Read for every kind of scheme. The block releases the lock before the English branch takes
    // the same mutex again.
    std::lock_guard lock(english_mutex_);
    settings.code_scope_input = english_.frequency.code_scope == "input";
  }
  if (is_pinyin_scheme(id)) {
    std::lock_guard lock(pinyin_mutex_);
    settings.enabled = pinyin_.frequency.enabled;
    settings.promote_prefix = parse_promote_prefix(pinyin_.frequency.promote_prefix);
    // The pinyin order reads no strategy; this one applies when a pinyin scheme runs on the
    // code-table path.
    settings.strategy = FreqStrategy::step;
  } else if (engine_type_of(id) == "english") {
    std::lock_guard lock(english_mutex_);
    settings.enabled = english_.frequency.enabled;
    settings.promote_prefix = parse_promote_prefix(english_.frequency.promote_prefix);
    settings.strategy = parse_freq_strategy(english_.frequency.strategy);
  } else {
    // `schema`: the file as the caller just read it.
    const CodetableFrequency f =
        !is_valid_schema_id(id) ? global.frequency
        : schema                ? merged_codetable_settings(schema, global).frequency
                                : effective_codetable_settings(id, resource_dir_, overrides_dir_, user_data_dir_, global).frequency;
    settings.enabled = f.enabled;
    settings.promote_prefix = parse_promote_prefix(f.promote_prefix);
    settings.strategy = parse_freq_strategy(f.strategy);
    settings.protect_top_n = f.protect_top_n;
    settings.protect_top_n_len1 = f.protect_top_n_len1;
    settings.protect_top_n_len2 = f.protect_top_n_len2;
    settings.protect_top_n_len3 = f.protect_top_n_len3;
    codetable_half_life = f.half_life;
  }
  return settings;
}

// Returns the configured value as it stands, which may be zero or negative; the caller passes it
// through `effective_half_life`.
double EngineManager::freq_half_life(std::string_view id, bool pinyin_path) {
  if (pinyin_path) {
    std::lock_guard lock(pinyin_mutex_);
    return pinyin_.frequency.half_life;
  }
  if (engine_type_of(id) == "english") {
    std::lock_guard lock(english_mutex_);
    return english_.frequency.half_life;
  }
  {
    std::lock_guard lock(freq_settings_mutex_);
    if (const auto it = freq_settings_.find(std::string(id)); it != freq_settings_.end() && it->second.codetable_half_life) {
      return *it->second.codetable_half_life;
    }
  }
  CodetableSettings global;
  {
    std::lock_guard lock(codetable_mutex_);
    global = codetable_;
  }
  if (!is_valid_schema_id(id)) return global.frequency.half_life;
  const double half_life =
      effective_codetable_settings(id, resource_dir_, overrides_dir_, user_data_dir_, global).frequency.half_life;
  // Kept with the scheme's settings (a pinyin scheme typed on another path has none yet), so
  // that it is forgotten with them.
  std::lock_guard lock(freq_settings_mutex_);
  // Looked up afresh because the lock was released during the read and the entry may be gone. No
  // entry is created here, as it would pass for cached settings in `freq_rerank_settings`.
  if (const auto it = freq_settings_.find(std::string(id)); it != freq_settings_.end()) {
    it->second.codetable_half_life = half_life;
  }
  return half_life;
}

}  // namespace kavelune::engine
