// The candidate query pipeline of normal input, an ordered table of named passes: the engine's
// answer with phrases, the common characters' flag, one stable order, one candidate per text,
// the search-scope filter, frequency re-ranking, hidden and pinned candidates, the fallback list
// and the short-code yield; then the commit decision, a function of its own. The candidates stay
// in the engine's answer: the passes work on positions in it, and the input state's list is the
// answer with the positions the passes left (CandidateList).
#include <algorithm>
#include <cstring>
#include <numeric>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/common_chars.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/query_order.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/freq_rerank.h"
#include "kavelune/lexicon/candidate.h"
#include "kavelune/lexicon/shadow.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator {

using lexicon::CandidateSource;

namespace {

bool single_char(std::string_view text) { return !text.empty() && utf8_char_count(text) == 1; }

// The text hash of every candidate, in list order: the all-common flags and the merge read them.
std::vector<uint64_t> text_hashes(const std::vector<Candidate>& list) {
  std::vector<uint64_t> hashes;
  hashes.reserve(list.size());
  for (const Candidate& c : list) hashes.push_back(quick_text_key(c.text));
  return hashes;
}

// The all-common flag of every candidate but the phrases, from the answers the set remembers.
void mark_common(std::vector<Candidate>& list, std::span<const uint64_t> hashes, const CommonChars& set) {
  auto remembered = set.remembered();
  for (size_t i = 0; i < list.size(); ++i) {
    Candidate& c = list[i];
    if (!c.phrase)
      engine::set_flag(c, engine::CandidateFlag::all_common, set.covers_candidate(c, hashes[i], remembered));
  }
}

}  // namespace

bool has_template_byte(std::string_view text) {
  const auto marked = [](uint64_t v) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const uint64_t a = v ^ (ones * '$'), b = v ^ (ones * '{');
    return ((((a - ones) & ~a) | ((b - ones) & ~b)) & highs) != 0;
  };
  const char* p = text.data();
  size_t n = text.size();
  uint64_t v = 0;
  if (n >= 8) {
    for (; n > 8; p += 8, n -= 8) {
      std::memcpy(&v, p, 8);
      if (marked(v)) return true;
    }
    std::memcpy(&v, p + n - 8, 8);  // the last eight, overlapping bytes already read
    return marked(v);
  }
  if (n >= 4) {
    uint32_t low = 0, high = 0;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    return marked(uint64_t{high} << 32 | low);
  }
  for (; n > 0; ++p, --n) {
    if (*p == '$' || *p == '{') return true;
  }
  return false;
}

RefreshOutcome Coordinator::command_auto_commit(const Candidate& c, std::string_view input) {
  // An automatic commit is not the user's pick: a command commits the text it shows, and one
  // that acts stays listed until it is chosen.
  auto text = seams_.phrases->command_text(c, input);
  if (text && !text->empty()) return RefreshAutoCommit{std::move(*text)};
  return RefreshNone{};
}

// One query as its passes see it: the input state, the facts read once for the whole query,
// the engine's cues for the commit decision and the two lists. From its order on, the main list
// is `order`, positions in the pool `main` (`hashes` holds the text hash of each candidate of the
// pool): the passes reorder or shorten positions and write into a candidate only what they give
// it. A step that takes a vector (re-ranking with records, a shadow record) has the list laid
// out in its order first, which moves each candidate once; the usual key needs neither.
struct QueryWork {
  InputState& s;
  size_t limit;
  std::shared_ptr<const Coordinator::SchemeFacts> facts;
  std::shared_ptr<engine::Engine> engine;
  bool code_table = false, base_sort = false, mixed = false, have_common_set = false;
  size_t delivered = 0;
  size_t distinct = 0;  // the first candidates of `main` that differ in text from one another
  bool cut = false, clear_at_max = false;
  std::optional<std::string> auto_commit;
  std::vector<Candidate> main, fallback;
  std::vector<uint64_t> hashes;
  std::vector<uint32_t> order;
};

// The passes of the query, each a named step over the work; their tables are below.
struct QueryPasses {
  using Pass = void (*)(Coordinator& c, QueryWork& w);
  struct Named {
    std::string_view name;
    Pass run;
  };

  // The engine's answer: its lists with their templates evaluated, the preedits, the cues.
  static void engine(Coordinator& c, QueryWork& w) {
    InputState& s = w.s;
    engine::ConvertOutput out;
    bool converted = false;
    if (!s.mode_list.empty() && s.mode_list.back().source == static_cast<uint8_t>(CandidateSource::pinyin)) {
      // The rest of a composition whose first part was chosen from pinyin is read as pinyin.
      const std::string& secondary = w.facts->secondary_schema;
      if (!secondary.empty() && c.engines_->engine_for(secondary)) {
        out = c.engines_->convert_with(secondary, s.composition, w.limit);
        converted = true;
      }
    }
    if (!converted) out = c.engines_->convert(s.composition, w.limit);
    w.delivered = out.candidates.size();
    w.cut = out.cut_at_limit;
    w.clear_at_max = out.clear_at_max;
    s.preedit_a = out.preedit;
    s.preedit_b = out.preedit_greedy;
    s.preedit_c = out.preedit_abbrev;
    s.preedit_d = out.plain_input;
    if (out.has_auto_commit && !out.auto_commit.empty()) w.auto_commit = out.auto_commit;
    // The engine's texts stay distinct unless the evaluation changes one, which only a template
    // word's can.
    const bool distinct =
        out.distinct_texts && std::none_of(out.candidates.begin(), out.candidates.end(),
                                           [](const Candidate& cand) { return has_template_byte(cand.text); });
    w.fallback = c.seams_.phrases->eval_dict_candidates(std::move(out.hints), s.composition);
    w.main = c.seams_.phrases->eval_dict_candidates(std::move(out.candidates), s.composition);
    if (distinct) w.distinct = w.main.size();
    w.engine = c.engines_->current_engine();
    w.code_table = w.engine && w.engine->kind() == engine::EngineKind::code_table;
    w.base_sort = w.engine && w.engine->base_sort() == engine::BaseSort::natural;
    w.mixed = w.engine && w.engine->kind() == engine::EngineKind::mixed;
    w.have_common_set = !c.common_chars_->empty();
  }

  // The phrases of exactly this code, preferred.
  static void exact_phrases(Coordinator& c, QueryWork& w) {
    for (Candidate& phrase : c.seams_.phrases->exact_phrases(w.s.composition)) {
      phrase.source = CandidateSource::phrase;
      phrase.phrase = true;
      set_mark(phrase, Mark::preferred);
      w.main.push_back(std::move(phrase));
    }
  }

  // The phrases whose code goes on from this one; a single-code scheme asks only with nothing
  // else listed and keeps them for the fallback list.
  static void phrase_completions(Coordinator& c, QueryWork& w) {
    const auto& settings = w.facts->codetable;
    const bool single_code = w.code_table && settings.single_code_input;
    const bool ask = !single_code || (settings.single_code_complete && w.main.empty() && w.engine &&
                                      utf8_char_count(w.s.composition) < w.engine->max_code_length());
    if (!ask) return;
    for (Candidate& phrase : c.seams_.phrases->phrase_completions(w.s.composition)) {
      phrase.source = CandidateSource::phrase;
      phrase.phrase = true;
      if (!w.code_table) engine::set_flag(phrase, engine::CandidateFlag::is_completion, true);
      (single_code ? w.fallback : w.main).push_back(std::move(phrase));
    }
  }

  // From here on the main list is `order`, positions in the pool: a code-table key brings up to
  // a thousand candidates, each a struct of some thirty members.
  static void common_flags(Coordinator& c, QueryWork& w) {
    w.hashes = text_hashes(w.main);
    if (w.have_common_set) mark_common(w.main, w.hashes, *c.common_chars_);
  }
  static void order(Coordinator&, QueryWork& w) {
    reset_order(w);
    sort_by_query_order(w.main, w.order, w.base_sort, w.mixed, w.s.composition);
  }
  static void merge(Coordinator&, QueryWork& w) {
    if (!texts_known_distinct(w.order, w.hashes, w.distinct)) merge_duplicate_texts(w.main, w.order, w.hashes);
  }
  static void scope(Coordinator&, QueryWork& w) {
    apply_scope_filter(w.main, w.order, w.s.scope_relaxed, w.s.filter_mode, w.have_common_set);
  }

  // The main list in the pool's order, after a step that laid it out or replaced it.
  static void reset_order(QueryWork& w) {
    w.order.resize(w.main.size());
    std::iota(w.order.begin(), w.order.end(), 0u);
  }

  // Re-ranking moves only the leading in-scope run; without a store it has nothing to go by, and
  // with the scheme's re-ranking off it leaves the list as it is, so the list is laid out for it
  // only when it may move something.
  static void rerank(Coordinator& c, QueryWork& w) {
    if (!c.parts_.store || w.order.size() < 2) return;
    const std::string scheme = c.engines_->current_schema_id();
    const engine::FreqRerankSettings settings = c.engines_->freq_rerank_settings(scheme);
    if (!settings.enabled) return;
    std::vector<Candidate>& main = w.main;
    const std::vector<uint32_t>& order = w.order;
    const size_t lead = static_cast<size_t>(
        std::find_if(order.begin(), order.end(), [&](uint32_t p) { return has_mark(main[p], Mark::demoted); }) -
        order.begin());
    std::vector<Candidate> ranked;
    ranked.reserve(order.size());
    for (size_t i = 0; i < lead; ++i) ranked.push_back(std::move(main[order[i]]));
    engine::apply_freq_rerank(*c.engines_, c.parts_.store.get(), scheme, settings, ranked, w.s.composition);
    for (size_t i = lead; i < order.size(); ++i) ranked.push_back(std::move(main[order[i]]));
    main = std::move(ranked);
    reset_order(w);
  }

  // The user's deleted and pinned candidates of this code.
  static void shadow(Coordinator& c, QueryWork& w) {
    if (w.order.empty()) return;
    auto record = shadow_record(c, w);
    if (!record) return;
    lexicon::gather_candidates(w.main, w.order);  // the shadow records work on a vector
    lexicon::apply_shadow(w.main, record->deleted, record->pinned);
    reset_order(w);
  }
  static std::optional<lexicon::ShadowRecord> shadow_record(Coordinator& c, const QueryWork& w) {
    if (!c.parts_.store) return std::nullopt;
    const std::string& code = w.s.preedit_d.empty() ? w.s.composition : w.s.preedit_d;
    const std::string scheme = c.engines_->storage_schema_id(c.engines_->current_schema_id());
    auto record = c.parts_.store->get_shadow(scheme, code);
    if (!record || !*record) return std::nullopt;
    return std::move(**record);
  }
  static void fallback_shadow(Coordinator& c, QueryWork& w) {
    if (w.main.empty()) return;
    if (auto record = shadow_record(c, w)) lexicon::apply_shadow(w.main, record->deleted, record->pinned);
  }

  // With nothing in the main list the fallback list takes its place, through passes of its own
  // (the second table below) on the list itself.
  static void fallback(Coordinator& c, QueryWork& w) {
    if (!w.order.empty() || w.fallback.empty()) return;
    w.main = std::move(w.fallback);
    for (const Named& pass : kFallbackPasses) pass.run(c, w);
    reset_order(w);
  }
  static void fallback_common_flags(Coordinator& c, QueryWork& w) {
    if (w.have_common_set) mark_common(w.main, text_hashes(w.main), *c.common_chars_);
  }
  static void fallback_scope(Coordinator&, QueryWork& w) {
    apply_scope_filter(w.main, w.s.scope_relaxed, w.s.filter_mode, w.have_common_set);
  }
  static void fallback_order(Coordinator&, QueryWork& w) {
    sort_by_query_order(w.main, w.base_sort, w.mixed, w.s.composition);
  }

  static void yield_short_code(Coordinator&, QueryWork& w) {
    short_code_yield(w.main, w.order, w.s.prefix_cache, w.s.composition,
                     std::min<uint64_t>(w.facts->codetable.short_code_yield_level, 3));
  }

  // The first single character of a code of one to three characters, for the yield of the
  // codes it begins.
  static void remember_prefix(Coordinator&, QueryWork& w) {
    InputState& s = w.s;
    const size_t chars = utf8_char_count(s.composition);
    if (w.order.empty() || chars < 1 || chars > 3) return;
    auto& slot = s.prefix_cache[chars - 1];
    const Candidate& first = w.main[w.order.front()];
    if (single_char(first.text)) {
      slot = PrefixRecord{s.composition, first.text};
    } else {
      slot.reset();
    }
  }

  // The passes of a query, in order: the lists are made, the main list is ordered and
  // filtered, the fallback list stands in for an empty one, and the first place is settled.
  static constexpr Named kPasses[] = {
      {"engine", &engine},
      {"exact_phrases", &exact_phrases},
      {"phrase_completions", &phrase_completions},
      {"common_flags", &common_flags},
      {"order", &order},
      {"merge", &merge},
      {"scope", &scope},
      {"rerank", &rerank},
      {"shadow", &shadow},
      {"fallback", &fallback},
      {"short_code_yield", &yield_short_code},
      {"remember_prefix", &remember_prefix},
  };
  // The fallback list's own passes, in their own order, on the list itself (a few hints): the
  // list needs no merge or re-ranking, and its shadow comes before its order.
  static constexpr Named kFallbackPasses[] = {
      {"common_flags", &fallback_common_flags},
      {"scope", &fallback_scope},
      {"shadow", &fallback_shadow},
      {"order", &fallback_order},
  };
};

Coordinator::QueryResult Coordinator::query_candidates(InputState& s, size_t limit) {
  for (auto& slot : s.prefix_cache) {
    if (slot && !s.composition.starts_with(slot->code)) slot.reset();
  }
  // One look at the scheme's facts for the whole query.
  QueryWork work{.s = s, .limit = limit, .facts = scheme_facts()};
  for (const QueryPasses::Named& pass : QueryPasses::kPasses) pass.run(*this, work);
  s.candidates = CandidateList(std::move(work.main), std::move(work.order));
  return {work.delivered, work.cut,
          commit_decision(s, std::move(work.auto_commit), work.clear_at_max, work.engine.get(), *work.facts)};
}

RefreshOutcome Coordinator::commit_decision(InputState& s, std::optional<std::string> auto_commit, bool clear_at_max,
                                            const engine::Engine* engine, const SchemeFacts& facts) {
  // The engines commit on their own only with the scheme's auto_commit_at_full (a mixed scheme's
  // is its code table's, as its engine's): without it the list is not laid out for them.
  if (!auto_commit && engine && facts.codetable.auto_commit_at_full) {
    auto_commit = engine->auto_commit_text(s.composition, s.candidates.contiguous());
  }
  if (auto_commit) {
    const bool listed = std::any_of(s.candidates.begin(), s.candidates.end(), [&](const Candidate& c) {
      return c.text == *auto_commit || (is_command(c) && c.command.view() == *auto_commit);
    });
    if (listed) {
      const Candidate& first = s.candidates.front();
      if (first.source == CandidateSource::code_table) {
        if (is_command(first)) return command_auto_commit(first, s.composition);
        return RefreshAutoCommit{first.text};
      }
      return RefreshNone{};
    }
  }
  if (clear_at_max) {
    const bool covered = std::any_of(s.candidates.begin(), s.candidates.end(), [&](const Candidate& c) {
      return c.source != CandidateSource::pinyin || c.consumed_len == 0 || c.consumed_len >= s.composition.size();
    });
    if (!covered) return RefreshClear{};
  }
  const auto& settings = facts.codetable;
  const size_t chars = utf8_char_count(s.composition);
  if (settings.auto_commit_at_full && s.candidates.size() == 1 && engine) {
    const size_t min_len = settings.auto_commit_min_len ? settings.auto_commit_min_len : engine->max_code_length();
    const Candidate& only = s.candidates.front();
    if (chars >= min_len && only.phrase && !engine::flag(only, engine::CandidateFlag::is_completion) &&
        !has_mark(only, Mark::expansion) && !engines_->has_longer_code(s.composition) &&
        !seams_.phrases->has_longer_phrase(s.composition)) {
      if (is_command(only)) return command_auto_commit(only, s.composition);
      if (!only.text.empty()) return RefreshAutoCommit{only.text};
    }
  }
  return RefreshNone{};
}

}  // namespace kavelune::coordinator
