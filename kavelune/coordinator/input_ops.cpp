// Input state operations every path shares: the preedit from the composition and the engine's
// display forms, paging and highlight moves (fetching more near the end of a partial list, and
// widening the scope filter past its end), and the resets.
#include <algorithm>

#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_resources.h"

namespace kavelune::coordinator {

namespace {

}  // namespace

// Turns the page-relative highlight into a position in the whole list: a page starting at 10 with
// highlight 3 gives 13. An empty list gives none, and a sum past the end gives the last candidate.
std::optional<size_t> Coordinator::highlighted_index(const InputState& s, const ConfigBundle& cfg) const {
  if (s.candidates.empty()) return std::nullopt;
  const size_t i = page_range(s, cfg).first + s.highlight;
  return std::min(i, s.candidates.size() - 1);
}

// The order of the tests decides. Held `mode_text` settles the form before a candidate is looked
// at. Unlike in highlighted_index, a position past the list isn't clamped: it counts as no
// candidate and gives `preedit_a`. The returned view points into `s`, so it has to be used before
// those strings change.
std::string_view Coordinator::display_form(const InputState& s, const ConfigBundle& cfg) const {
  if (s.preedit_a.empty()) return s.composition;
  if (!s.mode_text.empty()) return s.preedit_a;
  const Candidate* h = nullptr;
  const size_t i = page_range(s, cfg).first + s.highlight;
  if (i < s.candidates.size()) h = &s.candidates[i];
  if (h && !s.preedit_c.empty() && engine::flag(*h, engine::CandidateFlag::is_abbrev)) return s.preedit_c;
  const bool pinyin = h && h->source == lexicon::CandidateSource::pinyin;
  if (!s.preedit_b.empty()) {
    if (!h) return s.preedit_a;
    if (engine::flag(*h, engine::CandidateFlag::from_greedy_split)) return s.preedit_b;
    return pinyin ? std::string_view(s.preedit_a) : std::string_view(s.composition);
  }
  return (!h || pinyin) ? std::string_view(s.preedit_a) : std::string_view(s.composition);
}

void Coordinator::rebuild_preedit(InputState& s, const ConfigBundle& cfg) {
  const std::string_view shown = display_form(s, cfg);
  std::string text;
  if (!s.raw_input.empty() && equals_ignoring_ascii_case(s.raw_input, s.composition)) {
    // Letters keep the case they were typed in, also where the display adds separators.
    size_t comp = 0;
    // `comp` is one byte offset for both typed strings, which works because they differ in ASCII
    // case alone. Raw "NiHao", composition "nihao" and shown "ni'hao" give "Ni'Hao": the quote
    // doesn't match "h", so it is copied while `comp` waits.
    for (size_t i = 0; i < shown.size();) {
      const auto cp = code_point_at(shown, i);
      if (comp < s.composition.size()) {
        const auto next = code_point_at(s.composition, comp);
        if (next.value == cp.value) {
          text.append(s.raw_input, comp, next.length);
          comp += next.length;
          i += cp.length;
          continue;
        }
      }
      text.append(shown.substr(i, cp.length));
      i += cp.length;
    }
  } else {
    text = std::string(shown);
  }
  s.preedit = s.mode_text + text;
}

bool Coordinator::next_page(InputState& s, const ConfigBundle& cfg) {
  hover_.store(-1);
  // Fetches once at most one page follows the current one: with 5 pages, from page 3 on (3 + 2 >=
  // 5). The page count is asked for again below because the fetch may have added pages.
  if (s.more_available && s.page + 2 >= page_count(s, cfg)) fetch_more_candidates(s, cfg);
  if (s.page + 1 < page_count(s, cfg)) {
    ++s.page;
    s.highlight = 0;
    return true;
  }
  if (!cfg.config.input.scope_relax.page_end_key || s.scope_relaxed || s.filter_mode != 2) return false;
  // Temporary pinyin widens through its own query, which comes with that mode.
  if (s.exclusive_mode == ExclusiveMode::TempPinyin || s.composition.empty()) return false;
  s.scope_relaxed = true;
  (void)query_candidates(s, s.fetch_limit);
  const bool widened =
      std::any_of(s.candidates.begin(), s.candidates.end(), [](const Candidate& c) { return has_mark(c, Mark::demoted); });
  // Without a demoted candidate the wider scope brought nothing, so the flag goes back and the
  // caller hears that there was no move.
  if (!widened) {
    s.scope_relaxed = false;
    return false;
  }
  if (s.page + 1 < page_count(s, cfg)) {
    ++s.page;
    s.highlight = 0;
  }
  // True also when the page stays the same, as the demoted candidates may fit on the current one.
  return true;
}

bool Coordinator::highlight_next(InputState& s, const ConfigBundle& cfg) {
  hover_.store(-1);
  if (s.candidates.empty()) return false;
  if (s.more_available && s.page + 2 >= page_count(s, cfg)) fetch_more_candidates(s, cfg);
  // `row` counts within the page. On a 5-row page highlight 4 gives row 5, which becomes row 0 of
  // the next page; on the last page, page and highlight stay put. The range is read after the
  // fetch, which can lengthen the current page.
  size_t row = s.highlight + 1;
  const auto [start, end] = page_range(s, cfg);
  if (row >= end - start) {
    if (s.page + 1 >= page_count(s, cfg)) return false;
    ++s.page;
    row = 0;
  }
  s.highlight = row;
  return true;
}

bool Coordinator::highlight_previous(InputState& s, const ConfigBundle& cfg) {
  hover_.store(-1);
  if (s.candidates.empty()) return false;
  if (s.highlight > 0) {
    --s.highlight;
    return true;
  }
  if (s.page == 0) return false;
  --s.page;
  // Read after the page has changed, so the size is that of the page being entered: 5 rows give
  // highlight 4.
  const auto [start, end] = page_range(s, cfg);
  s.highlight = end - start - 1;
  return true;
}

void Coordinator::fetch_more_candidates(InputState& s, const ConfigBundle& cfg) {
  // A list queried for another code can't be extended for this composition.
  if (!s.more_available || s.queried_code != s.composition) return;
  // The doubled limit is capped, so 3000 gives 5000. From 5000 on it can't grow, and the branch
  // below ends the fetching; a limit of 0 ends there too.
  const size_t limit = std::min<size_t>(s.fetch_limit * 2, 5000);
  if (s.fetch_limit >= limit) {
    s.more_available = false;
    return;
  }
  const size_t before = s.candidates.size();
  const QueryResult result = query_candidates(s, limit);
  // Growth is the test of success. A list that didn't grow keeps the old limit and clears
  // `more_available`, so further moves don't repeat the query.
  if (s.candidates.size() > before) {
    s.fetch_limit = limit;
    s.more_available = result.cut_at_limit;
    rebuild_preedit(s, cfg);
  } else {
    s.more_available = false;
  }
}

// Leaves the exclusive mode with its `mode_input`, the toggles, `prefix_cache` and the fetch
// fields as they are. `mode_text` and `mode_list` are emptied together because they describe the
// same held segments.
void Coordinator::reset_normal_state(InputState& s) {
  s.mode_text.clear();
  s.mode_list.clear();
  s.composition.clear();
  s.raw_input.clear();
  s.preedit.clear();
  s.preedit_a.clear();
  s.preedit_b.clear();
  s.preedit_c.clear();
  s.preedit_d.clear();
  s.cursor = 0;
  s.candidates.clear();
  s.highlight = 0;
  s.page = 0;
  hover_.store(-1);
}

KeyAction Coordinator::cancel_composition(InputState& s) {
  if (s.exclusive_mode == ExclusiveMode::None) {
    reset_normal_state(s);
  } else {
    seams_.modes->reset_exclusive_modes(s);
  }
  hide_candidates_now(s);
  return bridge::ClearComposition{};
}

// The flags are cleared before the holder's marked view goes out: the view may set them again,
// and the hide after it clears what it set.
void Coordinator::hide_candidates_from(const InputState* s) {
  // `s` may be null; the hide then goes through the ui() that takes no state.
  resources_->hook_composing.store(false);
  hover_.store(-1);
  (s ? ui(*s) : ui()).hide_candidates();
  reset_transient_ui_state();
}

void Coordinator::reset_transient_ui_state() { reset_first_show_state(); }

}  // namespace kavelune::coordinator
