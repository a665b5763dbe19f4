#include "kavelune/engine/codetable_engine.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory_resource>
#include <unordered_map>

#include "kavelune/base/text_hash.h"

namespace kavelune::engine {
namespace {

using lexicon::CandidateSource;
using lexicon::LookupMode;

constexpr uint32_t kHintLimit = 8;

bool is_lead_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

size_t char_count(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), is_lead_byte));
}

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

// Gathers lookup answers into one list: the first candidate of a text stays and absorbs the codes
// of later ones. The completions are the many, so they become the list where they lie and the
// exact answers, a handful, are merged into it as if they had come first; the order the list is
// built in does not matter, since its texts are unique and both base orders end on the text.
// Texts are found through views into the list, so it is sized for every answer up front.
class Gathered {
 public:
  Gathered(std::vector<Candidate>&& completions, size_t room, std::string_view input) : input_(input) {
    list_ = std::move(completions);
    list_.reserve(list_.size() + room);
    by_text_.reserve(list_.size() + room);
    size_t kept = 0;
    for (size_t i = 0; i < list_.size(); ++i) {
      Candidate& c = list_[i];
      c.source = CandidateSource::code_table;
      if (const auto it = by_text_.find(c.text); it != by_text_.end()) {
        absorb(list_[it->second], c.code, c.other_codes);
        continue;
      }
      set_flag(c, CandidateFlag::exact_match, c.code == input_);
      if (kept != i) list_[kept] = std::move(c);
      by_text_.emplace(list_[kept].text, kept);
      ++kept;
    }
    list_.resize(kept);
  }

  // Answers that rank before the list's: one whose text is listed takes that candidate's place
  // and absorbs its codes.
  void add_first(std::vector<Candidate>&& earlier) {
    std::vector<size_t> taken;  // places already holding one of these answers
    for (Candidate& c : earlier) {
      c.source = CandidateSource::code_table;
      const auto it = by_text_.find(c.text);
      if (it != by_text_.end() && std::find(taken.begin(), taken.end(), it->second) != taken.end()) {
        absorb(list_[it->second], c.code, c.other_codes);
        continue;
      }
      set_flag(c, CandidateFlag::exact_match, c.code == input_);
      if (it == by_text_.end()) {
        list_.push_back(std::move(c));
        by_text_.emplace(list_.back().text, list_.size() - 1);
        taken.push_back(list_.size() - 1);
        continue;
      }
      const size_t at = it->second;
      taken.push_back(at);
      by_text_.erase(it);  // its view dies with the text it replaces
      Candidate& slot = list_[at];
      const std::string later_code = std::move(slot.code);
      const std::vector<std::string> later_others = std::move(slot.other_codes);
      slot = std::move(c);
      absorb(slot, later_code, later_others);
      by_text_.emplace(slot.text, at);
    }
  }

  std::vector<Candidate> take() && { return std::move(list_); }

 private:
  static void absorb(Candidate& kept, const std::string& code, const std::vector<std::string>& others) {
    kept.add_code(code);
    for (const std::string& other : others) kept.add_code(other);
  }

  std::string_view input_;
  std::vector<Candidate> list_;
  // The text map's nodes come from a buffer on the stack: one allocation per candidate would
  // cost about as much as all the rest of the merge.
  std::array<std::byte, 8192> arena_;
  std::pmr::monotonic_buffer_resource pool_{arena_.data(), arena_.size()};
  std::pmr::unordered_map<std::string_view, size_t, TextHash, std::equal_to<>> by_text_{&pool_};
};

}  // namespace

bool code_table_weight_order(const Candidate& a, const Candidate& b) {
  if (a.weight != b.weight) return a.weight > b.weight;
  return compare_tail(a, b) < 0;
}

bool code_table_natural_order(const Candidate& a, const Candidate& b) { return compare_tail(a, b) < 0; }

std::optional<std::string> auto_commit_rule(bool enabled, size_t min_len, std::string_view input,
                                            const std::vector<Candidate>& candidates, bool longer_code_exists) {
  if (!enabled || char_count(input) < min_len || candidates.empty()) return std::nullopt;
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
  const size_t input_chars = char_count(input);

  std::vector<Candidate> exact = dicts_->lookup(input, limit, LookupMode::exact);
  std::vector<Candidate> completions;
  if (!options_.single_code_input) completions = dicts_->lookup(input, limit, LookupMode::prefix);
  Gathered gathered(std::move(completions), exact.size(), input);
  gathered.add_first(std::move(exact));
  std::vector<Candidate> list = std::move(gathered).take();
  if (options_.single_code_input && options_.single_code_complete && list.empty() &&
      input_chars < options_.max_code_length) {
    for (Candidate& c : dicts_->lookup(input, kHintLimit, LookupMode::prefix)) {
      if (c.code == input) continue;
      c.source = CandidateSource::code_table;
      out.hints.push_back(std::move(c));
    }
  }

  const bool natural = options_.base_sort == BaseSort::natural;
  lexicon::stable_sort_candidates(list, [natural](const Candidate& a, const Candidate& b) {
    const bool ea = flag(a, CandidateFlag::exact_match);
    const bool eb = flag(b, CandidateFlag::exact_match);
    if (ea != eb) return ea;
    return natural ? code_table_natural_order(a, b) : code_table_weight_order(a, b);
  });
  if (list.size() > wanted_count) list.resize(wanted_count);

  if (options_.show_code_hint) {
    const auto hint = [&](Candidate& c) {
      if (c.code_hint.empty() && char_count(c.code) > input_chars) {
        c.code_hint = c.code.substr(prefix_bytes(c.code, input_chars));
      }
    };
    std::for_each(list.begin(), list.end(), hint);
    std::for_each(out.hints.begin(), out.hints.end(), hint);
  }

  const bool longer = dicts_->has_longer_code(input);
  if (auto text = auto_commit_rule(options_.auto_commit_at_full, options_.auto_commit_min_len, input, list, longer)) {
    out.auto_commit = std::move(*text);
    out.has_auto_commit = true;
  }
  out.clear_at_max =
      list.empty() && options_.clear_on_empty_max && input_chars >= options_.max_code_length && !longer;
  out.is_empty = list.empty();
  out.candidates = std::move(list);
  out.input = std::string(input);
  return out;
}

std::optional<std::pair<std::string, std::string>> CodeTableEngine::top_code_split(std::string_view input) const {
  if (!options_.top_code_commit || char_count(input) <= options_.max_code_length) return std::nullopt;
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
