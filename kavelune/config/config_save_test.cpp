#include "kavelune/config/config_save.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/toml.h"
#include "kavelune/config/config_registry.h"
#include "kavelune/config/config_testing.h"

namespace kavelune::config {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TomlValue value_of(std::string_view toml_text) {
  toml::table holder = testing::parse_toml("v = " + std::string(toml_text));
  return TomlValue::take(std::move(*holder.get("v")));
}

KeyPath split(std::string_view dotted) {
  KeyPath path;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = dotted.find('.', start);
    path.emplace_back(dotted.substr(start, dot == std::string_view::npos ? dotted.npos : dot - start));
    if (dot == std::string_view::npos) return path;
    start = dot + 1;
  }
}

// Every save of this binary, as the one hook of the process sees it.
struct HookCalls {
  std::mutex mutex;
  std::vector<std::pair<KeyPath, TomlValue>> calls;
};
HookCalls& hook_calls() {
  static HookCalls* calls = [] {
    auto* c = new HookCalls;
    install_config_changed_hook([c](const KeyPath& path, const TomlValue& value) {
      std::lock_guard lock(c->mutex);
      c->calls.emplace_back(path, value);
    });
    return c;
  }();
  return *calls;
}
std::optional<std::pair<KeyPath, TomlValue>> last_hook_call() {
  HookCalls& c = hook_calls();
  std::lock_guard lock(c.mutex);
  if (c.calls.empty()) return std::nullopt;
  return c.calls.back();
}
std::size_t hook_call_count() {
  HookCalls& c = hook_calls();
  std::lock_guard lock(c.mutex);
  return c.calls.size();
}

struct Folders {
  kavelune::testing::TempDir dir;
  ConfigFolders folders{dir / "system", dir / "user"};
  Folders(std::optional<std::string_view> system, std::optional<std::string_view> user) {
    if (system) kavelune::testing::write_text(*folders.system / "config.toml", *system);
    if (user) kavelune::testing::write_text(*folders.user / "config.toml", *user);
  }
  fs::path user_file() const { return *folders.user / "config.toml"; }
  toml::table user_table() const { return testing::parse_toml(read_file(user_file()).value()); }
};

TEST(SetUserValue, KeepsTheUserLayerMinimal) {
  struct Case {
    std::string name;
    std::optional<std::string_view> system, user;
    std::string_view key, value;
    std::string_view want;  // the user table afterwards
  };
  for (const Case& c : std::initializer_list<Case>{
           {"equal to the baseline: removed, emptied tables pruned", "[ui.candidate]\nper_page = 7\n",
            "[ui.candidate]\nper_page = 9\n", "ui.candidate.per_page", "7", ""},
           {"others in the table stay", "[ui.candidate]\nper_page = 7\n",
            "a = 1\n[ui.candidate]\nper_page = 9\nmax_chars = 3\n", "ui.candidate.per_page", "7",
            "a = 1\n[ui.candidate]\nmax_chars = 3\n"},
           {"equal to a default the system file does not set", "[ui]\nx = 1\n", std::nullopt,
            "ui.candidate.max_chars", "16", ""},
           {"no system file: no baseline, written", std::nullopt, std::nullopt, "ui.candidate.per_page", "7",
            "[ui.candidate]\nper_page = 7\n"},
           {"differs from the baseline", "[ui.candidate]\nper_page = 7\n", std::nullopt, "ui.candidate.per_page",
            "8", "[ui.candidate]\nper_page = 8\n"},
           {"an integer is no float", "[ui.candidate]\nfont_size = 18\n", std::nullopt, "ui.candidate.font_size",
            "18.0", "[ui.candidate]\nfont_size = 18.0\n"},
           {"unregistered: always written", "[runtime]\nseen = true\n", std::nullopt, "runtime.seen", "true",
            "[runtime]\nseen = true\n"},
           {"through a number: replaced by a table", std::nullopt, "ui = 3\n", "ui.candidate.per_page", "8",
            "[ui.candidate]\nper_page = 8\n"},
           {"a map equal to the baseline", "[keys.key_actions]\nz = 'temp_pinyin'\n",
            "[keys.key_actions]\na = 'b'\n", "keys.key_actions", "{ z = 'temp_pinyin' }", ""},
       }) {
    Folders f(c.system, c.user);
    const std::size_t calls = hook_call_count();
    Result<void> saved = set_user_value(f.folders, split(c.key), value_of(c.value));
    ASSERT_TRUE(saved) << c.name << ": " << saved.error().message;
    EXPECT_EQ(f.user_table(), testing::parse_toml(c.want)) << c.name;
    EXPECT_FALSE(fs::exists(*f.folders.user / "config.toml.tmp")) << c.name;
    // The hook hears of every save, removals included, with the value given.
    ASSERT_EQ(hook_call_count(), calls + 1) << c.name;
    EXPECT_EQ(last_hook_call()->first, split(c.key)) << c.name;
    EXPECT_EQ(last_hook_call()->second, value_of(c.value)) << c.name;
  }
}

TEST(SetUserValue, RefusesWithoutWritingOrCallingTheHook) {
  struct Case {
    std::string name;
    std::optional<std::string_view> user;
    std::string_view key, value;
    std::string_view error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"existing file not TOML", "[ui\nper_page = 9\n", "ui.theme.name", "'dark'", "is not valid TOML"},
           {"existing file not UTF-8", "a = '\xff'\n", "ui.theme.name", "'dark'", "is not UTF-8"},
           {"negative page size", std::nullopt, "ui.candidate.per_page", "-1", "ui.candidate.per_page"},
           {"map of numbers", "[ui.theme]\nname = 'x'\n", "keys.key_actions", "{ a = 1 }", "keys.key_actions.a"},
           {"number past the range of its field", std::nullopt, "ui.tooltip.delay", "3000000000", "ui.tooltip.delay"},
       }) {
    Folders f(std::nullopt, c.user);
    const std::string before = c.user ? std::string(*c.user) : std::string();
    const std::size_t calls = hook_call_count();
    Result<void> saved = set_user_value(f.folders, split(c.key), value_of(c.value));
    ASSERT_FALSE(saved) << c.name;
    EXPECT_THAT(saved.error().message, HasSubstr(c.error)) << c.name;
    if (c.user) {
      EXPECT_EQ(read_file(f.user_file()).value(), before) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(f.user_file())) << c.name;
    }
    EXPECT_EQ(hook_call_count(), calls) << c.name;
  }
}

// Found by the fuzz target: toml++ writes the byte 0xFF of a text as "\u00FF", which reads back
// as another text, and the save reported success.
TEST(SetUserValue, RefusesAValueThatWouldNotReadBackAsGiven) {
  auto table = std::make_unique<toml::table>();
  table->insert("\xff", "a");
  struct Case {
    std::string name, key;
    TomlValue value;
  };
  const Case cases[] = {
      {"a text that is not UTF-8", "schema.primary_codetable",
       TomlValue(std::make_unique<toml::value<std::string>>(" \x01\x01\xff  1.5e3"))},
      {"a key that is not UTF-8", "keys.key_actions", TomlValue(std::move(table))},
  };
  for (const Case& c : cases) {
    Folders f(std::nullopt, "[ui.theme]\nname = 'x'\n");
    Result<void> saved = set_user_value(f.folders, split(c.key), c.value);
    ASSERT_FALSE(saved) << c.name;
    EXPECT_THAT(saved.error().message, HasSubstr("would not read back as given")) << c.name;
    EXPECT_EQ(read_file(f.user_file()).value(), "[ui.theme]\nname = 'x'\n") << c.name;
  }
}

// A file that no longer loads anyway is not made the reason to refuse every other save.
TEST(SetUserValue, SavesBesideAValueThatAlreadyFails) {
  Folders f(std::nullopt, "[ui.candidate]\nper_page = 'many'\n");
  ASSERT_TRUE(set_user_value(f.folders, split("ui.candidate.per_page"), value_of("5")));
  EXPECT_EQ(f.user_table(), testing::parse_toml("[ui.candidate]\nper_page = 5\n"));
}

TEST(SetUserValue, FailsEarlyOnAnEmptyPathOrNoUserFolder) {
  Folders f(std::nullopt, std::nullopt);
  Result<void> saved = set_user_value(f.folders, {}, value_of("1"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "set_user_value: empty path");
  EXPECT_EQ(set_user_value(KeyPath{}, value_of("1")).error().message, "set_user_value: empty path");

  ConfigFolders no_user{f.folders.system, std::nullopt};
  saved = set_user_value(no_user, {"a"}, value_of("1"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "no user config dir");
  EXPECT_FALSE(fs::exists(*f.folders.user));
}

TEST(SetUserValue, ConcurrentSavesKeepEveryValue) {
  Folders f(std::nullopt, std::nullopt);
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<Result<void>> results(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      results[i] = set_user_value(f.folders, {"runtime", "k" + std::to_string(i)}, value_of(std::to_string(i)));
    });
  }
  for (std::thread& t : threads) t.join();
  for (const Result<void>& r : results) ASSERT_TRUE(r) << r.error().message;
  const toml::table table = f.user_table();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(table.at_path("runtime.k" + std::to_string(i)).value<int64_t>(), i);
  }
}

TEST(TomlPathEdits, SetAndRemoveAlongAPath) {
  toml::table table = testing::parse_toml("n = 1\n[a.b]\nc = 1\n[a]\nd = 2\n");
  set_value_at_path(table, {"n", "x"}, value_of("'s'"));
  set_value_at_path(table, {"new", "deep", "k"}, value_of("[1]"));
  set_value_at_path(table, {"a", "d"}, value_of("{ e = 1 }"));
  EXPECT_EQ(table, testing::parse_toml("[n]\nx = 's'\n[new.deep]\nk = [1]\n[a.b]\nc = 1\n[a.d]\ne = 1\n"));

  struct Case { KeyPath path; bool removed; std::string_view after; };
  for (const Case& c : std::initializer_list<Case>{
           {{}, false, "x = 1\n[a.b]\nc = 1\n[a]\nd = 2\n"},
           {{"missing"}, false, "x = 1\n[a.b]\nc = 1\n[a]\nd = 2\n"},
           {{"x", "y"}, false, "x = 1\n[a.b]\nc = 1\n[a]\nd = 2\n"},
           {{"a", "b", "c"}, true, "x = 1\n[a]\nd = 2\n"},
           {{"a"}, true, "x = 1\n"},
       }) {
    toml::table t = testing::parse_toml("x = 1\n[a.b]\nc = 1\n[a]\nd = 2\n");
    EXPECT_EQ(remove_value_at_path(t, c.path), c.removed) << c.path.size();
    EXPECT_EQ(t, testing::parse_toml(c.after)) << c.path.size();
  }
  toml::table t = testing::parse_toml("[a.b]\nc = 1\n");
  EXPECT_TRUE(remove_value_at_path(t, KeyPath{"a", "b", "c"}));
  EXPECT_TRUE(t.empty());
}

TEST(TomlPathEdits, CollectsLeafPaths) {
  const toml::table table = testing::parse_toml("x = {}\n[ui]\ncomment_dicts = []\n[ui.candidate]\nper_page = 5\n");
  KeyPath stack;
  std::vector<KeyPath> out;
  collect_leaf_paths(table, stack, out);
  EXPECT_EQ(out, (std::vector<KeyPath>{{"ui", "candidate", "per_page"}, {"ui", "comment_dicts"}, {"x"}}));
  out.clear();
  collect_leaf_paths(toml::table{}, stack, out);
  EXPECT_EQ(out, std::vector<KeyPath>{KeyPath{}});
}

}  // namespace
}  // namespace kavelune::config
