// The action set: every side effect goes through one host operation.
#include <array>

#include <fmt/format.h>

#include "kavelune/base/utf8.h"
#include "kavelune/cmdbar/args.h"
#include "kavelune/cmdbar/registry.h"

namespace kavelune::cmdbar {
namespace {

constexpr std::array<std::string_view, 6> kVerbs = {"open", "runas", "edit", "print", "explore", "properties"};
constexpr std::array<std::string_view, 4> kShows = {"normal", "min", "max", "hidden"};

struct Engine {
  std::string_view name;
  std::string_view prefix;
};
constexpr Engine kEngines[] = {
    {"baidu", "https://www.baidu.com/s?wd="},
    {"bing", "https://www.bing.com/search?q="},
    {"google", "https://www.google.com/search?q="},
    {"zdic", "https://www.zdic.net/hans/"},
};

template <size_t N>
CmdResult<void> check_option(std::string_view option, std::string_view value,
                             const std::array<std::string_view, N>& allowed) {
  if (value.empty()) return {};
  for (const std::string_view a : allowed) {
    if (a == value) return {};
  }
  std::string list;
  for (const std::string_view a : allowed) {
    if (!list.empty()) list += " / ";
    list += a;
  }
  return function_error("proc.run", fmt::format("{} 不支持 {}（支持: {}）", option, value, list));
}

// The runs between Unicode white space; no quoting.
std::vector<std::string> split_on_space(std::string_view text) {
  std::vector<std::string> out;
  std::string run;
  for (const char32_t c : decode_utf8(text)) {
    if (is_unicode_space(c)) {
      if (!run.empty()) out.push_back(std::move(run));
      run.clear();
    } else {
      append_utf8(run, c);
    }
  }
  if (!run.empty()) out.push_back(std::move(run));
  return out;
}

CmdResult<std::string> fn_open(EvalContext& c, Args a) {
  return with_host(c, &HostServices::opener, "open", [&](OpenHost& host) { return host.open(a[0]); });
}

CmdResult<std::string> proc_run(EvalContext& c, Args a, NamedArgs named) {
  ProcRunRequest request;
  if (const std::string* v = find_named(named, "cwd")) request.cwd = *v;
  if (const std::string* v = find_named(named, "verb")) request.verb = *v;
  if (const std::string* v = find_named(named, "show")) request.show = *v;
  if (auto r = check_option("verb", request.verb, kVerbs); !r) return std::unexpected(std::move(r.error()));
  if (auto r = check_option("show", request.show, kShows); !r) return std::unexpected(std::move(r.error()));
  request.program = a[0];
  request.args.assign(a.begin() + 1, a.end());
  return with_host(c, &HostServices::process, "proc.run", [&](ProcessHost& host) { return host.run(request); });
}
CmdResult<std::string> fn_proc_run(EvalContext& c, Args a) { return proc_run(c, a, {}); }

CmdResult<std::string> proc_shell(EvalContext& c, Args a, NamedArgs named) {
  std::vector<std::string> flags;
  if (a.size() > 1) {
    std::string_view rest = a[1];
    for (;;) {
      const size_t comma = rest.find(',');
      const std::string_view piece = trim(rest.substr(0, comma));
      if (!piece.empty()) flags.emplace_back(piece);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  const std::string* cwd = find_named(named, "cwd");
  return with_host(c, &HostServices::process, "proc.shell", [&](ProcessHost& host) {
    return host.shell(a[0], flags, cwd ? std::string_view(*cwd) : std::string_view());
  });
}
CmdResult<std::string> fn_proc_shell(EvalContext& c, Args a) { return proc_shell(c, a, {}); }

CmdResult<std::string> fn_key_tap(EvalContext& c, Args a) {
  return with_host(c, &HostServices::keys, "key.tap", [&](KeyInjector& host) { return host.tap(a[0]); });
}
CmdResult<std::string> fn_key_seq(EvalContext& c, Args a) {
  return with_host(c, &HostServices::keys, "key.seq", [&](KeyInjector& host) {
    return host.seq(std::vector<std::string>(a.begin(), a.end()));
  });
}
CmdResult<std::string> fn_key_hold(EvalContext& c, Args a) {
  return with_host(c, &HostServices::keys, "key.hold", [&](KeyInjector& host) { return host.hold(a[0]); });
}
CmdResult<std::string> fn_key_release(EvalContext& c, Args a) {
  return with_host(c, &HostServices::keys, "key.release", [&](KeyInjector& host) { return host.release(a[0]); });
}
CmdResult<std::string> fn_key_type(EvalContext& c, Args a) {
  return with_host(c, &HostServices::keys, "key.type", [&](KeyInjector& host) { return host.type_text(a[0]); });
}
CmdResult<std::string> fn_clip_copy(EvalContext& c, Args a) {
  return with_host(c, &HostServices::clipboard, "clip.copy", [&](ClipboardHost& host) { return host.copy(a[0]); });
}
CmdResult<std::string> fn_clip_paste(EvalContext& c, Args) {
  return with_host(c, &HostServices::clipboard, "clip.paste", [&](ClipboardHost& host) { return host.paste(); });
}

CmdResult<std::string> fn_web_search(EvalContext& c, Args a) {
  const HostServices* hosts = c.host_services();
  if (!hosts) return service_unavailable("web.search");
  const std::string engine = to_lower(trim(a[0]));
  const Engine* found = nullptr;
  for (const Engine& e : kEngines) {
    if (e.name == engine) found = &e;
  }
  if (!found) return function_error("web.search", fmt::format("unknown engine {}", engine));
  if (!hosts->opener) return service_unavailable("web.search");
  return from_host("web.search", hosts->opener->open(std::string(found->prefix) + url_query_encode(a[1])));
}

CmdResult<std::string> fn_cli(EvalContext& c, Args a) {
  std::vector<std::string> args;
  if (a.size() == 1) {
    args = split_on_space(a[0]);
    if (args.empty()) return function_error("kavelune.cli", "子命令为空");
  } else {
    args.assign(a.begin(), a.end());
  }
  return with_host(c, &HostServices::process, "kavelune.cli", [&](ProcessHost& host) { return host.cli(args); });
}

CmdResult<std::string> fn_ask_pick(EvalContext&, Args) { return not_implemented("ask/pick"); }

constexpr NamedParam kRunParams[] = {
    {"cwd", "工作目录; 省略时取被启动程序所在目录"},
    {"verb", "动作: open(默认)/runas(管理员)/edit/print/explore/properties; 仅 Windows"},
    {"show", "初始窗口: normal(默认)/min/max/hidden; 仅 Windows"},
};
constexpr NamedParam kShellParams[] = {{"cwd", "工作目录; 省略时取用户主目录"}};

constexpr FunctionSpec row_action_funcs(std::string_view name, size_t min, size_t max, uint8_t category, std::string_view help,
                           std::string_view example, EvalFn fn, std::span<const NamedParam> params = {},
                           EvalNamedFn named = nullptr) {
  return {name, "", help, example, params, min, max, named, fn, category, false, false, false};
}

constexpr FunctionSpec kRowsActionFuncs[] = {
    row_action_funcs("open", 1, 1, kCategoryOpen, "打开 URL / 程序 / 文件 (通用 ShellExecute 语义)",
        "open(\"https://www.example.com\")", fn_open),
    row_action_funcs("proc.run", 1, kUnbounded, kCategoryProcess, "启动外部程序, 可带参数", "proc.run(\"notepad.exe\")",
        fn_proc_run, kRunParams, proc_run),
    row_action_funcs("proc.shell", 1, 2, kCategoryProcess, "通过 shell 执行命令行; 第二参可选 flag (term/pwsh)",
        "proc.shell(\"echo hi\")", fn_proc_shell, kShellParams, proc_shell),
    row_action_funcs("key.tap", 1, 1, kCategoryKeys, "模拟单次按键组合, 如 Ctrl+C / Shift+End / Enter", "key.tap(\"Ctrl+C\")",
        fn_key_tap),
    row_action_funcs("key.seq", 1, kUnbounded, kCategoryKeys, "顺序模拟多个按键组合", "key.seq(\"Home\", \"Shift+End\", \"Delete\")",
        fn_key_seq),
    row_action_funcs("key.hold", 1, 1, kCategoryKeys, "按下并保持按键组合 (需与 key.release 成对)", "key.hold(\"Shift\")",
        fn_key_hold),
    row_action_funcs("key.release", 1, 1, kCategoryKeys, "抬起之前 key.hold 按下的组合", "key.release(\"Shift\")", fn_key_release),
    row_action_funcs("key.type", 1, 1, kCategoryKeys, "以 Unicode 扫描码直接输入文本, 不依赖键盘布局", "key.type(\"hello\")",
        fn_key_type),
    row_action_funcs("clip.copy", 1, 1, kCategoryClipboard, "把文本写入系统剪贴板", "clip.copy(last())", fn_clip_copy),
    row_action_funcs("clip.paste", 0, 0, kCategoryClipboard, "模拟 Ctrl+V 粘贴剪贴板内容", "clip.paste()", fn_clip_paste),
    row_action_funcs("web.search", 2, 2, kCategoryWeb, "用搜索引擎搜索 (engine ∈ baidu/bing/google/zdic)",
        "web.search(\"baidu\", last())", fn_web_search),
    row_action_funcs("kavelune.cli", 1, kUnbounded, kCategoryProcess,
        "以主程序 CLI 执行子命令 (单参按空白拆分; 多参逐个原样传递)",
        "kavelune.cli(\"schema dict disable wubi86 fl\")", fn_cli),
    row_action_funcs("ask", 1, 1, kCategoryOpen, "弹小输入框, 阻塞返回用户输入 (未实现)", "ask(\"提示\")", fn_ask_pick),
    row_action_funcs("pick", 1, kUnbounded, kCategoryOpen, "弹下拉列表选择 (未实现)", "pick(\"a\", \"b\")", fn_ask_pick),
};

}  // namespace

std::span<const FunctionSpec> action_functions() { return kRowsActionFuncs; }

}  // namespace kavelune::cmdbar
