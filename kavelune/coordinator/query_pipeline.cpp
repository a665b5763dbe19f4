// The candidate query pipeline of normal input: the engine's answer with phrases, the common
// characters' flag, one stable order, one candidate per text, the search-scope filter, frequency
// re-ranking, hidden and pinned candidates and the short-code yield, then the commit decision.
#include <algorithm>
#include <numeric>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "kavelune/base/text_hash.h"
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
  for (const Candidate& c : list) hashes.push_back(text_hash(c.text));
  return hashes;
}

// The all-common flag of every candidate but the phrases, from the answers the set remembers.
void mark_common(std::vector<Candidate>& list, std::span<const uint64_t> hashes, const CommonChars& set) {
  auto remembered = set.remembered();
  for (size_t i = 0; i < list.size(); ++i) {
    Candidate& c = list[i];
    if (!c.phrase) engine::set_flag(c, engine::CandidateFlag::all_common, remembered.covers(c.text, hashes[i]));
  }
}

}  // namespace

RefreshOutcome Coordinator::command_auto_commit(const Candidate& c, std::string_view input) {
  // An automatic commit is not the user's pick: a command commits the text it shows, and one
  // that acts stays listed until it is chosen.
  auto text = seams_.phrases->command_text(c, input);
  if (text && !text->empty()) return RefreshAutoCommit{std::move(*text)};
  return RefreshNone{};
}

Coordinator::QueryResult Coordinator::query_candidates(InputState& s, size_t limit) {
  for (auto& slot : s.prefix_cache) {
    if (slot && !s.composition.starts_with(slot->code)) slot.reset();
  }

  // One look at the scheme's facts for the whole query.
  const auto facts = scheme_facts();
  engine::ConvertOutput out;
  bool converted = false;
  if (!s.mode_list.empty() && s.mode_list.back().source == static_cast<uint8_t>(CandidateSource::pinyin)) {
    // The rest of a composition whose first part was chosen from pinyin is read as pinyin.
    const std::string& secondary = facts->secondary_schema;
    if (!secondary.empty() && engines_->engine_for(secondary)) {
      out = engines_->convert_with(secondary, s.composition, limit);
      converted = true;
    }
  }
  if (!converted) out = engines_->convert(s.composition, limit);
  const size_t delivered = out.candidates.size();
  const bool cut = out.cut_at_limit;

  s.preedit_a = out.preedit;
  s.preedit_b = out.preedit_greedy;
  s.preedit_c = out.preedit_abbrev;
  s.preedit_d = out.plain_input;
  std::optional<std::string> auto_commit;
  if (out.has_auto_commit && !out.auto_commit.empty()) auto_commit = out.auto_commit;

  std::vector<Candidate> fallback = seams_.phrases->eval_dict_candidates(std::move(out.hints), s.composition);
  std::vector<Candidate> main = seams_.phrases->eval_dict_candidates(std::move(out.candidates), s.composition);

  const auto engine = engines_->current_engine();
  const bool code_table = engine && engine->kind() == engine::EngineKind::code_table;
  for (Candidate& phrase : seams_.phrases->exact_phrases(s.composition)) {
    phrase.source = CandidateSource::phrase;
    phrase.phrase = true;
    set_mark(phrase, Mark::preferred);
    main.push_back(std::move(phrase));
  }
  {
    const auto& settings = facts->codetable;
    const bool single_code = code_table && settings.single_code_input;
    const bool ask = !single_code || (settings.single_code_complete && main.empty() && engine &&
                                      utf8_char_count(s.composition) < engine->max_code_length());
    if (ask) {
      for (Candidate& phrase : seams_.phrases->phrase_completions(s.composition)) {
        phrase.source = CandidateSource::phrase;
        phrase.phrase = true;
        if (!code_table) engine::set_flag(phrase, engine::CandidateFlag::is_completion, true);
        (single_code ? fallback : main).push_back(std::move(phrase));
      }
    }
  }

  const bool base_sort = engine && engine->base_sort() == engine::BaseSort::natural;
  const bool mixed = engine && engine->kind() == engine::EngineKind::mixed;
  const bool have_common_set = !common_chars_->empty();
  {
    // The steps order positions in `main` and each candidate moves once, into its place at the
    // end: a code-table key brings up to a thousand, each a struct of some twenty members.
    const std::vector<uint64_t> hashes = text_hashes(main);
    if (have_common_set) mark_common(main, hashes, *common_chars_);
    std::vector<uint32_t> order(main.size());
    std::iota(order.begin(), order.end(), 0u);
    sort_by_query_order(main, order, base_sort, mixed, s.composition);
    merge_duplicate_texts(main, order, hashes);
    apply_scope_filter(main, order, s.scope_relaxed, s.filter_mode, have_common_set);

    // Re-ranking moves only the leading in-scope run; without a store it has nothing to go by.
    const size_t lead = static_cast<size_t>(
        std::find_if(order.begin(), order.end(), [&](uint32_t p) { return has_mark(main[p], Mark::demoted); }) -
        order.begin());
    if (lead == order.size() || !parts_.store) {
      lexicon::gather_candidates(main, order);
      engine::apply_freq_rerank(*engines_, parts_.store.get(), std::nullopt, main, s.composition);
    } else {
      std::vector<Candidate> ranked;
      ranked.reserve(order.size());
      for (size_t i = 0; i < lead; ++i) ranked.push_back(std::move(main[order[i]]));
      engine::apply_freq_rerank(*engines_, parts_.store.get(), std::nullopt, ranked, s.composition);
      for (size_t i = lead; i < order.size(); ++i) ranked.push_back(std::move(main[order[i]]));
      main = std::move(ranked);
    }
  }

  const std::string shadow_code = s.preedit_d.empty() ? s.composition : s.preedit_d;
  auto apply_shadow = [&](std::vector<Candidate>& list) {
    if (list.empty() || !parts_.store) return;
    const std::string scheme = engines_->storage_schema_id(engines_->current_schema_id());
    auto record = parts_.store->get_shadow(scheme, shadow_code);
    if (!record || !*record) return;
    lexicon::apply_shadow(list, (*record)->deleted, (*record)->pinned);
  };
  apply_shadow(main);

  if (main.empty() && !fallback.empty()) {
    main = std::move(fallback);
    if (have_common_set) {
      mark_common(main, text_hashes(main), *common_chars_);
    }
    apply_scope_filter(main, s.scope_relaxed, s.filter_mode, have_common_set);
    apply_shadow(main);
    sort_by_query_order(main, base_sort, mixed, s.composition);
  }

  const auto& settings = facts->codetable;
  short_code_yield(main, s.prefix_cache, s.composition, std::min<uint64_t>(settings.short_code_yield_level, 3));

  const size_t chars = utf8_char_count(s.composition);
  if (!main.empty() && chars >= 1 && chars <= 3) {
    auto& slot = s.prefix_cache[chars - 1];
    if (single_char(main.front().text)) {
      slot = PrefixRecord{s.composition, main.front().text};
    } else {
      slot.reset();
    }
  }

  s.candidates = std::move(main);
  return {delivered, cut, commit_decision(s, std::move(auto_commit), out.clear_at_max, engine.get(), *facts)};
}

RefreshOutcome Coordinator::commit_decision(const InputState& s, std::optional<std::string> auto_commit,
                                            bool clear_at_max, const engine::Engine* engine,
                                            const SchemeFacts& facts) {
  if (!auto_commit && engine) auto_commit = engine->auto_commit_text(s.composition, s.candidates);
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
