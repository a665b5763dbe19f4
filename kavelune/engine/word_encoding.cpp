#include "kavelune/engine/word_encoding.h"

#include <fmt/format.h>

#include <algorithm>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/log_targets.h"

namespace kavelune::engine {
namespace {

std::string utf8_of(char32_t character) {
  std::string out;
  append_utf8(out, character);
  return out;
}

template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

void collect_single_char_code(std::string_view code, std::string_view text, int32_t weight, size_t max_code_length,
                              SingleCharTable& table) {
  const std::u32string chars = decode_utf8(text);
  if (chars.size() != 1) return;
  const size_t length = decode_utf8(code).size();
  if (length == 0 || (max_code_length != 0 && length > max_code_length)) return;
  auto [it, inserted] = table.try_emplace(chars[0], SingleCharCode{std::string(code), weight});
  if (inserted) return;
  SingleCharCode& row = it->second;
  const size_t row_length = decode_utf8(row.code).size();
  const bool replace = length > row_length || (length == row_length && weight > row.weight) ||
                       (length == row_length && weight == row.weight && code < row.code);
  if (replace) row = SingleCharCode{std::string(code), weight};
}

std::string WordEncodeError::message() const {
  return std::visit(
      Overloaded{
          [](const TooShort&) { return std::string("词少于 2 字，无词组编码"); },
          [](const NoRules&) { return std::string("方案未配置 [[encoder.rules]]"); },
          [](const NoRuleForLength& e) { return fmt::format("词长 {} 无匹配的编码规则", e.length); },
          [](const InvalidFormula& e) { return fmt::format("编码公式非法: {}", e.formula); },
          [](const CharBeyondWord& e) {
            return fmt::format("公式引用第 {} 字，超出词长 {}", e.selector + 1, e.length);
          },
          [](const CharNotInTable& e) { return fmt::format("码表中查不到「{}」的编码", utf8_of(e.character)); },
          [](const CodeTooShort& e) {
            return fmt::format("「{}」的全码 {} 只有 {} 位，公式需要第 {} 位", utf8_of(e.character), e.code,
                               decode_utf8(e.code).size(), e.position + 1);
          },
      },
      reason);
}

std::optional<std::vector<FormulaStep>> parse_formula(std::string_view formula) {
  if (formula.empty() || formula.size() % 2 != 0) return std::nullopt;
  std::vector<FormulaStep> steps;
  steps.reserve(formula.size() / 2);
  for (size_t i = 0; i < formula.size(); i += 2) {
    const char which = formula[i];
    const char letter = formula[i + 1];
    if (which < 'A' || which > 'Z' || letter < 'a' || letter > 'z') return std::nullopt;
    steps.push_back({which == 'Z' ? -1 : which - 'A', static_cast<uint32_t>(letter - 'a')});
  }
  return steps;
}

const scheme::EncoderRule* choose_rule(std::span<const scheme::EncoderRule> rules, size_t length) {
  for (const scheme::EncoderRule& rule : rules) {
    if (rule.length_equal == length) return &rule;
  }
  for (const scheme::EncoderRule& rule : rules) {
    const auto& range = rule.length_in_range;
    if (range.size() == 2 && range[0] <= length && length <= range[1]) return &rule;
  }
  return nullptr;
}

std::expected<std::string, WordEncodeError> encode_with_rules(std::span<const scheme::EncoderRule> rules,
                                                              const SingleCharTable& table, std::string_view word) {
  using E = WordEncodeError;
  const std::u32string chars = decode_utf8(word);
  const size_t n = chars.size();
  if (n < 2) return std::unexpected(E{E::TooShort{}});
  if (rules.empty()) return std::unexpected(E{E::NoRules{}});
  const scheme::EncoderRule* rule = choose_rule(rules, n);
  if (!rule) return std::unexpected(E{E::NoRuleForLength{n}});
  const auto steps = parse_formula(rule->formula);
  if (!steps) return std::unexpected(E{E::InvalidFormula{rule->formula}});

  // A formula names few characters; a short list beats a map as the memo.
  std::vector<std::pair<char32_t, std::u32string>> memo;
  std::string code;
  for (const FormulaStep& step : *steps) {
    size_t at = n - 1;
    if (step.character >= 0) {
      at = static_cast<size_t>(step.character);
      if (at >= n) return std::unexpected(E{E::CharBeyondWord{at, n}});
    }
    const char32_t character = chars[at];
    auto known = std::find_if(memo.begin(), memo.end(), [&](const auto& m) { return m.first == character; });
    if (known == memo.end()) {
      const auto row = table.find(character);
      if (row == table.end()) return std::unexpected(E{E::CharNotInTable{character}});
      memo.emplace_back(character, decode_utf8(row->second.code));
      known = memo.end() - 1;
    }
    const std::u32string& full = known->second;
    if (step.letter >= full.size()) {
      return std::unexpected(E{E::CodeTooShort{character, encode_utf8(full), step.letter}});
    }
    append_utf8(code, full[step.letter]);
  }
  return code;
}

SingleCharTableSlot::Table SingleCharTableSlot::get(const std::string& id, const std::function<Table()>& build) {
  uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (slot_ && slot_->first == id) return slot_->second;
    generation = generation_;
  }
  Table table = build();
  if (!table) table = std::make_shared<const SingleCharTable>();
  std::lock_guard lock(mutex_);
  if (generation_ == generation) slot_.emplace(id, table);
  return table;
}

void SingleCharTableSlot::clear() {
  std::lock_guard lock(mutex_);
  ++generation_;
  slot_.reset();
}

std::vector<std::string> encode_words(EngineManager& manager, GuardedPinyinMap pinyin, std::string_view id,
                                      std::span<const std::string> words) {
  if (words.empty()) return {};
  std::vector<std::string> codes(words.size());
  if (manager.is_pinyin_scheme(id)) {
    std::vector<bool> answered(words.size(), false);
    if (manager.engine_for(id)) {
      if (const auto engine = manager.cached_engine(id)) {
        for (size_t i = 0; i < words.size(); ++i) {
          if (auto spelled = engine->spell(words[i])) {
            codes[i] = std::move(*spelled);
            answered[i] = true;
          }
        }
      }
    }
    std::shared_lock lock(pinyin.lock);
    for (size_t i = 0; i < words.size(); ++i) {
      if (!answered[i]) codes[i] = lexicon::pinyin_of_text(pinyin.map, words[i]);
    }
    return codes;
  }
  const std::vector<scheme::EncoderRule> rules = manager.encoder_rules(id);
  const auto table = manager.single_char_table(id);
  size_t failed = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    if (auto code = encode_with_rules(rules, *table, words[i])) {
      codes[i] = std::move(*code);
    } else {
      ++failed;
    }
  }
  if (failed > 0) log::debug(kManagerTarget, "encode_words({}): {}/{} 个词取不到码", id, failed, words.size());
  return codes;
}

}  // namespace kavelune::engine
