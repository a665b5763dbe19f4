// The quick-input set: renderings of the typed date, number or calculation, read through the
// context's quick-input variables and post-processed by named parameters.
#include <fmt/format.h>

#include "kavelune/base/utf8.h"
#include "kavelune/cmdbar/args.h"
#include "kavelune/cmdbar/registry.h"

namespace kavelune::cmdbar {
namespace {

// An absent variable and an empty one look the same to callers of this helper. lunar needs to tell
// them apart and asks the context directly.
std::string variable(EvalContext& c, std::string_view name) { return c.quick_variable(name).value_or(std::string()); }

// Shared by year, month and day. A true cn returns the Chinese variable at once, so pad is then
// neither applied nor checked: year(cn='true', pad='x') succeeds. Otherwise the plain number is
// padded on the left with zeros to the given width.
CmdResult<std::string> date_part(std::string_view function, std::string_view plain, std::string_view chinese,
                                 EvalContext& c, NamedArgs named) {
  if (const std::string* cn = find_named(named, "cn")) {
    auto on = parse_bool_param(function, "cn", *cn);
    if (!on) return std::unexpected(std::move(on.error()));
    if (*on) return variable(c, chinese);
  }
  std::string text = variable(c, plain);
  if (const std::string* pad = find_named(named, "pad")) {
    auto width = parse_count_param(function, "pad", *pad);
    if (!width) return std::unexpected(std::move(width.error()));
    // Width is measured in characters. "3" with pad=2 lacks one zero and becomes "03"; text that
    // is already wide enough is left alone and not cut. An absent variable counts as width 0, so
    // pad=4 gives "0000".
    const size_t have = utf8_code_point_count(text);
    if (have < *width) {
      // A width far beyond any real text is still only a count of zeros to put in front.
      const uint64_t missing = *width - have;
      // Checked before the cast and the insert, so a huge width ends in an error and not in a huge
      // allocation. The limit is 1,048,576 added zeros.
      if (missing > (1u << 20)) return function_error(function, fmt::format("pad 过大: {}", *pad));
      text.insert(0, static_cast<size_t>(missing), '0');
    }
  }
  return text;
}

// The two strings name the variables holding the plain and the Chinese form.
CmdResult<std::string> year_named(EvalContext& c, Args, NamedArgs n) { return date_part("year", "Y", "YC", c, n); }
CmdResult<std::string> month_named(EvalContext& c, Args, NamedArgs n) { return date_part("month", "M", "MC", c, n); }
CmdResult<std::string> day_named(EvalContext& c, Args, NamedArgs n) { return date_part("day", "D", "DC", c, n); }
CmdResult<std::string> fn_year(EvalContext& c, Args a) { return year_named(c, a, {}); }
CmdResult<std::string> fn_month(EvalContext& c, Args a) { return month_named(c, a, {}); }
CmdResult<std::string> fn_day(EvalContext& c, Args a) { return day_named(c, a, {}); }

// Maps part to a quick-input variable. Unlike the other functions here, it reports an absent
// variable as an error.
CmdResult<std::string> lunar_named(EvalContext& c, Args, NamedArgs named) {
  const std::string* given = find_named(named, "part");
  // Blanks around the value are dropped but case is kept, so ' day ' works and 'GanZhi' is
  // unknown.
  const std::string part = given ? std::string(trim(*given)) : std::string("md");
  // Only an absent variable fails. One that is present but empty, such as LF on a day without a
  // festival, is returned as an empty string.
  auto need = [&](std::string_view name) -> CmdResult<std::string> {
    auto v = c.quick_variable(name);
    if (!v) return function_error("lunar", fmt::format("取不到 ${}：不在日期上下文，或日期超出 1900-2100", name));
    return std::move(*v);
  };
  struct Choice {
    std::string_view part, variable;
  };
  // "full" is not listed because it is built from two variables; it is handled after the loop.
  static constexpr Choice kChoices[] = {{"md", "LMD"},    {"month", "LM"}, {"day", "LD"},      {"ganzhi", "LY"},
                                        {"zodiac", "LZ"}, {"year", "LYN"}, {"festival", "LF"}};
  for (const Choice& choice : kChoices) {
    if (choice.part == part) return need(choice.variable);
  }
  // Joins LY and LMD, for example 乙巳 and 四月廿九 into 乙巳年四月廿九. LY is fetched first, so it is the one
  // named when both are absent.
  if (part == "full") {
    auto year = need("LY");
    if (!year) return year;
    auto md = need("LMD");
    if (!md) return md;
    return fmt::format("{}年{}", *year, *md);
  }
  return function_error("lunar",
                        fmt::format("part 未知取值 {}，可用: md/month/day/ganzhi/zodiac/year/festival/full", part));
}
CmdResult<std::string> fn_lunar(EvalContext& c, Args a) { return lunar_named(c, a, {}); }

CmdResult<std::string> fn_raw(EvalContext& c, Args) { return variable(c, "N"); }
CmdResult<std::string> fn_dig(EvalContext& c, Args) { return variable(c, "DIG"); }
CmdResult<std::string> fn_expr(EvalContext& c, Args) { return variable(c, "EXPR"); }
CmdResult<std::string> fn_result(EvalContext& c, Args) { return variable(c, "RESULT"); }

// Without upper, or with a false value, the ordinary numerals in CNL are used; a true value
// selects CNU.
CmdResult<std::string> cn_named(EvalContext& c, Args, NamedArgs named) {
  bool upper = false;
  if (const std::string* v = find_named(named, "upper")) {
    auto on = parse_bool_param("cn", "upper", *v);
    if (!on) return std::unexpected(std::move(on.error()));
    upper = *on;
  }
  return variable(c, upper ? "CNU" : "CNL");
}
CmdResult<std::string> fn_cn(EvalContext& c, Args a) { return cn_named(c, a, {}); }

// Replaces matches from left to right. The text put in is not searched again, because i continues
// after the match in the source. from must not be empty: find would then succeed at the same i
// forever.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  size_t i = 0;
  for (size_t hit; (hit = text.find(from, i)) != std::string::npos; i = hit + from.size()) {
    out.append(text, i, hit - i);
    out += to;
  }
  out.append(text, i);
  return out;
}

// Groups of three reuse the ready-made THOU text and only swap its commas. Other sizes are built
// here from the raw number N.
CmdResult<std::string> thou_named(EvalContext& c, Args, NamedArgs named) {
  const std::string* sep_arg = find_named(named, "sep");
  const std::string sep = sep_arg ? *sep_arg : std::string(",");
  uint64_t group = 3;
  if (const std::string* g = find_named(named, "group")) {
    auto n = parse_count_param("thou", "group", *g);
    if (!n) return std::unexpected(std::move(n.error()));
    group = *n;
  }
  if (group == 3) return replace_all(variable(c, "THOU"), ",", sep);
  // Zero would be a division by zero in the remainder below, so it is treated as groups of one.
  if (group == 0) group = 1;
  const std::string number = variable(c, "N");
  const size_t point = number.find('.');
  // Without a '.', point is npos and substr takes the whole number.
  const std::u32string whole = decode_utf8(std::string_view(number).substr(0, point));
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    const size_t from_here = whole.size() - i;
    // Counts from the right, so the short group comes first. With 1234567 and group 4, i = 3
    // leaves four digits and gives 123,4567. The i > 0 test prevents a leading separator when the
    // length is a multiple of group.
    if (i > 0 && from_here % group == 0) out += sep;
    append_utf8(out, whole[i]);
  }
  // The fraction is copied with its point and is not grouped.
  if (point != std::string::npos) out += number.substr(point);
  return out;
}
CmdResult<std::string> fn_thou(EvalContext& c, Args a) { return thou_named(c, a, {}); }

CmdResult<std::string> amt_named(EvalContext& c, Args, NamedArgs named) {
  std::string text = variable(c, "AMT");
  // Returns before the named parameters are looked at, so a bad zheng goes unnoticed when there is
  // no amount.
  if (text.empty()) return text;
  if (const std::string* z = find_named(named, "zheng")) {
    auto keep = parse_bool_param("amt", "zheng", *z);
    if (!keep) return std::unexpected(std::move(keep.error()));
    // The suffix is removed by its byte length, as 整 takes several bytes in UTF-8.
    if (!*keep) {
      while (text.ends_with("整")) text.resize(text.size() - std::string_view("整").size());
    }
  }
  // Runs after the suffix is cut, so a unit that itself ends in 整 keeps it. An empty unit deletes
  // 元: with zheng='false', 壹佰贰拾叁元整 becomes 壹佰贰拾叁.
  if (const std::string* unit = find_named(named, "unit")) text = replace_all(std::move(text), "元", *unit);
  return text;
}
CmdResult<std::string> fn_amt(EvalContext& c, Args a) { return amt_named(c, a, {}); }

constexpr NamedParam kYearParams[] = {{"pad", "左补零到几位, 默认不补"}, {"cn", "true 出中文数字 (二〇二五)"}};
constexpr NamedParam kMonthParams[] = {{"pad", "左补零到几位, 默认不补"}, {"cn", "true 出中文数字 (十二)"}};
constexpr NamedParam kDayParams[] = {{"pad", "左补零到几位, 默认不补"}, {"cn", "true 出中文数字 (二十五)"}};
constexpr NamedParam kLunarParams[] = {{"part", "md(默认)/month/day/ganzhi/zodiac/year/festival/full"}};
constexpr NamedParam kCnParams[] = {{"upper", "true 出大写 (壹佰贰拾叁)"}};
constexpr NamedParam kThouParams[] = {{"sep", "分隔符, 默认 ','"}, {"group", "每组位数, 默认 3"}};
constexpr NamedParam kAmtParams[] = {{"unit", "货币单位, 默认 '元'"}, {"zheng", "false 去掉末尾的 '整'"}};

// Every row made here takes no positional arguments (0 to 0) and may run in display mode, since
// these functions only read variables.
constexpr FunctionSpec row_quick_funcs(std::string_view name, std::string_view help, std::string_view example, EvalFn fn,
                           std::span<const NamedParam> params_quick_funcs = {}, EvalNamedFn named = nullptr) {
  return {name, "", help, example, params_quick_funcs, 0, 0, named, fn, kCategoryValue, true, false, false};
}

// Rows with options give two handlers: the plain one and the one that receives the named
// parameters. Rows without options leave the second null.
constexpr FunctionSpec kRowsQuickFuncs[] = {
    row_quick_funcs("year", "快捷输入: 年", "year(pad=4)", fn_year, kYearParams, year_named),
    row_quick_funcs("month", "快捷输入: 月", "month(pad=2)", fn_month, kMonthParams, month_named),
    row_quick_funcs("day", "快捷输入: 日", "day(cn='true')", fn_day, kDayParams, day_named),
    row_quick_funcs("lunar", "快捷输入: 农历月日 (四月廿九)", "lunar(part='ganzhi')", fn_lunar, kLunarParams, lunar_named),
    row_quick_funcs("raw", "快捷输入: 所输数字原样", "raw()", fn_raw),
    row_quick_funcs("cn", "快捷输入: 中文数字 (一百二十三)", "cn(upper='true')", fn_cn, kCnParams, cn_named),
    row_quick_funcs("dig", "快捷输入: 逐位中文 (一二三)", "dig()", fn_dig),
    row_quick_funcs("thou", "快捷输入: 千分位 (1,234,567)", "thou(sep=' ')", fn_thou, kThouParams, thou_named),
    row_quick_funcs("amt", "快捷输入: 大写金额 (壹佰贰拾叁元整)", "amt(unit='圆')", fn_amt, kAmtParams, amt_named),
    row_quick_funcs("expr", "快捷输入: 所输算式", "expr()", fn_expr),
    row_quick_funcs("result", "快捷输入: 算式结果", "result()", fn_result),
};

}  // namespace

// Points at a constexpr table with static storage, so the span stays valid.
std::span<const FunctionSpec> quick_functions() { return kRowsQuickFuncs; }

}  // namespace kavelune::cmdbar
