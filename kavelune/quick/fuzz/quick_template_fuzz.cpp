// libFuzzer target for `$` templates: the check, the quick-input expansion of every kind and the
// phrase expansion.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target quick_template_fuzz
//   build/fuzz/kavelune/quick/quick_template_fuzz -max_total_time=600 /tmp/template-corpus kavelune/quick/fuzz/template_seeds
//
// The first byte picks the values (a year far outside the lunar table, a 19-digit number
// included); the rest is the template. Checked beyond "no crash": a template that passes its check and has no expression
// expands for an ordinary value of its kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kavelune/quick/template.h"

namespace {

using namespace kavelune::quick;

QuickValue value_of(QuickKind kind, uint8_t scene) {
  const int32_t year = (scene & 1) ? ((scene & 2) ? -40000 : 99999) : 2024;
  const int month = 1 + (scene >> 2) % 12;
  const int day = 1 + (scene >> 4) % 28;
  switch (kind) {
    case QuickKind::date: return DateValue{year, month, day};
    case QuickKind::month_day: return MonthDayValue{year, month, day};
    case QuickKind::year_month: return YearMonthValue{year, month};
    case QuickKind::number: return NumberValue{(scene & 8) ? "1234567890123456789.05" : "0"};
    case QuickKind::calc: return CalcValue{"1+2", "3"};
  }
  return DateValue{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t scene = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)template_has_expression(text);
  for (const QuickKind kind : kQuickKinds) {
    const bool valid = validate_template(kind, text).has_value();
    const auto expanded = expand_quick_template(text, value_of(kind, scene));
    // Ordinary values (a year of the lunar table, a small number) expand whenever the check let the
    // template in; a number too large for the amount in words may not.
    const bool ordinary = !(scene & 1) && !(scene & 8) && kind != QuickKind::calc;
    if (valid && !template_has_expression(text) && ordinary && !expanded) std::abort();
  }
  static const PhraseTemplateEnv env{
      [](std::string_view name) -> std::optional<std::string> {
        if (name == "APP_DIR") return "C:\\app";
        return std::nullopt;
      },
      []() -> std::optional<std::string> { return "00000000-0000-4000-8000-000000000000"; }};
  kavelune::LocalTime now;
  now.year = (scene & 1) ? 30000 : 2024;
  now.month = 1 + scene % 12;
  now.day = 1 + scene % 28;
  (void)expand_phrase_template(text, now, env);
  return 0;
}
