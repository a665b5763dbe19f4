#include "kavelune/quick/phrase_candidates.h"

#include <algorithm>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"

namespace kavelune::quick {
namespace {

constexpr std::string_view kLogPhraseCandidates = "kavelune::quick::phrase";

PhraseCandidate from_entry(const PhraseIndexEntry& entry, std::string text) {
  PhraseCandidate c;
  c.text = std::move(text);
  c.source = entry.text;
  c.weight = entry.weight;
  c.is_system = entry.is_system;
  return c;
}

// The last option named "prefix" decides; false (boolean or text) keeps a phrase out of
// completions.
bool offered_as_completion(const ParsedProgram& program) {
  for (auto it = program.options.rbegin(); it != program.options.rend(); ++it) {
    if (it->name != "prefix") continue;
    if (const bool* b = std::get_if<bool>(&it->value)) return *b;
    if (const std::string* s = std::get_if<std::string>(&it->value)) return *s != "false";
    return true;
  }
  return true;
}

}  // namespace

PhraseIndex build_phrase_index(std::span<const store::PhraseEntry> entries, const ProgramOps* ops) {
  PhraseIndex index;
  for (const store::PhraseEntry& e : entries) {
    if (!e.enabled) continue;
    index[e.code].push_back({e.text, e.weight, e.position, e.is_system});
  }
  for (auto& [code, list] : index) {
    std::stable_sort(list.begin(), list.end(), [](const PhraseIndexEntry& a, const PhraseIndexEntry& b) {
      if (a.weight != b.weight) return a.weight > b.weight;
      return a.position < b.position;
    });
  }
  parse_phrase_programs(index, ops);
  return index;
}

void parse_phrase_programs(PhraseIndex& index, const ProgramOps* ops) {
  for (auto& [code, list] : index) {
    for (PhraseIndexEntry& entry : list) {
      entry.parsed_by = ops;
      entry.program.reset();
      if (!ops) continue;
      if (auto parsed = ops->parse(entry.text)) entry.program = std::move(*parsed);
    }
  }
}

bool has_phrase_completion(const PhraseIndex& index, std::string_view code) {
  // Every code that begins with `code` and is longer sorts right after it.
  for (auto it = index.upper_bound(code); it != index.end() && it->first.starts_with(code); ++it) {
    if (!it->second.empty()) return true;
  }
  return false;
}

std::vector<PhraseCandidate> expand_phrase_text(const PhraseIndex& index, std::string_view code,
                                                const PhraseLookup& lookup, const HostServices& host) {
  std::vector<PhraseCandidate> out;
  const auto found = index.find(code);
  if (found == index.end()) return out;
  for (const PhraseIndexEntry& entry : found->second) {
    if (!lookup.ops || !is_program_text(*lookup.ops, entry.text)) {
      auto text = expand_phrase_template(entry.text, lookup.now, *lookup.env);
      if (!text) {
        log::warn(kLogPhraseCandidates, "短语模板变量不支持，该条被跳过 (chars={})", utf8_code_point_count(entry.text));
        log::debug(kLogPhraseCandidates, "短语模板展开失败 code={} text={}", code, entry.text);
        continue;
      }
      if (!text->empty()) out.push_back(from_entry(entry, std::move(*text)));
      continue;
    }
    const PhraseEvalContext context{std::string(code), lookup.now, lookup.history, &host, nullptr};
    auto result = lookup.ops->evaluate_source(entry.text, context);
    if (!result) {
      log::warn(kLogPhraseCandidates, "cmdbar phrase eval failed (chars={}): {}", utf8_code_point_count(entry.text),
                result.error().message);
      log::debug(kLogPhraseCandidates, "cmdbar phrase eval failed text={}", entry.text);
      continue;
    }
    if (auto* value = std::get_if<ProgramValue>(&*result)) {
      if (!value->has_actions && value->text.empty()) continue;
      PhraseCandidate c = from_entry(entry, std::move(value->text));
      if (value->has_actions) c.command = entry.text;
      out.push_back(std::move(c));
      continue;
    }
    for (ProgramValue& element : std::get<ProgramArray>(*result).elements) {
      if (element.has_actions || element.text.empty()) continue;
      out.push_back(from_entry(entry, std::move(element.text)));
    }
  }
  return out;
}

std::vector<PhraseCandidate> phrase_candidates(const PhraseIndex& index, std::string_view code,
                                               const PhraseLookup& lookup, size_t min_prefix) {
  std::vector<PhraseCandidate> out;
  if (code.empty() || code.size() < min_prefix) return out;
  const PhraseEvalContext context{std::string(code), lookup.now, lookup.history, nullptr, nullptr};
  for (auto it = index.upper_bound(code); it != index.end() && it->first.starts_with(code); ++it) {
    const std::string& full = it->first;
    const std::string suffix = full.substr(code.size());
    for (const PhraseIndexEntry& entry : it->second) {
      // Without the command bar every text is plain.
      ParsedProgram parsed_here;
      const ParsedProgram* found = &parsed_here;
      if (!lookup.ops) {
        parsed_here.text = entry.text;
      } else if (entry.parsed_by == lookup.ops) {
        if (!entry.program) continue;
        found = &*entry.program;
      } else {
        auto parsed = lookup.ops->parse(entry.text);
        if (!parsed) continue;
        parsed_here = std::move(*parsed);
      }
      const ParsedProgram& program = *found;
      switch (program.kind) {
        case ProgramKind::text: {
          auto text = expand_phrase_template(program.text, lookup.now, *lookup.env);
          if (text && !text->empty()) out.push_back(from_entry(entry, std::move(*text)));
          break;
        }
        case ProgramKind::expression: {
          auto value = lookup.ops->evaluate(program, context);
          if (value && !value->text.empty()) out.push_back(from_entry(entry, std::move(value->text)));
          break;
        }
        case ProgramKind::command: {
          if (!offered_as_completion(program)) break;
          auto value = lookup.ops->evaluate(program, context);
          if (!value) break;
          PhraseCandidate c = from_entry(entry, std::move(value->text));
          c.completion = suffix;
          c.command = entry.text;
          c.full_code = full;
          out.push_back(std::move(c));
          break;
        }
        case ProgramKind::array: {
          if (!offered_as_completion(program)) break;
          PhraseCandidate c = from_entry(entry, program.text);
          c.completion = suffix;
          c.full_code = full;
          out.push_back(std::move(c));
          break;
        }
      }
    }
  }
  // The codes were visited in order: equal weights and full codes keep it.
  std::stable_sort(out.begin(), out.end(), [](const PhraseCandidate& a, const PhraseCandidate& b) {
    if (a.weight != b.weight) return a.weight > b.weight;
    return a.full_code.value_or(std::string()) < b.full_code.value_or(std::string());
  });
  return out;
}

}  // namespace kavelune::quick
