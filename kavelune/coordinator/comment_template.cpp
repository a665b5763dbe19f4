#include "kavelune/coordinator/comment_template.h"

#include "kavelune/base/utf8.h"

namespace kavelune::coordinator {

namespace {

// The "}" that closes a group opened at `open`: placeholders on the way are skipped whole and
// inner "{" are not counted.
size_t group_end(std::string_view text, size_t open) {
  size_t j = open + 1;
  while (j < text.size()) {
    if (text[j] == '$' && j + 1 < text.size() && text[j + 1] == '{') {
      const size_t close = text.find('}', j + 2);
      if (close == std::string_view::npos) return std::string_view::npos;
      j = close + 1;
    } else if (text[j] == '}') {
      return j;
    } else {
      ++j;
    }
  }
  return std::string_view::npos;
}

TemplateSegment::Placeholder parse_placeholder(std::string_view inner) {
  TemplateSegment::Placeholder p;
  size_t start = 0;
  while (true) {
    const size_t bar = inner.find('|', start);
    const std::string_view part = inner.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    TemplateAlternative alt;
    if (const size_t colon = part.find(':'); colon != std::string_view::npos) {
      alt.name = std::string(trim(part.substr(0, colon)));
      alt.argument = std::string(part.substr(colon + 1));
    } else {
      alt.name = std::string(trim(part));
    }
    alt.known = placeholder_name_of(alt.name);
    if (!alt.name.empty()) p.alternatives.push_back(std::move(alt));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return p;
}

}  // namespace

PlaceholderName placeholder_name_of(std::string_view name) {
  static constexpr std::pair<std::string_view, PlaceholderName> kNames[] = {
      {"char", PlaceholderName::char_},         {"chaizi", PlaceholderName::chaizi},
      {"chaizi_all", PlaceholderName::chaizi_all}, {"chaizi_code", PlaceholderName::chaizi_code},
      {"code", PlaceholderName::code},          {"code_all", PlaceholderName::code_all},
      {"code_hint", PlaceholderName::code_hint}, {"dict", PlaceholderName::dict},
      {"pinyin", PlaceholderName::pinyin},
  };
  for (const auto& [text, known] : kNames) {
    if (text == name) return known;
  }
  return PlaceholderName::other;
}

TemplateSegments parse_comment_template(std::string_view text) {
  TemplateSegments out;
  std::string literal;
  auto flush = [&] {
    // GCC 12 reports the move of the new segment into the vector as a read of its unset members
    // (-Wmaybe-uninitialized inside vector's move), for the variant's other alternatives it never holds.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    if (!literal.empty()) out.push_back({TemplateSegment::Literal{std::move(literal)}});
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    literal.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    const char ch = text[i];
    if (ch == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      const size_t close = text.find('}', i + 2);
      if (close != std::string_view::npos) {
        flush();
        out.push_back({parse_placeholder(text.substr(i + 2, close - i - 2))});
        i = close + 1;
        continue;
      }
    } else if (ch == '{') {
      const size_t close = group_end(text, i);
      if (close != std::string_view::npos) {
        flush();
        out.push_back({TemplateSegment::Group{parse_comment_template(text.substr(i + 1, close - i - 1))}});
        i = close + 1;
        continue;
      }
    }
    literal.push_back(ch);
    ++i;
  }
  flush();
  return out;
}

}  // namespace kavelune::coordinator
