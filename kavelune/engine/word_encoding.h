// kavelune/engine/word_encoding.h: the code of a multi-character word derived from the full
// codes of its characters, by the formulas of a scheme's [[encoder.rules]].
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kavelune/lexicon/reverse_lookup.h"
#include "kavelune/scheme/schema.h"

namespace kavelune::engine {

class EngineManager;

struct SingleCharCode {
  std::string code;
  int32_t weight = 0;
  friend bool operator==(const SingleCharCode&, const SingleCharCode&) = default;
};
// One character (a Unicode scalar value) to its full code.
using SingleCharTable = std::map<char32_t, SingleCharCode>;

// Keeps, per one-character text, its longest code of at most `max_code_length` characters
// (0: any length), the heaviest of equally long ones, the smallest in byte order of equally
// heavy ones.
void collect_single_char_code(std::string_view code, std::string_view text, int32_t weight, size_t max_code_length,
                              SingleCharTable& table);

// Why a word has no code.
struct WordEncodeError {
  struct TooShort {
    friend bool operator==(const TooShort&, const TooShort&) = default;
  };
  struct NoRules {
    friend bool operator==(const NoRules&, const NoRules&) = default;
  };
  struct NoRuleForLength {
    size_t length = 0;  // characters
    friend bool operator==(const NoRuleForLength&, const NoRuleForLength&) = default;
  };
  struct InvalidFormula {
    std::string formula;  // as written
    friend bool operator==(const InvalidFormula&, const InvalidFormula&) = default;
  };
  struct CharBeyondWord {
    size_t selector = 0;  // 0-based
    size_t length = 0;
    friend bool operator==(const CharBeyondWord&, const CharBeyondWord&) = default;
  };
  struct CharNotInTable {
    char32_t character = 0;
    friend bool operator==(const CharNotInTable&, const CharNotInTable&) = default;
  };
  struct CodeTooShort {
    char32_t character = 0;
    std::string code;     // the character's full code
    size_t position = 0;  // 0-based, in characters of the code
    friend bool operator==(const CodeTooShort&, const CodeTooShort&) = default;
  };
  using Reason = std::variant<TooShort, NoRules, NoRuleForLength, InvalidFormula, CharBeyondWord, CharNotInTable,
                              CodeTooShort>;

  Reason reason;

  // The text shown to the user or logged.
  std::string message() const;
  friend bool operator==(const WordEncodeError&, const WordEncodeError&) = default;
};

// One pair of a formula: which character of the word, which letter of its full code.
struct FormulaStep {
  int32_t character = 0;  // 0..24, or -1 for the last character
  uint32_t letter = 0;    // 0..25
  friend bool operator==(const FormulaStep&, const FormulaStep&) = default;
};

// "AaAbBaBb" into its pairs: an upper-case ASCII letter (A the first character ... Y the 25th,
// Z the last) and a lower-case one (a the first code letter ... z the 26th). None unless the
// whole text is such pairs, and there is at least one.
std::optional<std::vector<FormulaStep>> parse_formula(std::string_view formula);

// The rule for a word of `length` characters: the first whose length_equal matches, else the
// first whose length_in_range holds exactly [low, high] around it.
const scheme::EncoderRule* choose_rule(std::span<const scheme::EncoderRule> rules, size_t length);

// The code of `word` by `rules`, with character codes from `table`.
std::expected<std::string, WordEncodeError> encode_with_rules(std::span<const scheme::EncoderRule> rules,
                                                              const SingleCharTable& table, std::string_view word);

// The single-character table of one scheme, the last one asked for. The table is built outside
// the slot's lock; a table whose build began before a `clear` is handed to its caller but not
// kept, so a switched dictionary never comes back through a build that was under way.
class SingleCharTableSlot {
 public:
  using Table = std::shared_ptr<const SingleCharTable>;
  Table get(const std::string& id, const std::function<Table()>& build);
  void clear();

 private:
  std::mutex mutex_;
  std::optional<std::pair<std::string, Table>> slot_;
  uint64_t generation_ = 0;  // advanced by clear
};

// The service core's per-character pinyin map, read under its reader-writer lock.
struct GuardedPinyinMap {
  std::shared_mutex& lock;
  const lexicon::PinyinMap& map;
};

// One code per word, in order; empty where none could be derived. A pinyin scheme spells each
// word through its engine, falling back on the pinyin map; any other scheme encodes by its rules.
std::vector<std::string> encode_words(EngineManager& manager, GuardedPinyinMap pinyin, std::string_view id,
                                      std::span<const std::string> words);

}  // namespace kavelune::engine
