// libFuzzer target for encoder formulas ("AaAbBaBb") and the encoding of a word by them, as a
// downloaded scheme file writes them.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target word_encoding_fuzz
//   build/fuzz/kavelune/engine/word_encoding_fuzz -max_total_time=600 /tmp/formula-corpus kavelune/engine/fuzz/formula_seeds
//
// Input: the formula, a NUL, the word. Checked beyond "no crash": a formula that reads has one
// step per pair, inside the letters it names; a word it encodes gets one letter per step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kavelune/engine/word_encoding.h"

namespace {

using namespace kavelune::engine;

const SingleCharTable& table() {
  static const SingleCharTable t = [] {
    SingleCharTable out;
    collect_single_char_code("ggll", "\xe4\xb8\x80", 1, 0, out);     // 一
    collect_single_char_code("wqiy", "\xe4\xbd\xa0", 1, 0, out);     // 你
    collect_single_char_code("vb", "\xe5\xa5\xbd", 1, 0, out);       // 好, a short code
    collect_single_char_code("a", "a", 1, 0, out);
    collect_single_char_code("", "b", 1, 0, out);
    return out;
  }();
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string_view formula = input.substr(0, cut);
  const std::string_view word = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  if (const auto steps = parse_formula(formula)) {
    if (steps->empty() || steps->size() * 2 != formula.size()) std::abort();
    for (const auto& step : *steps) {
      if (step.character < -1 || step.character > 24 || step.letter > 25) std::abort();
    }
    const kavelune::scheme::EncoderRule rules[] = {{0, {1, 30}, std::string(formula)}};
    if (const auto code = encode_with_rules(rules, table(), word); code && code->size() != steps->size()) std::abort();
  }
  const kavelune::scheme::EncoderRule mixed[] = {{2, {}, "AaAbBaBb"}, {0, {3, 3}, std::string(formula)},
                                                 {0, {1, 0}, "Za"}};
  (void)choose_rule(mixed, word.size());
  (void)encode_with_rules(mixed, table(), word);
  return 0;
}
