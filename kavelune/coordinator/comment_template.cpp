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
    if (!alt.name.empty()) p.alternatives.push_back(std::move(alt));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return p;
}

void drop_one_trailing_blank(std::string& out) {
  if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
}

}  // namespace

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

RenderedComment render_comment_template(const TemplateSegments& segments, const PlaceholderResolver& resolve) {
  RenderedComment r;
  for (const TemplateSegment& seg : segments) {
    if (const auto* lit = std::get_if<TemplateSegment::Literal>(&seg.value)) {
      r.text += lit->text;
    } else if (const auto* ph = std::get_if<TemplateSegment::Placeholder>(&seg.value)) {
      bool done = false;
      for (const TemplateAlternative& alt : ph->alternatives) {
        const PlaceholderValue v = resolve(alt);
        if (v.unknown) {
          r.text += "${" + alt.name + "}";
        } else if (v.text && !v.text->empty()) {
          r.text += *v.text;
        } else {
          continue;
        }
        r.produced = true;
        done = true;
        break;
      }
      if (!done) drop_one_trailing_blank(r.text);
    } else {
      const auto& group = std::get<TemplateSegment::Group>(seg.value);
      RenderedComment inner = render_comment_template(group.segments, resolve);
      if (inner.produced) {
        r.text += inner.text;
        r.produced = true;
      } else {
        drop_one_trailing_blank(r.text);
      }
    }
  }
  return r;
}

}  // namespace kavelune::coordinator
