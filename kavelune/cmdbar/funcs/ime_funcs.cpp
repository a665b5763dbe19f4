// The dictionary, input-method, settings-window and configuration sets.
#include <charconv>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "kavelune/base/utf8.h"
#include "kavelune/cmdbar/args.h"
#include "kavelune/cmdbar/registry.h"

namespace kavelune::cmdbar {
namespace {

// Handed to reverse_lookup with its placeholders still unexpanded.
constexpr std::string_view kDefaultRevTemplate = "${char}: ${code_all} ${pinyin}";

// An omitted code reaches add_word as an empty view, so the host sees the same call as for an
// explicit empty string.
CmdResult<std::string> fn_dict_add(EvalContext& c, Args a) {
  return with_host(c, &HostServices::dict, "dict.add", [&](DictHost& host) {
    return host.add_word(a[0], a.size() > 1 ? std::string_view(a[1]) : std::string_view());
  });
}

// Walks the text by code points to the n-th one (1-based, default 1) and looks that character up.
// For "你好" and 2, i moves from 0 to 3, and the three bytes from there are 好. An unreadable n is an
// error, while a position outside the text is an empty result.
CmdResult<std::string> dict_rev(EvalContext& c, Args a, NamedArgs named) {
  int64_t n = 1;
  if (a.size() > 1) {
    auto parsed = parse_int_arg("dict.rev", a[1]);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    n = *parsed;
  }
  if (n <= 0) return std::string();
  const std::string_view text = a[0];
  size_t i = 0;
  for (int64_t k = 1; k < n; ++k) {
    // Tested before each step, so code_point_at is not called at the end of the text and a huge n
    // stops as soon as the text runs out.
    if (i >= text.size()) return std::string();
    i += code_point_at(text, i).length;
  }
  // Catches a walk that stops exactly at the end, such as n = 3 on "你好" (i = 6), and an empty text
  // with n = 1.
  if (i >= text.size()) return std::string();
  const std::string_view character = text.substr(i, code_point_at(text, i).length);
  const std::string* format = find_named(named, "format");
  // An empty format counts as not given.
  const std::string_view templ = format && !format->empty() ? std::string_view(*format) : kDefaultRevTemplate;
  // The lookup belongs to the context, not to a host service, so this function works where no
  // hosts are set.
  return c.reverse_lookup(character, templ);
}
// The form without named parameters passes an empty list, so both entry points share one path and
// the same defaults.
CmdResult<std::string> fn_dict_rev(EvalContext& c, Args a) { return dict_rev(c, a, {}); }

CmdResult<std::string> fn_ime_toggle(EvalContext& c, Args a) {
  return with_host(c, &HostServices::ime, "ime.toggle", [&](ImeHost& host) { return host.toggle(a[0]); });
}
CmdResult<std::string> fn_ime_schema(EvalContext& c, Args a) {
  return with_host(c, &HostServices::ime, "ime.schema", [&](ImeHost& host) { return host.switch_schema(a[0]); });
}
// Writes the ui.theme.name key through the config service, so it needs that service and not the
// ime one. Errors still carry the name ime.theme.
CmdResult<std::string> fn_ime_theme(EvalContext& c, Args a) {
  return with_host(c, &HostServices::config, "ime.theme", [&](ConfigHost& host) {
    return host.set("ui.theme.name", a[0]);
  });
}
CmdResult<std::string> fn_ime_theme_cycle(EvalContext& c, Args a) {
  return with_host(c, &HostServices::ime, "ime.theme_cycle", [&](ImeHost& host) {
    return host.cycle_theme(a.empty() ? std::string_view() : std::string_view(a[0]));
  });
}
CmdResult<std::string> fn_ime_undo_commit(EvalContext& c, Args) {
  return with_host(c, &HostServices::ime, "ime.undo_commit", [&](ImeHost& host) { return host.undo_commit(); });
}

// The host is resolved before jump is read, so a missing service is reported ahead of a bad jump.
// The host is called only once jump is a valid 32-bit count.
CmdResult<std::string> ime_pair(EvalContext& c, Args a, NamedArgs named) {
  auto h = host_field(c, &HostServices::ime, "ime.pair");
  if (!h) return std::unexpected(std::move(h.error()));
  uint32_t jump = 0;
  if (const std::string* value = find_named(named, "jump")) {
    std::string_view t = trim(*value);
    // Keeps the trimmed text with its '+' for the error message, since t loses the sign on the
    // next line.
    const std::string_view shown = t;
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    uint32_t n = 0;
    // After one optional '+', only ASCII digits pass: "+2" gives 2, while "-1", "1x" and an empty
    // value are refused. 4294967296 consists of digits but overflows uint32_t, which from_chars
    // reports through ec.
    const bool digits = !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (!digits || ec != std::errc{} || end != t.data() + t.size()) {
      return function_error("ime.pair", fmt::format("jump 需为非负整数，收到 {}", shown));
    }
    jump = n;
  } else {
    // Without jump, the cursor has to pass the whole right segment, counted in characters and not
    // bytes: "》" is three bytes but gives 1, and "汉字" gives 2.
    const size_t count = utf8_code_point_count(a[1]);
    // Clamped, because a plain cast would wrap a larger count to a small one.
    jump = count > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(count);
  }
  return from_host("ime.pair", (*h)->pair(a[0], a[1], jump));
}
CmdResult<std::string> fn_ime_pair(EvalContext& c, Args a) { return ime_pair(c, a, {}); }

// The second argument is forwarded as one unparsed string, or as an empty view when it is left
// out.
CmdResult<std::string> fn_setting_open(EvalContext& c, Args a) {
  return with_host(c, &HostServices::ime, "setting.open", [&](ImeHost& host) {
    return host.open_settings(a[0], a.size() > 1 ? std::string_view(a[1]) : std::string_view());
  });
}
CmdResult<std::string> fn_setting_web(EvalContext& c, Args a) {
  return with_host(c, &HostServices::ime, "setting.web", [&](ImeHost& host) {
    return host.open_settings_web(a[0], a.size() > 1 ? std::string_view(a[1]) : std::string_view());
  });
}

CmdResult<std::string> fn_config_get(EvalContext& c, Args a) {
  return with_host(c, &HostServices::config, "config.get", [&](ConfigHost& host) { return host.get(a[0]); });
}
CmdResult<std::string> fn_config_set(EvalContext& c, Args a) {
  return with_host(c, &HostServices::config, "config.set", [&](ConfigHost& host) { return host.set(a[0], a[1]); });
}
CmdResult<std::string> fn_config_toggle(EvalContext& c, Args a) {
  return with_host(c, &HostServices::config, "config.toggle", [&](ConfigHost& host) { return host.toggle(a[0]); });
}

// The names here must match the strings given to find_named in the handlers; the other half of
// each entry is help text.
constexpr NamedParam kRevParams[] = {
    {"format",
     "版式模板, 同候选注释段语法; 变量 ${char}/${code_all}(全部码位)/${code}(仅全码)/${pinyin}/${chaizi}/"
     "${chaizi_code}/${dict}; 省略='${char}: ${code_all} ${pinyin}'"},
};
constexpr NamedParam kPairParams[] = {{"jump", "跳出时光标右移的格数; 省略=按右段字符数"}};

// Fills FunctionSpec by position, so the order must follow the fields of that struct. Note that
// named comes before fn there, while this parameter list has them the other way round.
constexpr FunctionSpec row(std::string_view name, size_t min, size_t max, uint8_t category, bool display_safe,
                           std::string_view help, std::string_view example, EvalFn fn,
                           std::span<const NamedParam> params = {}, EvalNamedFn named = nullptr) {
  return {name, "", help, example, params, min, max, named, fn, category, display_safe, false, false};
}

// The two numbers bound the positional arguments only, so ime.pair stays at 2 to 2 although it
// also takes jump. They also protect the handlers, which read a[0] and a[1] without testing the
// size. The bool marks what may run in display mode: dict.rev only reads, while the other rows act
// on a host.
constexpr FunctionSpec kDictImeRows[] = {
    row("dict.add", 1, 2, kCategoryDict, false, "把文本加入用户词库; code 可选, 不传时按当前方案规则推导",
        "dict.add(clip())", fn_dict_add),
    row("dict.rev", 1, 2, kCategoryDict, true,
        "反查文本中某个字的编码与读音; n 为第几个字 (1 起, 默认 1), 超出字数返回空串", "dict.rev(clip())", fn_dict_rev,
        kRevParams, dict_rev),
    row("ime.toggle", 1, 1, kCategoryIme, false,
        "切换 IME 状态 (cn-en / fullshape / layout / candwin / s2t / preedit / toolbar)", "ime.toggle(\"cn-en\")",
        fn_ime_toggle),
    row("ime.schema", 1, 1, kCategoryIme, false, "切换输入方案并持久化", "ime.schema(\"pinyin\")", fn_ime_schema),
    row("ime.theme", 1, 1, kCategoryIme, false, "切换主题并持久化 (= config.set ui.theme.name)",
        "ime.theme(\"msime\")", fn_ime_theme),
    row("ime.theme_cycle", 0, 1, kCategoryIme, false, "循环切换主题并持久化; dir 可选 next(默认)/prev",
        "ime.theme_cycle()", fn_ime_theme_cycle),
    row("ime.undo_commit", 0, 0, kCategoryIme, false,
        "撤销最近一次上屏 (删刚上屏的字符数; 焦点变化或又输入其它内容后退化删 1 个)", "ime.undo_commit()",
        fn_ime_undo_commit),
    row("ime.pair", 2, 2, kCategoryIme, false,
        "上屏配对文本并激活配对状态, 光标落两段之间, 可用跳出键 (Tab/Enter) 越过右段", "ime.pair(\"《\", \"》\")",
        fn_ime_pair, kPairParams, ime_pair),
    row("setting.open", 1, 2, kCategorySettings, false,
        "打开设置窗口的指定页面 (schema/input/keys/ui/dict/advanced/about; 空串=默认页); args 可选, 原样直通给设置程序",
        "setting.open(\"dict\", \"--schema=wubi86 --type=shadow\")", fn_setting_open),
    row("setting.web", 1, 2, kCategorySettings, false,
        "打开设置页 (page 同 setting.open; --web 已废弃, 降级为原生设置页)", "setting.web(\"\")", fn_setting_web),
};

// Reading a key is allowed in display mode; set and toggle change stored settings and are not.
constexpr FunctionSpec kConfigRows[] = {
    row("config.get", 1, 1, kCategoryConfig, true, "读取配置项当前值; key 为 YAML 路径 (如 ui.candidate.layout)",
        "config.get(\"ui.theme.style\")", fn_config_get),
    row("config.set", 2, 2, kCategoryConfig, false, "设置配置项并持久化; key 为 YAML 路径, value 为字符串",
        "config.set(\"ui.theme.style\", \"dark\")", fn_config_set),
    row("config.toggle", 1, 1, kCategoryConfig, false, "枚举循环切换 / bool 翻转, 持久化并返回新值",
        "config.toggle(\"ui.theme.style\")", fn_config_toggle),
};

}  // namespace

// The spans refer to constexpr arrays with static storage, so callers may keep them for the life
// of the program.
std::span<const FunctionSpec> dict_ime_functions() { return kDictImeRows; }
std::span<const FunctionSpec> config_functions() { return kConfigRows; }

}  // namespace kavelune::cmdbar
