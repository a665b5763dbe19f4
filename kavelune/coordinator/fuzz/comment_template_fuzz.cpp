// libFuzzer target for comment templates ("{code|pinyin:tone} {?(${stroke})}") as a theme or a
// scheme writes them.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target comment_template_fuzz
//   build/fuzz/kavelune/coordinator/comment_template_fuzz -max_total_time=600 /tmp/comment-corpus kavelune/coordinator/fuzz/comment_seeds
//
// Checked beyond "no crash": a template without placeholders renders as its own text, and a
// rendering is valid UTF-8 whenever the template and the values are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/comment_template.h"

namespace {

using namespace kavelune::coordinator;

bool literal_only(const TemplateSegments& segments) {
  for (const auto& s : segments) {
    if (!std::holds_alternative<TemplateSegment::Literal>(s.value)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TemplateSegments segments = parse_comment_template(text);
  const PlaceholderResolver resolve = [](const TemplateAlternative& a) -> PlaceholderValue {
    if (a.name == "code") return {"wq", false};
    if (a.name == "pinyin") return {a.argument ? std::string("n\xc7\x90") : std::string("ni"), false};
    if (a.name == "empty") return {std::string(), false};
    if (a.name == "none") return {std::nullopt, false};
    return {std::nullopt, true};
  };
  const RenderedComment rendered = render_comment_template(segments, resolve);
  if (literal_only(segments) && rendered.text != text) std::abort();
  if (kavelune::is_valid_utf8(text) && !kavelune::is_valid_utf8(rendered.text)) std::abort();
  return 0;
}
