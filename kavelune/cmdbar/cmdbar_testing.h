// kavelune/cmdbar/cmdbar_testing.h: a context with settable answers and host services that record every
// call, for the tests and the fuzz target.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kavelune/cmdbar/context.h"
#include "kavelune/cmdbar/host_services.h"

namespace kavelune::cmdbar::testing {

// Every operation appends "name(arg, arg)" to `calls`; an operation named in `failures` fails
// with that message instead.
class RecordingHosts final : public ClipboardHost,
                             public KeyInjector,
                             public OpenHost,
                             public ProcessHost,
                             public DictHost,
                             public ImeHost {
 public:
  std::vector<std::string> calls;
  std::vector<ProcRunRequest> runs;
  std::map<std::string, std::string> failures;
  std::map<std::string, std::string> config_values;
  std::string theme_name = "浅色";

  Result<void> copy(std::string_view text) override { return record("clip.copy", {text}); }
  Result<std::string> get() override { return text_result("clip.get", {}, "clipboard"); }
  Result<void> paste() override { return record("clip.paste", {}); }

  Result<void> tap(std::string_view combo) override { return record("tap", {combo}); }
  Result<void> seq(const std::vector<std::string>& combos) override {
    std::vector<std::string_view> args(combos.begin(), combos.end());
    return record("seq", args);
  }
  Result<void> hold(std::string_view combo) override { return record("hold", {combo}); }
  Result<void> release(std::string_view combo) override { return record("release", {combo}); }
  Result<void> type_text(std::string_view text) override { return record("type_text", {text}); }

  Result<void> open(std::string_view target) override { return record("open", {target}); }

  Result<void> run(const ProcRunRequest& request) override {
    runs.push_back(request);
    return record("run", {request.program});
  }
  Result<void> shell(std::string_view command, const std::vector<std::string>& flags, std::string_view cwd) override {
    std::string joined = fmt::format("{}", fmt::join(flags, "|"));
    return record("shell", {command, joined, cwd});
  }
  Result<void> cli(const std::vector<std::string>& args) override {
    std::vector<std::string_view> views(args.begin(), args.end());
    return record("cli", views);
  }

  Result<void> add_word(std::string_view text, std::string_view code) override { return record("add_word", {text, code}); }

  Result<void> toggle(std::string_view target) override { return record("toggle", {target}); }
  Result<void> open_settings(std::string_view page, std::string_view args) override {
    return record("open_settings", {page, args});
  }
  Result<void> open_settings_web(std::string_view page, std::string_view args) override {
    return record("open_settings_web", {page, args});
  }
  Result<void> switch_schema(std::string_view id) override { return record("switch_schema", {id}); }
  Result<std::string> cycle_theme(std::string_view direction) override {
    return text_result("cycle_theme", {direction}, theme_name);
  }
  Result<void> undo_commit() override { return record("undo_commit", {}); }
  Result<void> pair(std::string_view left, std::string_view right, uint32_t jump) override {
    const std::string j = std::to_string(jump);
    return record("pair", {left, right, j});
  }

  Result<std::string> config_get(std::string_view key) {
    const auto it = config_values.find(std::string(key));
    return text_result("config.get", {key}, it == config_values.end() ? std::string() : it->second);
  }
  Result<void> config_set(std::string_view key, std::string_view value) { return record("config.set", {key, value}); }
  Result<std::string> config_toggle(std::string_view key) { return text_result("config.toggle", {key}, "true"); }

  // ConfigHost and ImeHost both have a toggle; the configuration host is a facet of its own.
  class ConfigFacet final : public ConfigHost {
   public:
    explicit ConfigFacet(RecordingHosts& owner) : owner_(owner) {}
    Result<std::string> get(std::string_view key) override { return owner_.config_get(key); }
    Result<void> set(std::string_view key, std::string_view value) override { return owner_.config_set(key, value); }
    Result<std::string> toggle(std::string_view key) override { return owner_.config_toggle(key); }

   private:
    RecordingHosts& owner_;
  };
  ConfigFacet config_facet{*this};

 private:
  Result<void> record(std::string_view name, std::initializer_list<std::string_view> args) {
    return record(name, std::vector<std::string_view>(args));
  }
  Result<void> record(std::string_view name, const std::vector<std::string_view>& args) {
    calls.push_back(fmt::format("{}({})", name, fmt::join(args, ", ")));
    const auto it = failures.find(std::string(name));
    if (it != failures.end()) return fail("{}", it->second);
    return {};
  }
  Result<std::string> text_result(std::string_view name, std::initializer_list<std::string_view> args,
                                  std::string value) {
    if (auto r = record(name, std::vector<std::string_view>(args)); !r) return std::unexpected(r.error());
    return value;
  }
};

// Host services that all lead to one recorder.
inline HostServices all_hosts(const std::shared_ptr<RecordingHosts>& hosts) {
  HostServices services;
  services.clipboard = hosts;
  services.keys = hosts;
  services.opener = hosts;
  services.process = hosts;
  services.dict = hosts;
  services.ime = hosts;
  services.config = std::shared_ptr<ConfigHost>(hosts, &hosts->config_facet);
  return services;
}

class FakeContext : public EvalContext {
 public:
  std::string code;
  std::vector<std::string> commits;  // newest first
  std::vector<std::string> clips;    // [0] the current text, then the history
  std::string selection, app, window_title;
  std::map<std::string, std::string> env;
  std::map<std::string, std::string> quick;
  LocalTime time = [] {
    LocalTime t;
    t.year = 2025, t.month = 3, t.day = 9, t.hour = 14, t.minute = 5, t.second = 7, t.weekday = 0;
    return t;
  }();
  std::optional<HostServices> hosts;
  std::vector<std::string> reverse_calls;

  std::string input_code() override { return code; }
  std::string last_commit(int64_t n) override {
    return n >= 1 && static_cast<size_t>(n) <= commits.size() ? commits[static_cast<size_t>(n - 1)] : std::string();
  }
  std::string clipboard(int64_t n) override {
    return n >= 0 && static_cast<size_t>(n) < clips.size() ? clips[static_cast<size_t>(n)] : std::string();
  }
  std::string selected_text() override { return selection; }
  std::string foreground_app() override { return app; }
  std::string foreground_title() override { return window_title; }
  std::string env_var(std::string_view name) override {
    const auto it = env.find(std::string(name));
    return it == env.end() ? std::string() : it->second;
  }
  std::string reverse_lookup(std::string_view character, std::string_view templ) override {
    reverse_calls.push_back(fmt::format("{}|{}", character, templ));
    return fmt::format("rev:{}", character);
  }
  LocalTime now() override { return time; }
  const HostServices* host_services() override { return hosts ? &*hosts : nullptr; }
  std::optional<std::string> quick_variable(std::string_view name) override {
    const auto it = quick.find(std::string(name));
    if (it == quick.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace kavelune::cmdbar::testing
