// The text set: pure transformations of their arguments.
#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>
#include <utf8proc.h>

#include "kavelune/base/utf8.h"
#include "kavelune/cmdbar/args.h"
#include "kavelune/cmdbar/registry.h"

namespace kavelune::cmdbar {
namespace {

// The multi-character upper-case mappings of SpecialCasing that utf8proc's simple table lacks.
std::u32string_view special_upper(char32_t c) {
  // The views point at string literals and stay valid after the return. An empty view means there
  // is no special mapping, and the caller then uses the one-to-one table.
  switch (c) {
    case U'\u00DF': return U"SS";
    case U'\u0149': return U"\u02BCN";
    case U'\u01F0': return U"J\u030C";
    case U'\u0390': return U"\u0399\u0308\u0301";
    case U'\u03B0': return U"\u03A5\u0308\u0301";
    case U'\u0587': return U"\u0535\u0552";
    case U'\u1E96': return U"H\u0331";
    case U'\u1E97': return U"T\u0308";
    case U'\u1E98': return U"W\u030A";
    case U'\u1E99': return U"Y\u030A";
    case U'\u1E9A': return U"A\u02BE";
    case U'\uFB00': return U"FF";
    case U'\uFB01': return U"FI";
    case U'\uFB02': return U"FL";
    case U'\uFB03': return U"FFI";
    case U'\uFB04': return U"FFL";
    case U'\uFB05': return U"ST";
    case U'\uFB06': return U"ST";
    case U'\uFB13': return U"\u0544\u0546";
    case U'\uFB14': return U"\u0544\u0535";
    case U'\uFB15': return U"\u0544\u053B";
    case U'\uFB16': return U"\u054E\u0546";
    case U'\uFB17': return U"\u0544\u053D";
    default: return {};
  }
}

// Relies on utf8proc numbering its letter categories in a row, from LU (uppercase) to LO (other
// letters).
bool is_letter(char32_t c) {
  const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO;
}

// Works per code point, and the result may be longer than the input: "ß" becomes "SS".
std::string to_upper_full(std::string_view s) {
  std::string out;
  for (const char32_t c : decode_utf8(s)) {
    const std::u32string_view special = special_upper(c);
    if (!special.empty()) {
      for (const char32_t u : special) append_utf8(out, u);
    } else {
      append_utf8(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))));
    }
  }
  return out;
}

// Decodes the whole text first because the sigma rule needs both neighbours of a character.
std::string to_lower_full(std::string_view s) {
  const std::u32string chars = decode_utf8(s);
  std::string out;
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'\u0130') {  // İ keeps its dot
      out += "i\u0307";
    } else if (c == U'\u03A3') {
      // Final sigma: after a letter and not before one.
      const bool after = i > 0 && is_letter(chars[i - 1]);
      const bool before = i + 1 < chars.size() && is_letter(chars[i + 1]);
      // At the end of a word such as ΟΔΟΣ this gives ς; inside a word, or for a Σ standing alone,
      // it gives σ.
      append_utf8(out, after && !before ? U'\u03C2' : U'\u03C3');
    } else {
      append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
    }
  }
  return out;
}

// Shared by replace and regex, where a short input can grow far beyond its size.
std::unexpected<CmdError> too_long(std::string_view function) {
  return function_error(function, fmt::format("结果过长（超过 {} 字节）", kMaxTextBytes));
}

// Carries a failed integer parse over into a text result. The error is moved out, so r must not be
// read afterwards.
std::unexpected<CmdError> pass(CmdResult<int64_t>& r) { return std::unexpected(std::move(r.error())); }

// Counts code points, so one Chinese character is 1 and not its three bytes.
CmdResult<std::string> fn_len(EvalContext&, Args a) { return fmt::format("{}", utf8_code_point_count(a[0])); }
CmdResult<std::string> fn_upper(EvalContext&, Args a) { return to_upper_full(a[0]); }
CmdResult<std::string> fn_lower(EvalContext&, Args a) { return to_lower_full(a[0]); }

// With one argument, surrounding whitespace goes. With two, the second is a set of characters and
// not a sequence: "xyaxbyx" trimmed by "xy" gives "axb".
CmdResult<std::string> fn_trim(EvalContext&, Args a) {
  if (a.size() == 1) return std::string(trim(a[0]));
  const std::u32string set = decode_utf8(a[1]);
  std::u32string chars = decode_utf8(a[0]);
  // The kept part is [begin, end). If every character is in the set the two meet, and the result
  // is empty.
  size_t begin = 0, end = chars.size();
  while (begin < end && set.find(chars[begin]) != std::u32string::npos) ++begin;
  while (end > begin && set.find(chars[end - 1]) != std::u32string::npos) --end;
  return encode_utf8(std::u32string_view(chars).substr(begin, end - begin));
}

// Cuts by code points with 1-based positions, both ends included. Positions outside the text give
// an empty result and are not clamped.
CmdResult<std::string> fn_sub(EvalContext&, Args a) {
  const std::u32string chars = decode_utf8(a[0]);
  const auto length = static_cast<int64_t>(chars.size());
  auto start = parse_int_arg("sub", a[1]);
  if (!start) return pass(start);
  // Negative positions count from the end: with length 5, -1 becomes 5 and -2 becomes 4.
  int64_t s = *start < 0 ? *start + length + 1 : *start;
  if (s < 1 || s > length) return std::string();
  int64_t e = length;
  if (a.size() == 3) {
    auto end = parse_int_arg("sub", a[2]);
    if (!end) return pass(end);
    e = *end < 0 ? *end + length + 1 : *end;
    // An end beyond the text is empty too: sub("hello", 2, 9) gives nothing, not "ello".
    if (e < 1 || e > length || e < s) return std::string();
  }
  // Back to a 0-based start and a count: sub("hello", 2, 4) takes 3 characters from index 1,
  // "ell".
  return encode_utf8(std::u32string_view(chars).substr(static_cast<size_t>(s - 1), static_cast<size_t>(e - s + 1)));
}

CmdResult<std::string> fn_replace(EvalContext&, Args a) {
  const std::string_view s = a[0], from = a[1], to = a[2];
  std::string out;
  // An empty search text matches before each character and at the end, so "ab" with "-" becomes
  // "-a-b-". The loop further down could not handle this case, as it would never advance.
  if (from.empty()) {
    // There is one insertion more than there are characters, so the inserted size is known and
    // checked before anything is built.
    if (to.size() * (utf8_code_point_count(s) + 1) > kMaxTextBytes) return too_long("replace");
    for (size_t i = 0; i < s.size();) {
      const size_t n = code_point_at(s, i).length;
      out += to;
      out += s.substr(i, n);
      i += n;
    }
    out += to;
    return out;
  }
  size_t i = 0;
  // The search resumes after the match in the source, so matches do not overlap and inserted text
  // is not matched again: "aaa" with "aa" to "b" gives "ba".
  for (size_t hit; (hit = s.find(from, i)) != std::string_view::npos; i = hit + from.size()) {
    out += s.substr(i, hit - i);
    out += to;
    // Tested after each replacement, so growth stops soon after the limit and not at the end.
    if (out.size() > kMaxTextBytes) return too_long("replace");
  }
  out += s.substr(i);
  return out;
}

// ASCII only, so in "$1年" the name ends after the 1.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "$1", "$name", "${1}", "$$"; a reference to a missing or unmatched group gives nothing.
void expand_replacement(const RE2& re, std::string_view replacement, const std::vector<re2::StringPiece>& groups,
                        std::string& out) {
  const auto& names = re.NamedCapturingGroups();
  auto group_text = [&](std::string_view name) -> std::string_view {
    size_t index = 0;
    // A name made only of digits is a group number; anything else, "1x" included, is looked up
    // among the named groups.
    const bool numeric = !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
    if (numeric) {
      index = 0;
      for (const char c : name) {
        index = index * 10 + static_cast<size_t>(c - '0');
        // Leaves as soon as the number is beyond the groups, which also keeps a long run of digits
        // from overflowing index.
        if (index > groups.size()) return {};
      }
    } else {
      const auto it = names.find(std::string(name));
      if (it == names.end()) return {};
      index = static_cast<size_t>(it->second);
    }
    // RE2 gives a null pointer for a group that took no part in the match. Index 0 is the whole
    // match, so "$0" works too.
    if (index >= groups.size() || groups[index].data() == nullptr) return {};
    return std::string_view(groups[index].data(), groups[index].size());
  };
  for (size_t i = 0; i < replacement.size();) {
    const char c = replacement[i];
    if (c != '$') {
      out += c;
      ++i;
      continue;
    }
    // Both characters are consumed, so "$$1" yields the literal text "$1".
    if (i + 1 < replacement.size() && replacement[i + 1] == '$') {
      out += '$';
      i += 2;
      continue;
    }
    if (i + 1 < replacement.size() && replacement[i + 1] == '{') {
      const size_t close = replacement.find('}', i + 2);
      // Without a closing brace the '$' is literal, and the loop then copies the '{' and what
      // follows as ordinary text.
      if (close != std::string_view::npos) {
        out += group_text(replacement.substr(i + 2, close - i - 2));
        i = close + 1;
        continue;
      }
      out += '$';
      ++i;
      continue;
    }
    // Takes the longest run of name characters: "$1x" asks for a group called "1x" and usually
    // gives nothing, while "${1}x" is group 1 followed by x.
    size_t end = i + 1;
    while (end < replacement.size() && is_name_char(replacement[end])) ++end;
    // A '$' at the end, or before a character that cannot be in a name, stands for itself.
    if (end == i + 1) {
      out += '$';
      ++i;
      continue;
    }
    out += group_text(replacement.substr(i + 1, end - i - 1));
    i = end;
  }
}

// Replaces every match in one pass. copied marks how much of the source is already in out, and pos
// where the next search starts. The two differ after an empty match, because the search must move
// on while the character it steps over still has to be copied.
CmdResult<std::string> fn_regex(EvalContext&, Args a) {
  RE2::Options options;
  // A bad pattern is returned to the user as an error, so RE2 need not log it as well.
  options.set_log_errors(false);
  const RE2 re(a[1], options);
  if (!re.ok()) return function_error("regex", re.error());
  const std::string_view s = a[0];
  const std::string_view replacement = a[2];
  // Decided once: a replacement without '$' is appended as it is for each match.
  const bool literal = replacement.find('$') == std::string_view::npos;
  // One more than the capturing groups, because slot 0 holds the whole match.
  std::vector<re2::StringPiece> groups(static_cast<size_t>(re.NumberOfCapturingGroups()) + 1);
  std::string out;
  size_t copied = 0, pos = 0;
  // Empty until the first match, so an empty match at position 0 is not mistaken for one that
  // touches an earlier match.
  std::optional<size_t> last_end;
  while (pos <= s.size()) {
    if (!re.Match(s, pos, s.size(), RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size()))) break;
    // The groups are views into s, so the pointer difference is the byte offset of the match.
    const size_t begin = static_cast<size_t>(groups[0].data() - s.data());
    const size_t end = begin + groups[0].size();
    if (begin == end && last_end && *last_end == begin) {
      // An empty match right where the previous one ended is skipped, one character on.
      if (pos >= s.size()) break;
      // Only pos moves. Replacing x* by "-" in "axb": after x is replaced, the empty match right
      // behind it is skipped, b is copied with the next match, and the result is "-a-b-".
      pos += code_point_at(s, pos).length;
      continue;
    }
    out += s.substr(copied, begin - copied);
    if (literal) {
      out += replacement;
    } else {
      expand_replacement(re, replacement, groups, out);
    }
    if (out.size() > kMaxTextBytes) return too_long("regex");
    copied = end;
    last_end = end;
    if (begin == end) {
      // An empty match at the end is the last one possible, and there is no character left to step
      // over.
      if (end >= s.size()) break;
      pos = end + code_point_at(s, end).length;
      // The skipped character is copied with the text that follows.
    } else {
      pos = end;
    }
  }
  // Adds the rest after the last match; with no match at all copied is still 0, and this is the
  // whole input.
  out += s.substr(copied);
  return out;
}

// Cuts the text into views of the argument and copies out only the piece asked for. A position
// outside the list is an empty result, while an unreadable one is an error.
CmdResult<std::string> fn_split(EvalContext&, Args a) {
  const std::string_view s = a[0], sep = a[1];
  auto n = parse_int_arg("split", a[2]);
  if (!n) return pass(n);
  std::vector<std::string_view> pieces;
  // An empty separator splits into characters with an empty piece at both ends: "ab" gives "",
  // "a", "b", "", so piece 2 is "a".
  if (sep.empty()) {
    pieces.push_back({});
    for (size_t i = 0; i < s.size();) {
      const size_t len = code_point_at(s, i).length;
      pieces.push_back(s.substr(i, len));
      i += len;
    }
    pieces.push_back({});
  } else {
    size_t i = 0;
    for (size_t hit; (hit = s.find(sep, i)) != std::string_view::npos; i = hit + sep.size()) {
      pieces.push_back(s.substr(i, hit - i));
    }
    // Adds what follows the last separator, even when empty, so the list has at least one piece:
    // "a,b," has three, and text without a separator is its own piece 1.
    pieces.push_back(s.substr(i));
  }
  const auto count = static_cast<int64_t>(pieces.size());
  int64_t index = *n;
  // With three pieces, -1 becomes 3, the last one.
  if (index < 0) index += count + 1;
  if (index < 1 || index > count) return std::string();
  return std::string(pieces[static_cast<size_t>(index - 1)]);
}

CmdResult<std::string> fn_concat(EvalContext&, Args a) {
  std::string out;
  for (const std::string& s : a) out += s;
  return out;
}

// Reverses code points and not bytes, which keeps each character valid UTF-8. A combining mark,
// however, ends up before its base letter.
CmdResult<std::string> fn_reverse(EvalContext&, Args a) {
  std::u32string chars = decode_utf8(a[0]);
  std::reverse(chars.begin(), chars.end());
  return encode_utf8(chars);
}

// The three functions here return their argument unchanged when the context has no conversion to
// offer.
CmdResult<std::string> fn_t2s(EvalContext& c, Args a) { return c.to_simplified(a[0]).value_or(a[0]); }
CmdResult<std::string> fn_s2t(EvalContext& c, Args a) { return c.to_traditional(a[0]).value_or(a[0]); }
CmdResult<std::string> fn_pinyin(EvalContext& c, Args a) { return c.pinyin_of(a[0]).value_or(a[0]); }
CmdResult<std::string> fn_url(EvalContext&, Args a) { return url_query_encode(a[0]); }

// Going byte by byte works because the bytes of a multi-byte UTF-8 character never equal an ASCII
// one. The input is read once, so the '&' of an entity just written is not escaped again.
CmdResult<std::string> fn_html(EvalContext&, Args a) {
  std::string out;
  for (const char c : a[0]) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

CmdResult<std::string> fn_json(EvalContext&, Args a) {
  std::string out = "\"";
  for (const char32_t c : decode_utf8(a[0])) {
    switch (c) {
      case U'\\': out += "\\\\"; break;
      case U'"': out += "\\\""; break;
      case U'\t': out += "\\t"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'&': out += "\\u0026"; break;
      case U'<': out += "\\u003c"; break;
      case U'>': out += "\\u003e"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<uint32_t>(c));
        } else {
          append_utf8(out, c);
        }
    }
  }
  return out + "\"";
}

// Works on raw bytes, three at a time.
CmdResult<std::string> fn_base64(EvalContext&, Args a) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string_view s = a[0];
  std::string out;
  size_t i = 0;
  for (; i + 3 <= s.size(); i += 3) {
    // Three bytes make 24 bits, read as four groups of 6: "Man" is 0x4D616E, giving 19, 22, 5, 46
    // and so "TWFu". The casts to uint8_t keep bytes above 0x7F from being sign-extended into the
    // other groups.
    const uint32_t v = (static_cast<uint8_t>(s[i]) << 16) | (static_cast<uint8_t>(s[i + 1]) << 8) |
                       static_cast<uint8_t>(s[i + 2]);
    for (const int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  // One byte left fills two characters, the second padded with zero bits: "M" gives "TQ==".
  if (i + 1 == s.size()) {
    const uint32_t v = static_cast<uint8_t>(s[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == s.size()) {
    // Two bytes left fill three characters: "Ma" gives "TWE=".
    const uint32_t v = (static_cast<uint8_t>(s[i]) << 16) | (static_cast<uint8_t>(s[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Only an empty text is replaced; blanks count as a value.
CmdResult<std::string> fn_default(EvalContext&, Args a) { return a[0].empty() ? a[1] : a[0]; }

// Text functions take no named parameters, so that list is empty and the named handler null. All
// rows may run in display mode.
constexpr FunctionSpec row_text_funcs(std::string_view name, size_t min, size_t max, std::string_view help,
                           std::string_view example, EvalFn fn) {
  return {name, "", help, example, {}, min, max, nullptr, fn, kCategoryText, true, true, false};
}

// The handlers index their arguments without checking, so each minimum must cover what its handler
// reads unconditionally. trim and sub test the size for their optional last argument, and concat
// accepts any number, including none.
constexpr FunctionSpec kRowsTextFuncs[] = {
    row_text_funcs("len", 1, 1, "字符串字符数 (按 rune)", "len(last())", fn_len),
    row_text_funcs("upper", 1, 1, "转大写", "upper(\"abc\")", fn_upper),
    row_text_funcs("lower", 1, 1, "转小写", "lower(\"ABC\")", fn_lower),
    row_text_funcs("trim", 1, 2, "去首尾空白; trim(s, chars) 去指定字符", "trim(last())", fn_trim),
    row_text_funcs("sub", 2, 3, "切片, 索引 1 起, 支持负数; sub(s, start, end) 双闭区间", "sub(code, 2)", fn_sub),
    row_text_funcs("replace", 3, 3, "字面替换", "replace(last(), \"a\", \"b\")", fn_replace),
    row_text_funcs("regex", 3, 3, "正则替换 (RE2 语法)", "regex(last(), \"\\\\d+\", \"N\")", fn_regex),
    row_text_funcs("split", 3, 3, "按 sep 拆分, 取第 n 段 (1 起, 支持负数)", "split(last(), \",\", 1)", fn_split),
    row_text_funcs("concat", 0, kUnbounded, "字符串拼接", "concat(last(), \" \", clip())", fn_concat),
    row_text_funcs("reverse", 1, 1, "反转字符串 (按 rune)", "reverse(\"abc\")", fn_reverse),
    row_text_funcs("t2s", 1, 1, "繁→简; 服务无此方向的转换表时原样返回", "t2s(last())", fn_t2s),
    row_text_funcs("s2t", 1, 1, "简→繁 (与输出简繁转换同一套表); 无表时原样返回", "s2t(last())", fn_s2t),
    row_text_funcs("pinyin", 1, 1, "汉字转拼音 (每字首个读音, 无声调, 空格分隔); 无读音数据时原样返回", "pinyin(last())", fn_pinyin),
    row_text_funcs("url", 1, 1, "URL 编码 (component)", "url(last())", fn_url),
    row_text_funcs("html", 1, 1, "HTML 实体编码", "html(last())", fn_html),
    row_text_funcs("json", 1, 1, "JSON 字符串字面量化 (含外层引号)", "json(last())", fn_json),
    row_text_funcs("base64", 1, 1, "Base64 编码", "base64(last())", fn_base64),
    row_text_funcs("default", 2, 2, "s 为空时返回 fallback", "default(last(), \"(empty)\")", fn_default),
};

}  // namespace

std::span<const FunctionSpec> text_functions() { return kRowsTextFuncs; }

}  // namespace kavelune::cmdbar
