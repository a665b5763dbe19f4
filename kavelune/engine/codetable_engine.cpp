#include "kavelune/engine/codetable_engine.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "kavelune/base/utf8.h"

namespace kavelune::engine {
namespace {

using lexicon::CandidateSource;
using lexicon::LookupMode;

constexpr uint32_t kHintLimit = 8;

bool is_lead_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Byte length of the first `n` characters.
size_t prefix_bytes(std::string_view text, size_t n) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_lead_byte(text[i])) {
      if (seen == n) return i;
      ++seen;
    }
  }
  return text.size();
}

int compare_tail(const Candidate& a, const Candidate& b) {
  if (a.dict_order != b.dict_order) return a.dict_order < b.dict_order ? -1 : 1;
  if (a.entry_order != b.entry_order) return a.entry_order < b.entry_order ? -1 : 1;
  if (const int c = a.code.compare(b.code); c != 0) return c;
  if (a.consumed_len != b.consumed_len) return a.consumed_len > b.consumed_len ? -1 : 1;
  return a.text.compare(b.text);
}

// Gathers the two lookups' answers into one list. Each lookup lists a text once, so only an exact
// answer's text can meet a completion's: the exact answer takes that completion's place and
// absorbs its codes. The completions are the many, so they become the list where they lie, and the
// exact answers, a handful, are matched against it one by one; where they end up does not matter,
// since the texts are unique and both base orders end on the text.
std::vector<Candidate> gather(std::vector<Candidate>&& completions, std::vector<Candidate>&& exact,
                              std::string_view input) {
  std::vector<Candidate> list = std::move(completions);
  const auto mark = [input](Candidate& c) {
    c.source = CandidateSource::code_table;
    set_flag(c, CandidateFlag::exact_match, c.code == input);
  };
  std::for_each(list.begin(), list.end(), mark);
  std::vector<Candidate> unlisted;
  for (Candidate& c : exact) {
    mark(c);
    const auto same = std::find_if(list.begin(), list.end(), [&](const Candidate& l) { return l.text == c.text; });
    if (same == list.end()) {
      unlisted.push_back(std::move(c));
      continue;
    }
    c.add_codes_of(*same);
    *same = std::move(c);
  }
  if (unlisted.empty()) return list;
  // Exact answers sort first, so those the completions lack go in front: each candidate moves
  // once here rather than once to grow the list and again into order.
  unlisted.reserve(unlisted.size() + list.size());
  std::move(list.begin(), list.end(), std::back_inserter(unlisted));
  return unlisted;
}

// False where auto_commit_rule answers nothing whatever the table holds, so that the table need
// not be asked for a longer code.
bool auto_commit_may_apply(const CodeTableOptions& options, size_t input_chars, const std::vector<Candidate>& list) {
  return options.auto_commit_at_full && input_chars >= options.auto_commit_min_len && !list.empty();
}

}  // namespace

bool code_table_weight_order(const Candidate& a, const Candidate& b) {
  if (a.weight != b.weight) return a.weight > b.weight;
  return compare_tail(a, b) < 0;
}

bool code_table_natural_order(const Candidate& a, const Candidate& b) { return compare_tail(a, b) < 0; }

std::optional<std::string> auto_commit_rule(bool enabled, size_t min_len, std::string_view input,
                                            const std::vector<Candidate>& candidates, bool longer_code_exists) {
  if (!enabled || utf8_char_count(input) < min_len || candidates.empty()) return std::nullopt;
  const Candidate* found = nullptr;
  for (const Candidate& c : candidates) {
    if (c.code != input || flag(c, CandidateFlag::yielded)) continue;
    if (found) return std::nullopt;  // the code is ambiguous
    found = &c;
  }
  if (!found || longer_code_exists) return std::nullopt;
  return found->text;
}

CodeTableEngine::CodeTableEngine(CodeTableOptions options, std::shared_ptr<lexicon::CompositeDict> dicts)
    : options_(std::move(options)), dicts_(std::move(dicts)) {
  if (!dicts_) dicts_ = std::make_shared<lexicon::CompositeDict>();
}

Result<ConvertOutput> CodeTableEngine::convert(std::string_view input, size_t wanted_count) const {
  ConvertOutput out;
  if (input.empty()) return out;
  const auto limit = static_cast<uint32_t>(std::clamp<size_t>(wanted_count, kMinGather, UINT32_MAX / 4));
  const size_t input_chars = utf8_char_count(input);

  std::vector<Candidate> exact = dicts_->lookup(input, limit, LookupMode::exact);
  std::vector<Candidate> completions;
  if (!options_.single_code_input) completions = dicts_->lookup(input, limit, LookupMode::prefix);
  // A text found under several codes comes back as one candidate holding all of them, so the
  // codes count the entries a lookup read.
  const auto read_to_limit = [limit](const std::vector<Candidate>& found) {
    size_t entries = 0;
    for (const Candidate& c : found) entries += 1 + c.other_codes.size();
    return entries >= limit;
  };
  bool cut = read_to_limit(exact) || read_to_limit(completions);
  std::vector<Candidate> list = gather(std::move(completions), std::move(exact), input);
  if (options_.single_code_input && options_.single_code_complete && list.empty() &&
      input_chars < options_.max_code_length) {
    for (Candidate& c : dicts_->lookup(input, kHintLimit, LookupMode::prefix)) {
      if (c.code == input) continue;
      c.source = CandidateSource::code_table;
      out.hints.push_back(std::move(c));
    }
  }

  // Exact answers first, then the base order. Each lookup answers in weight order already, so
  // with that base the list is usually in order once the exact answers are put in front, and it is
  // only checked.
  const bool natural = options_.base_sort == BaseSort::natural;
  const auto before = [&list, natural](uint32_t i, uint32_t j) {
    const Candidate& a = list[i];
    const Candidate& b = list[j];
    const bool ea = flag(a, CandidateFlag::exact_match);
    const bool eb = flag(b, CandidateFlag::exact_match);
    if (ea != eb) return ea;
    return natural ? code_table_natural_order(a, b) : code_table_weight_order(a, b);
  };
  std::vector<uint32_t> from;
  from.reserve(list.size());
  for (const bool exact_group : {true, false}) {
    for (uint32_t i = 0; i < list.size(); ++i) {
      if (flag(list[i], CandidateFlag::exact_match) == exact_group) from.push_back(i);
    }
  }
  if (!std::is_sorted(from.begin(), from.end(), before)) std::stable_sort(from.begin(), from.end(), before);
  lexicon::permute_candidates(list, from);
  if (list.size() > wanted_count) {
    list.resize(wanted_count);
    cut = true;
  }

  if (options_.show_code_hint) {
    const auto hint = [&](Candidate& c) {
      if (!c.code_hint.empty()) return;
      // What the code has past the typed characters, if anything.
      // Appended: the hint is empty, and assigning takes the general replace.
      if (const size_t cut = prefix_bytes(c.code, input_chars); cut < c.code.size()) c.code_hint.append(c.code, cut);
    };
    std::for_each(list.begin(), list.end(), hint);
    std::for_each(out.hints.begin(), out.hints.end(), hint);
  }

  // The table is asked for a longer code only where an answer depends on it.
  std::optional<bool> longer;
  const auto longer_code = [&] {
    if (!longer) longer = dicts_->has_longer_code(input);
    return *longer;
  };
  if (auto_commit_may_apply(options_, input_chars, list)) {
    if (auto text = auto_commit_rule(options_.auto_commit_at_full, options_.auto_commit_min_len, input, list,
                                     longer_code())) {
      out.auto_commit = std::move(*text);
      out.has_auto_commit = true;
    }
  }
  out.clear_at_max =
      list.empty() && options_.clear_on_empty_max && input_chars >= options_.max_code_length && !longer_code();
  out.is_empty = list.empty();
  out.cut_at_limit = cut;
  // Each lookup lists a text once and gather keeps it so.
  out.distinct_texts = true;
  out.candidates = std::move(list);
  out.input = std::string(input);
  return out;
}

std::optional<std::pair<std::string, std::string>> CodeTableEngine::top_code_split(std::string_view input) const {
  if (!options_.top_code_commit || utf8_char_count(input) <= options_.max_code_length) return std::nullopt;
  if (has_code(input) || has_longer_code(input)) return std::nullopt;
  const size_t cut = prefix_bytes(input, options_.max_code_length);
  std::string text;
  if (auto head = convert(input.substr(0, cut), 1); head && !head->candidates.empty()) {
    text = std::move(head->candidates.front().text);
  }
  return std::pair{std::move(text), std::string(input.substr(cut))};
}

bool CodeTableEngine::set_dict_enabled(std::string_view name, bool enabled) {
  return dicts_->set_enabled("codetable-extra-" + std::string(name), enabled);
}

bool CodeTableEngine::has_code(std::string_view code) const {
  return !dicts_->lookup(code, 1, LookupMode::exact).empty();
}

bool CodeTableEngine::has_longer_code(std::string_view code) const { return dicts_->has_longer_code(code); }

std::vector<Candidate> CodeTableEngine::list_entries(size_t limit) const {
  auto entries = dicts_->lookup("", static_cast<uint32_t>(std::min<size_t>(limit, UINT32_MAX)), LookupMode::prefix);
  for (Candidate& c : entries) c.source = CandidateSource::code_table;
  return entries;
}

std::optional<size_t> CodeTableEngine::single_code_limit() const {
  if (options_.single_code_input) return 1;
  return std::nullopt;
}

std::optional<std::string> CodeTableEngine::auto_commit_text(std::string_view input,
                                                             const std::vector<Candidate>& candidates) const {
  if (!auto_commit_may_apply(options_, utf8_char_count(input), candidates)) return std::nullopt;
  return auto_commit_rule(options_.auto_commit_at_full, options_.auto_commit_min_len, input, candidates,
                          dicts_->has_longer_code(input));
}

EnglishEngine::EnglishEngine(size_t max_code_length, std::shared_ptr<lexicon::CompositeDict> dicts)
    : CodeTableEngine(CodeTableOptions{.auto_commit_min_len = max_code_length, .max_code_length = max_code_length},
                      std::move(dicts)) {}

Result<ConvertOutput> EnglishEngine::convert(std::string_view input, size_t wanted_count) const {
  auto out = CodeTableEngine::convert(input, wanted_count);
  if (!out) return out;
  for (Candidate& c : out->candidates) c.source = lexicon::CandidateSource::english;
  out->has_auto_commit = false;
  out->auto_commit.clear();
  return out;
}

}  // namespace kavelune::engine
