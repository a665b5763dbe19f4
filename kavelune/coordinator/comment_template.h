// kavelune/coordinator/comment_template.h: the comment templates of candidate rows,
// "${code_hint|code}", "(${pinyin})": literals, placeholders with alternatives tried in order,
// and groups shown only when a placeholder inside them produced text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kavelune::coordinator {

// The placeholder names the service's renderers answer, told apart once when a template is
// parsed rather than by comparing names on every row of every view.
enum class PlaceholderName : uint8_t {
  other,
  char_,
  chaizi,
  chaizi_all,
  chaizi_code,
  code,
  code_all,
  code_hint,
  dict,
  pinyin,
};
PlaceholderName placeholder_name_of(std::string_view name);

struct TemplateAlternative {
  std::string name;
  std::optional<std::string> argument;  // everything after the first ":", untrimmed
  PlaceholderName known = PlaceholderName::other;  // of `name`, set by the parser
  // `known` follows from the name.
  friend bool operator==(const TemplateAlternative& a, const TemplateAlternative& b) {
    return a.name == b.name && a.argument == b.argument;
  }
};

struct TemplateSegment;
using TemplateSegments = std::vector<TemplateSegment>;

struct TemplateSegment {
  struct Literal {
    std::string text;
    friend bool operator==(const Literal&, const Literal&) = default;
  };
  struct Placeholder {
    std::vector<TemplateAlternative> alternatives;
    friend bool operator==(const Placeholder&, const Placeholder&) = default;
  };
  struct Group {
    TemplateSegments segments;
    friend bool operator==(const Group&, const Group&) = default;
  };
  std::variant<Literal, Placeholder, Group> value;
  friend bool operator==(const TemplateSegment&, const TemplateSegment&) = default;
};

// Never fails: unbalanced braces are literal text; there is no escape character.
TemplateSegments parse_comment_template(std::string_view text);

// The value of one placeholder alternative: none or empty skips to the next alternative; a
// name the renderer does not know is answered with `unknown`.
struct PlaceholderValue {
  std::optional<std::string> text;
  bool unknown = false;
};
using PlaceholderResolver = std::function<PlaceholderValue(const TemplateAlternative&)>;

struct RenderedComment {
  std::string text;
  bool produced = false;
};

namespace detail {
inline void drop_one_trailing_blank(std::string& out) {
  if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
}
}  // namespace detail

// Unknown names render as "${name}"; a placeholder or group that gives nothing takes one
// trailing space or tab off the output. `resolve` is called as PlaceholderValue(const
// TemplateAlternative&); the row renderers call it directly, without a std::function between.
template <typename Resolve>
void render_comment_template_into(const TemplateSegments& segments, Resolve& resolve, RenderedComment& r) {
  for (const TemplateSegment& seg : segments) {
    if (const auto* lit = std::get_if<TemplateSegment::Literal>(&seg.value)) {
      r.text += lit->text;
    } else if (const auto* ph = std::get_if<TemplateSegment::Placeholder>(&seg.value)) {
      bool done = false;
      for (const TemplateAlternative& alt : ph->alternatives) {
        const PlaceholderValue v = resolve(alt);
        if (v.unknown) {
          r.text += "${";
          r.text += alt.name;
          r.text += '}';
        } else if (v.text && !v.text->empty()) {
          r.text += *v.text;
        } else {
          continue;
        }
        r.produced = true;
        done = true;
        break;
      }
      if (!done) detail::drop_one_trailing_blank(r.text);
    } else {
      const auto& group = std::get<TemplateSegment::Group>(seg.value);
      RenderedComment inner;
      render_comment_template_into(group.segments, resolve, inner);
      if (inner.produced) {
        r.text += inner.text;
        r.produced = true;
      } else {
        detail::drop_one_trailing_blank(r.text);
      }
    }
  }
}

template <typename Resolve>
RenderedComment render_comment_template(const TemplateSegments& segments, Resolve&& resolve) {
  RenderedComment r;
  render_comment_template_into(segments, resolve, r);
  return r;
}

}  // namespace kavelune::coordinator
