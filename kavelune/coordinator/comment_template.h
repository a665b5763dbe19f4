// kavelune/coordinator/comment_template.h: the comment templates of candidate rows,
// "${code_hint|code}", "(${pinyin})": literals, placeholders with alternatives tried in order,
// and groups shown only when a placeholder inside them produced text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kavelune::coordinator {

struct TemplateAlternative {
  std::string name;
  std::optional<std::string> argument;  // everything after the first ":", untrimmed
  friend bool operator==(const TemplateAlternative&, const TemplateAlternative&) = default;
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

// Unknown names render as "${name}"; a placeholder or group that gives nothing takes one
// trailing space or tab off the output.
RenderedComment render_comment_template(const TemplateSegments& segments, const PlaceholderResolver& resolve);

}  // namespace kavelune::coordinator
