// kavelune/quick/template.h: the "$" template language of quick-input formats and phrase texts.
//
// "$$" is a literal "$", "${name}" and "$" + a run of ASCII letters name a variable, any other
// "$" is literal. A "{" outside a braced variable makes the template a command-bar expression,
// which is evaluated whole elsewhere and never expanded here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"
#include "kavelune/base/time.h"
#include "kavelune/quick/quick_value.h"

namespace kavelune::quick {

bool template_has_expression(std::string_view text);

// Success, or one of "模板为空", "不能在同一条模板里混用 $变量 与 {表达式}，二选一",
// "模板语法错误（`${` 未闭合）", "kind={} 不支持变量 ${}".
Result<void> validate_template(QuickKind kind, std::string_view text);

// None when the name is not a variable of the value's kind or its lunar date does not exist.
std::optional<std::string> render_template_variable(const QuickValue& value, std::string_view name);

// A variable template (not an expression) for a typed value; none when any variable fails.
std::optional<std::string> expand_quick_template(std::string_view text, const QuickValue& value);

// What phrase templates read besides the clock; the defaults are the data folders of the
// configuration and a random version-4 UUID.
struct PhraseTemplateEnv {
  std::function<std::optional<std::string>(std::string_view)> dir_variable;  // APP_DIR, USER_DATA, LOCAL_DATA
  std::function<std::optional<std::string>()> uuid;
};
const PhraseTemplateEnv& default_phrase_env();

// The phrase variables (date and time parts of `now`, ts, tsms, lunar names, uuid, data
// folders); none when a name is unknown or cannot be rendered, or a "${" is not closed.
std::optional<std::string> expand_phrase_template(std::string_view text, const LocalTime& now,
                                                  const PhraseTemplateEnv& env = default_phrase_env());

// A new random version-4 UUID in hyphenated lower-case form; none without random bytes.
std::optional<std::string> random_uuid();

}  // namespace kavelune::quick
