#include "kavelune/cmdbar/funcs/value_funcs.h"

#include <array>

#include <fmt/format.h>

#include "kavelune/base/utf8.h"
#include "kavelune/cmdbar/args.h"
#include "kavelune/cmdbar/funcs/date_format.h"
#include "kavelune/cmdbar/registry.h"
#include "kavelune/platform/secure_random.h"

namespace kavelune::cmdbar {
namespace {

CmdResult<std::string> fn_code(EvalContext& c, Args a) {
  if (a.empty()) return c.input_code();
  auto n = parse_int_arg("code", a[0]);
  if (!n) return std::unexpected(std::move(n.error()));
  return tail_chars(c.input_code(), *n);
}

CmdResult<std::string> fn_tail(EvalContext&, Args a) {
  auto n = parse_int_arg("tail", a[1]);
  if (!n) return std::unexpected(std::move(n.error()));
  return tail_chars(a[0], *n);
}

CmdResult<std::string> fn_last(EvalContext& c, Args a) {
  int64_t n = 1;
  if (!a.empty()) {
    auto parsed = parse_int_arg("last", a[0]);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    n = *parsed;
  }
  if (n < 1) return std::string();
  return c.last_commit(n);
}

CmdResult<std::string> fn_clip(EvalContext& c, Args a) {
  int64_t n = 0;
  if (!a.empty()) {
    auto parsed = parse_int_arg("clip", a[0]);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    n = *parsed;
  }
  return c.clipboard(n);
}

CmdResult<std::string> fn_sel(EvalContext& c, Args) { return c.selected_text(); }
CmdResult<std::string> fn_app(EvalContext& c, Args) { return c.foreground_app(); }
CmdResult<std::string> fn_title(EvalContext& c, Args) { return c.foreground_title(); }

CmdResult<std::string> fn_date(EvalContext& c, Args a) {
  LocalTime t = c.now();
  if (a.size() > 1 && !a[1].empty()) {
    auto moved = apply_date_offset(t, a[1]);
    if (!moved) return std::unexpected(std::move(moved.error()));
    t = *moved;
  }
  return format_date_pattern(t, a[0], "date");
}

CmdResult<std::string> fn_time(EvalContext& c, Args a) {
  return format_date_pattern(c.now(), a.empty() ? std::string_view("HH:mm:ss") : std::string_view(a[0]), "time");
}

CmdResult<std::string> fn_now(EvalContext& c, Args) {
  return format_date_pattern(c.now(), "YYYY-MM-DD HH:mm:ss", "now");
}

CmdResult<std::string> fn_env(EvalContext& c, Args a) { return c.env_var(a[0]); }

CmdResult<std::string> fn_uuid_row(EvalContext&, Args a) { return fn_uuid(a.empty() ? std::string_view() : a[0]); }

constexpr FunctionSpec kRows[] = {
    {"code", "", "触发候选时的输入编码; code(n) 从第 n 字符 (1 起) 切到末尾", "code()", {}, 0, 1, nullptr, fn_code,
     kCategoryValue, true, false, false},
    {"tail", "", "字符串 s 从第 n 字符 (1 起) 切到末尾", "tail(code, 2)", {}, 2, 2, nullptr, fn_tail, kCategoryValue,
     true, true, false},
    {"last", "", "最近一次上屏文本; last(n) 取倒数第 n 次, n≥1", "last()", {}, 0, 1, nullptr, fn_last,
     kCategoryValue, true, false, false},
    {"clip", "", "当前剪贴板内容; clip(n) 取历史第 n 条 (1-based)", "clip()", {}, 0, 1, nullptr, fn_clip,
     kCategoryValue, true, false, false},
    {"sel", "", "当前前台应用中选中的文本", "sel()", {}, 0, 0, nullptr, fn_sel, kCategoryValue, true, false, false},
    {"app", "", "当前前台进程名 (basename)", "app()", {}, 0, 0, nullptr, fn_app, kCategoryValue, true, false, false},
    {"title", "", "当前前台窗口标题", "title()", {}, 0, 0, nullptr, fn_title, kCategoryValue, true, false, false},
    {"date", "", "日期; fmt 用 YYYY MM DD HH mm ss; offset 形如 '+1d' '-2w' '+3M' '-1y'",
     "date(\"YYYY-MM-DD\", \"+1d\")", {}, 1, 2, nullptr, fn_date, kCategoryValue, true, false, false},
    {"time", "", "当前时间; 默认 fmt='HH:mm:ss'", "time(\"HH:mm\")", {}, 0, 1, nullptr, fn_time, kCategoryValue, true,
     false, false},
    {"now", "", "当前日期时间, 等价 date('YYYY-MM-DD HH:mm:ss')", "now()", {}, 0, 0, nullptr, fn_now, kCategoryValue,
     true, false, false},
    {"env", "", "读取环境变量", "env(\"HOME\")", {}, 1, 1, nullptr, fn_env, kCategoryValue, true, false, false},
    {"uuid", "", "随机 UUID (v4); flags 含 'n' 去横杠、'u' 转大写, 可组合", "uuid(\"n\")", {}, 0, 1, nullptr,
     fn_uuid_row, kCategoryValue, true, false, false},
};

}  // namespace

std::span<const FunctionSpec> value_functions() { return kRows; }

std::string tail_chars(std::string_view text, int64_t n) {
  if (n <= 1) return std::string(text);
  size_t i = 0;
  for (int64_t skipped = 0; skipped < n - 1; ++skipped) {
    if (i >= text.size()) return std::string();
    i += code_point_at(text, i).length;
  }
  return std::string(text.substr(i));
}

CmdResult<std::string> fn_uuid(std::string_view flags) {
  bool hyphens = true, upper = false;
  for (const char32_t c : decode_utf8(flags)) {
    if (c == U'n' || c == U'N') {
      hyphens = false;
    } else if (c == U'u' || c == U'U') {
      upper = true;
    } else {
      std::string shown;
      append_utf8(shown, c);
      return function_error("uuid", fmt::format("unknown flag '{}' (want 'n' = no hyphen / 'u' = uppercase)", shown));
    }
  }
  std::array<uint8_t, 16> bytes{};
  if (auto r = platform::secure_random_bytes(bytes); !r) {
    return function_error("uuid", fmt::format("系统随机源不可用: {}", r.error().message));
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) out += '-';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace kavelune::cmdbar
