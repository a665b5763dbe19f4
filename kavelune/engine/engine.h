// kavelune/engine/engine.h: the interface every conversion engine implements, and what one
// conversion produces.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/config/code_charset.h"
#include "kavelune/lexicon/candidate.h"

namespace kavelune::engine {

using lexicon::Candidate;

// One byte on the wire and in logs; 255 is what the manager answers when there is no engine.
enum class EngineKind : uint8_t {
  pinyin = 0,
  code_table = 1,
  mixed = 2,
  english = 3,
};
inline constexpr uint8_t kNoEngineKind = 255;

// "Pinyin", "CodeTable", "Mixed", "English".
std::string_view engine_kind_name(EngineKind kind);

// The base order a scheme's candidates follow.
enum class BaseSort : uint8_t {
  weight = 0,
  natural = 1,
};

// The slots of Candidate::engine_flags: the code table's marks, the pinyin engine's order flags
// (frequency re-ranking and the mixed engine read them without linking the pinyin engine), and the
// candidate pipeline's all-common mark. One list, so no two owners can take the same slot.
enum class CandidateFlag : uint8_t {
  exact_match = 0,  // the code equals the typed input
  yielded = 1,      // appended by the short-code yield from a shorter code
  is_fuzzy = 2,
  is_abbrev = 3,
  from_greedy_split = 4,
  is_completion = 5,
  is_partial = 6,
  completion_trusted = 7,
  all_common = 8,  // every CJK character of the text is a common one
};
static_assert(static_cast<size_t>(CandidateFlag::all_common) < std::tuple_size_v<decltype(Candidate::engine_flags)>);
inline bool flag(const Candidate& c, CandidateFlag f) { return c.engine_flags[static_cast<size_t>(f)] != 0; }
inline void set_flag(Candidate& c, CandidateFlag f, bool on) { c.engine_flags[static_cast<size_t>(f)] = on ? 1 : 0; }
// A pinyin completion whose weight is not trusted to stand beside the typed words.
inline bool untrusted_completion(const Candidate& c) {
  return flag(c, CandidateFlag::is_completion) && !flag(c, CandidateFlag::completion_trusted);
}
// Keys 1 to 4 of the pinyin candidate order, each 0 or 1: fallback demotion, abbreviation,
// untrusted completion, partial. The pinyin engine sorts by them and re-ranking respects them.
inline std::array<int, 4> pinyin_class_keys(const Candidate& c) {
  const bool untrusted = untrusted_completion(c);
  const bool partial = flag(c, CandidateFlag::is_partial);
  const int demotion = !flag(c, CandidateFlag::from_greedy_split) ? 0 : (untrusted ? 1 : (partial ? 1 : 0));
  return {demotion, flag(c, CandidateFlag::is_abbrev) ? 1 : 0, untrusted ? 1 : 0, partial ? 1 : 0};
}
// Syllables a pinyin completion adds beyond the typed ones; kept in `tag`, which every lexicon
// source leaves 0.
inline uint8_t extra_syllables(const Candidate& c) { return static_cast<uint8_t>(c.tag); }
inline void set_extra_syllables(Candidate& c, uint64_t n) { c.tag = static_cast<uint8_t>(n > 255 ? 255 : n); }

// One conversion's result. Default-constructed it is the empty output: what every engine gives
// for an empty input and what the manager gives when a conversion fails.
struct ConvertOutput {
  std::vector<Candidate> candidates;  // best first, cut to the wanted count
  std::string input;
  std::string preedit;         // empty: show the raw input
  std::string preedit_greedy;  // while the highlighted candidate came from a greedy split
  std::string preedit_abbrev;  // while the highlighted candidate is an abbreviation
  std::vector<std::string> segments;
  std::string tail;
  std::string auto_commit;  // meaningful only with has_auto_commit
  std::vector<Candidate> hints;  // code-table completion hints
  std::string plain_input;
  bool has_tail = false;
  bool has_auto_commit = false;
  bool is_empty = false;
  bool clear_at_max = false;
  // The sources held more than this answer read: a larger wanted count may give more. The
  // length of `candidates` cannot tell, as texts found under several codes come back as one.
  bool cut_at_limit = false;
  // No text stands twice in `candidates` (an engine whose sources merge their answers by text
  // says so), so what merges the list by text need look only at what is added to it.
  bool distinct_texts = false;
  friend bool operator==(const ConvertOutput&, const ConvertOutput&) = default;
};

// A conversion engine, shared between threads; nothing but set_dict_enabled changes it, and that
// only inside the dictionary set's own lock. The operations keep their fixed order; an engine
// that lacks one answers the default given here.
class Engine {
 public:
  virtual ~Engine() = default;

  virtual Result<ConvertOutput> convert(std::string_view input, size_t wanted_count) const = 0;
  // `whole_input_only` and `predict_tail` are read only by the pinyin engine.
  virtual Result<ConvertOutput> convert_opts(std::string_view input, size_t wanted_count, bool whole_input_only,
                                             std::optional<bool> predict_tail) const {
    (void)whole_input_only;
    (void)predict_tail;
    return convert(input, wanted_count);
  }
  virtual void reset() const {}
  virtual EngineKind kind() const = 0;
  // (text to commit, rest of the input) for an input past the longest code.
  virtual std::optional<std::pair<std::string, std::string>> top_code_split(std::string_view) const {
    return std::nullopt;
  }
  virtual std::optional<std::string> spell(std::string_view) const { return std::nullopt; }
  virtual uint64_t syllable_mask(std::string_view, std::string_view) const { return 0; }
  virtual bool set_dict_enabled(std::string_view, bool) { return false; }
  virtual size_t max_code_length() const { return 0; }
  virtual const config::CodeCharset* code_chars() const { return nullptr; }
  virtual BaseSort base_sort() const { return BaseSort::weight; }
  virtual bool has_code(std::string_view) const { return false; }
  virtual bool has_longer_code(std::string_view) const { return false; }
  virtual std::vector<Candidate> list_entries(size_t) const { return {}; }
  virtual std::optional<size_t> single_code_limit() const { return std::nullopt; }
  virtual bool is_pinyin_prefix(std::string_view) const { return false; }
  virtual bool is_complete_pinyin(std::string_view) const { return false; }
  virtual bool has_partial_syllable(std::string_view) const { return false; }
  virtual size_t syllable_count(std::string_view) const { return 0; }
  virtual std::optional<std::string> auto_commit_text(std::string_view, const std::vector<Candidate>&) const {
    return std::nullopt;
  }
};

}  // namespace kavelune::engine
