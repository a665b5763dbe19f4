/*
 * Replaces the words in a finished candidate list that hold "$" or "{" with what they expand to,
 * keeping list order. One scan decides whether there is anything to do; if so, the clock and the
 * history are read once and shared by the whole list. Program words then go to evaluate_source and
 * the rest to expand_phrase_template. A word may yield one result, several or none, and a failed
 * expansion leaves it as it was.
 */
#include "kavelune/quick/dict_candidates.h"

#include <algorithm>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"

namespace kavelune::quick {
namespace {

constexpr std::string_view kLogDictCandidates = "kavelune::quick::dict";

bool needs_expansion(const DictCandidate& c) {
  return !c.phrase && !c.command && c.text.find_first_of("${") != std::string::npos;
}

}  // namespace

std::vector<DictCandidate> eval_cmdbar_dict_candidates(std::vector<DictCandidate> candidates, std::string_view code,
                                                       const DictEvalInputs& inputs) {
  if (std::none_of(candidates.begin(), candidates.end(), needs_expansion)) return candidates;
  const LocalTime now = inputs.clock ? inputs.clock() : local_now();
  const PhraseEvalContext context{std::string(code), now, inputs.history ? inputs.history() : std::vector<std::string>{},
                                  inputs.host, nullptr};
  std::vector<DictCandidate> out;
  out.reserve(candidates.size());
  for (DictCandidate& c : candidates) {
    if (!needs_expansion(c)) {
      out.push_back(std::move(c));
      continue;
    }
    // Without ops no text can be recognized as a program, so program words take the template path
    // too.
    if (!inputs.ops || !is_program_text(*inputs.ops, c.text)) {
      auto text = expand_phrase_template(c.text, now, *inputs.env);
      if (text && *text != c.text) c.text = std::move(*text);
      out.push_back(std::move(c));
      continue;
    }
    auto result = inputs.ops->evaluate_source(c.text, context);
    if (!result) {
      log::warn(kLogDictCandidates, "cmdbar 词库候选求值失败 (chars={}): {}", utf8_code_point_count(c.text),
                result.error().message);
      out.push_back(std::move(c));
      continue;
    }
    if (auto* value = std::get_if<ProgramValue>(&*result)) {
      if (!value->has_actions) {
        if (value->text.empty()) continue;
        c.text = std::move(value->text);
      } else {
        // Has to come before the move below, which overwrites the program source held in text.
        c.command = c.text;  // run again when chosen
        c.text = std::move(value->text);
      }
      out.push_back(std::move(c));
      continue;
    }
    ProgramArray& array = std::get<ProgramArray>(*result);
    // An array with nothing but action or empty elements ends up empty here and yields no
    // candidate.
    std::erase_if(array.elements, [](const ProgramValue& e) { return e.has_actions || e.text.empty(); });
    if (array.elements.empty()) continue;
    // A word with no code, or one whose code was typed in full, spreads into its elements, which
    // all keep its origin. When "rq" was typed, a word coded "rqx" becomes a single completion
    // instead.
    if (c.code.empty() || c.code == code) {
      for (ProgramValue& element : array.elements) {
        DictCandidate copy = c;
        copy.text = std::move(element.text);
        out.push_back(std::move(copy));
      }
    } else {
      c.source = c.text;
      c.full_code = c.code;
      c.text = array.display;
      c.display = array.display;
      c.array_completion = true;
      out.push_back(std::move(c));
    }
  }
  return out;
}

}  // namespace kavelune::quick
