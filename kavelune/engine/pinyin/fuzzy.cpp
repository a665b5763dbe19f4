// kavelune/engine/pinyin/fuzzy.cpp
#include "kavelune/engine/pinyin/fuzzy.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kavelune/engine/pinyin/syllable.h"
#include "kavelune/engine/pinyin/text_index.h"

namespace kavelune::engine::pinyin {

namespace {

// One row works in both directions. `on` is a pointer to member, so the table stays constexpr
// while the switch is read from whichever FuzzySwitches the caller passes.
struct Pair {
  std::string_view a;
  std::string_view b;
  bool FuzzySwitches::*on;
};

// "l" stands in two rows: with n_l and r_l on it yields "l", "n", "r", while "n" yields only "n"
// and "l", since variants are not expanded a second time.
constexpr Pair FUZZY_INITIAL_PAIRS[] = {
    {"zh", "z", &FuzzySwitches::zh_z}, {"ch", "c", &FuzzySwitches::ch_c}, {"sh", "s", &FuzzySwitches::sh_s},
    {"n", "l", &FuzzySwitches::n_l},   {"f", "h", &FuzzySwitches::f_h},   {"r", "l", &FuzzySwitches::r_l},
};
constexpr Pair FUZZY_FINAL_PAIRS[] = {
    {"an", "ang", &FuzzySwitches::an_ang},     {"en", "eng", &FuzzySwitches::en_eng},
    {"in", "ing", &FuzzySwitches::in_ing},     {"ian", "iang", &FuzzySwitches::ian_iang},
    {"uan", "uang", &FuzzySwitches::uan_uang},
};

// Element 0 is the part itself, and syllable_variants relies on that: a nonzero index means a
// changed part and adds to the cost.
template <size_t N>
std::vector<std::string_view> part_variants(std::string_view part, const Pair (&table)[N],
                                            const FuzzySwitches& switches) {
  std::vector<std::string_view> out{part};
  for (const auto& row : table) {
    if (!(switches.*row.on)) continue;
    std::string_view other;
    if (part == row.a) {
      other = row.b;
    } else if (part == row.b) {
      other = row.a;
    } else {
      continue;
    }
    if (std::find(out.begin(), out.end(), other) == out.end()) out.push_back(other);
  }
  return out;
}

// The two-letter initials must be tested first, or "zhan" would be cut after "z". A syllable
// starting with a vowel gives 0; its empty initial then matches no row and stays as it is.
size_t initial_length(std::string_view s) {
  if (s.size() >= 2 && (s.starts_with("zh") || s.starts_with("ch") || s.starts_with("sh"))) return 2;
  if (!s.empty() && std::string_view("bcdfghjklmnpqrstwxyz").find(s[0]) != std::string_view::npos) return 1;
  return 0;
}

}  // namespace

// Crosses the initial's variants with the final's, at a cost of one per changed part. "zhan" with
// zh_z and an_ang on gives "zhang" (1), "zan" (1) and "zang" (2), in that order.
std::vector<FuzzyVariant> syllable_variants(std::string_view syllable, const FuzzySwitches& switches) {
  std::vector<FuzzyVariant> out;
  if (!switches.any()) return out;
  const size_t cut = initial_length(syllable);
  const auto initials = part_variants(syllable.substr(0, cut), FUZZY_INITIAL_PAIRS, switches);
  const auto finals = part_variants(syllable.substr(cut), FUZZY_FINAL_PAIRS, switches);
  const bool valid = is_syllable(syllable);
  for (size_t j = 0; j < initials.size(); ++j) {
    for (size_t i = 0; i < finals.size(); ++i) {
      if (i == 0 && j == 0) continue;
      std::string form = std::string(initials[j]) + std::string(finals[i]);
      if (form == syllable) continue;
      // Swapping parts can produce a spelling that does not exist, such as "zua" from "zhua".
      // Input that is no syllable itself skips this test, so an unfinished code keeps its forms.
      if (valid && !is_syllable(form)) continue;
      out.push_back({std::move(form), uint64_t{j != 0} + uint64_t{i != 0}});
    }
  }
  return out;
}

// Counts forms by the number of changed syllables, then lowers the limit until the total fits.
// Counts {3, 3, 3} give 1 + 9 + 27 + 27 = 64, so all three may change; a fourth 3 gives 1 + 12 +
// 54 = 67 at two changes, so the limit drops to 1.
size_t fuzzy_change_limit(std::span<const size_t> variant_counts) {
  const size_t n = variant_counts.size();
  // poly[d]: how many forms change exactly d syllables, the coefficients of prod (1 + v_i x).
  std::vector<uint64_t> poly(n + 1, 0);
  poly[0] = 1;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t v = variant_counts[i];
    // Runs downwards so that poly[d - 1] still excludes syllable i; upwards, one syllable could be
    // counted as changed twice.
    for (size_t d = std::min(i + 1, n); d >= 1; --d) {
      uint64_t add = 0;
      // Saturates here and in the sums below: a wrapped count could look small and pass the bound.
      if (__builtin_mul_overflow(poly[d - 1], v, &add)) add = std::numeric_limits<uint64_t>::max();
      if (__builtin_add_overflow(poly[d], add, &poly[d])) poly[d] = std::numeric_limits<uint64_t>::max();
    }
  }
  // The most changes whose forms, counted up to them, stay within the bound.
  const auto forms_with_at_most = [&](size_t k) {
    uint64_t total = 0;
    for (size_t d = 0; d <= k && d <= n; ++d) {
      if (__builtin_add_overflow(total, poly[d], &total)) total = std::numeric_limits<uint64_t>::max();
    }
    return total;
  };
  // Ends at 0 at the latest, where only the unchanged form is left.
  size_t k = n;
  while (k > 0 && forms_with_at_most(k) > kMaxFuzzyForms) --k;
  return k;
}

namespace {

// State of one depth-first walk. `form` is a single buffer shared by all levels, so the view
// handed to `visit` holds only during that call; a visitor that keeps the form must copy it.
struct FormWalk {
  const PinyinDict& dict;
  std::span<const std::vector<FuzzyVariant>* const> options;
  size_t limit;
  const FormVisitor& visit;
  std::string form;

  void from(size_t i, PinyinDict::CodeCursor at, uint64_t cost, size_t changes) {
    if (i == options.size()) {
      visit(form, at, cost);
      return;
    }
    const auto& here = *options[i];
    for (size_t o = 0; o < here.size(); ++o) {
      // Option 0 is the unchanged syllable and uses up none of the limit. A changed option counts
      // as one change here even if its cost is 2.
      const size_t now = changes + (o != 0 ? 1 : 0);
      if (now > limit) continue;
      const auto next = dict.advance(at, here[o].code);
      if (!next) continue;
      const size_t size = form.size();
      form += here[o].code;
      from(i + 1, *next, cost + here[o].cost, now);
      // Cuts the buffer back to this level's prefix before the next option is appended.
      form.resize(size);
    }
  }
};

}  // namespace

void walk_fuzzy_forms(const PinyinDict& dict, std::span<const std::vector<FuzzyVariant>* const> options, size_t limit,
                      const FormVisitor& visit) {
  FormWalk walk{dict, options, limit, visit, {}};
  walk.from(0, {}, 0, 0);
}

// Builds the forms one syllable at a time, dropping those over the limit at each step. As option 0
// comes first, two syllables with one variant each give: both unchanged, second changed, first
// changed, both changed. An empty sequence gives one empty form.
std::vector<FuzzyVariant> expand_fuzzy(std::span<const std::string> syllables, const FuzzySwitches& switches) {
  const size_t n = syllables.size();
  std::vector<std::vector<FuzzyVariant>> options(n);
  for (size_t i = 0; i < n; ++i) {
    options[i].push_back({syllables[i], 0});
    for (auto& v : syllable_variants(syllables[i], switches)) options[i].push_back(std::move(v));
  }
  std::vector<size_t> counts(n);
  for (size_t i = 0; i < n; ++i) counts[i] = options[i].size() - 1;
  const size_t k = fuzzy_change_limit(counts);

  struct Form {
    std::string code;
    uint64_t cost = 0;
    size_t changes = 0;
  };
  std::vector<Form> forms{{}};
  for (size_t i = 0; i < n; ++i) {
    std::vector<Form> next;
    for (const auto& f : forms) {
      for (size_t o = 0; o < options[i].size(); ++o) {
        const size_t changes = f.changes + (o != 0 ? 1 : 0);
        if (changes > k) continue;
        next.push_back({f.code + options[i][o].code, f.cost + options[i][o].cost, changes});
      }
    }
    forms = std::move(next);
  }
  std::vector<FuzzyVariant> out;
  out.reserve(forms.size());
  for (auto& f : forms) out.push_back({std::move(f.code), f.cost});
  return out;
}

// Rounds halves up: 5 at cost 1 is 2.5 and becomes 3, while 3 at cost 3 is 0.375 and is raised to
// 1. Weights of 1 or less return early, so the lower clamp does not raise a zero or negative one.
int32_t fuzzy_weight(int32_t weight, uint64_t cost) {
  if (cost == 0 || weight <= 1) return weight;
  const double scaled = std::round(static_cast<double>(weight) * std::pow(0.5, static_cast<double>(cost)));
  return static_cast<int32_t>(std::clamp(scaled, 1.0, 2147483647.0));
}

// Exact hits are collected first, so a word found both ways keeps its full weight and its mask.
// `syllables` picks the route: two or more walk the dictionary form by form, otherwise each
// variant is looked up by its code.
std::vector<WordHit> lookup_words_fuzzy(const PinyinDict& dict, const FuzzySwitches& switches, std::string_view code,
                                        std::span<const std::string> syllables) {
  std::vector<WordHit> hits;
  hits.reserve(dict.cached_count(code));
  dict.visit_exact(code, [&](std::string_view text, int32_t weight, uint32_t order, uint64_t mask) {
    hits.push_back({text, mask, weight, order, false});
  });
  if (!switches.any()) return hits;
  // Only fuzzy forms need the texts already found; most queries run without them.
  TextIndex<WordHit> seen;
  // `lookup` hides how a form's entries are reached, by cursor or by code, so both routes share
  // the duplicate check and the weighting. The walk also delivers the unchanged form, which is
  // skipped because its words are already in `hits`.
  const auto on_form = [&](std::string_view form, uint64_t cost, const auto& lookup) {
    if (form == code) return;
    lookup([&](std::string_view text, int32_t weight, uint32_t order, uint64_t) {
      // The first form to reach a text wins, even if a later one would cost less.
      if (seen.contains(hits, text)) return;
      hits.push_back({text, 0, fuzzy_weight(weight, cost), order, true});
    });
  };
  if (syllables.size() >= 2) {
    // Sized once and not resized afterwards: `pointers` holds addresses of its elements.
    std::vector<std::vector<FuzzyVariant>> options(syllables.size());
    std::vector<const std::vector<FuzzyVariant>*> pointers;
    std::vector<size_t> counts;
    for (size_t i = 0; i < syllables.size(); ++i) {
      options[i].push_back({syllables[i], 0});
      for (auto& v : syllable_variants(syllables[i], switches)) options[i].push_back(std::move(v));
      pointers.push_back(&options[i]);
      counts.push_back(options[i].size() - 1);
    }
    walk_fuzzy_forms(dict, pointers, fuzzy_change_limit(counts),
                     [&](std::string_view form, PinyinDict::CodeCursor at, uint64_t cost) {
                       on_form(form, cost, [&](const EntryVisitor& v) { dict.visit_at(at, form, v); });
                     });
    return hits;
  }
  std::vector<FuzzyVariant> forms;
  if (syllables.size() == 1) {
    forms = syllable_variants(syllables[0], switches);
  } else {
    // Without a split, the whole code is treated as one, possibly partial, syllable.
    forms = syllable_variants(code, switches);
  }
  for (const auto& form : forms) {
    on_form(form.code, form.cost, [&](const EntryVisitor& v) { dict.visit_exact(form.code, v); });
  }
  return hits;
}

}  // namespace kavelune::engine::pinyin
