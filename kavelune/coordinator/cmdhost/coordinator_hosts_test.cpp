// The host services against a coordinator over the shipped schemes: what reaches the focused
// client, the UI and the user's files.
#include "kavelune/coordinator/cmdhost/coordinator_hosts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "kavelune/base/utf8.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/coordinator/cmdhost/cmdhost_testing.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/host/host_testing.h"
#include "kavelune/coordinator/resources/system_keys.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/platform/platform_testing.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::cmdhost {
namespace {

using namespace cmdhost::testing;
using bridge::Bytes;

#define OPEN_OR_SKIP(var, ...)              \
  auto var = Bench::open(__VA_ARGS__);      \
  if (!var) GTEST_SKIP() << engine::testing::kNoShippedData

std::string error_of(const Result<void>& r) { return r ? "ok" : r.error().message; }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ImeHost, UndoCommitTakesBackOnlyThisServicesLastCommitOnce) {
  OPEN_OR_SKIP(b, "pinyin_simp");
  cmdbar::ImeHost& ime = *b->hosts().ime;
  b->typist->type("zhongguoren");
  b->typist->press(' ');
  const std::string committed = b->core().snapshot_commit_history().at(0);
  const uint32_t units = static_cast<uint32_t>(decode_utf8(committed).size());
  ASSERT_EQ(units, 3u) << committed;

  EXPECT_EQ(error_of(ime.undo_commit()), "ok");
  EXPECT_EQ(b->pushed(), messages({bridge::encode_replace_backward(3, "")}));
  // A second undo would delete a character the user typed or kept.
  EXPECT_EQ(error_of(ime.undo_commit()), "ime.undo_commit: 没有可撤销的上屏");
  EXPECT_TRUE(b->pushed().empty());

  // The commit went to one application; once another has the focus it is left alone.
  b->typist->type("ni");
  EXPECT_EQ(error_of(ime.undo_commit()), "ime.undo_commit: 输入缓冲非空");
  b->typist->press(' ');
  b->typist->push().set_active_token(kOther);
  EXPECT_EQ(error_of(ime.undo_commit()), "ime.undo_commit: 上屏的应用已不在前台");
  EXPECT_TRUE(b->pushed().empty());
  EXPECT_TRUE(b->pushed_other().empty());
}

TEST(ImeHost, PairTypesBothHalvesOrFallsBackToPlainText) {
  OPEN_OR_SKIP(b, "wubi86");
  cmdbar::ImeHost& ime = *b->hosts().ime;
  EXPECT_EQ(error_of(ime.pair("【", "", 0)), "ok");
  EXPECT_EQ(CoreAccess::pairs(b->core()).first, 0u) << "plain text leaves no pair behind";
  EXPECT_EQ(error_of(ime.pair("（", "）", 1)), "ok");
  EXPECT_EQ(CoreAccess::pairs(b->core()), (std::pair<size_t, uint64_t>{1, kFocused}));
  EXPECT_EQ(error_of(ime.pair("", "", 3)), "ok");
  EXPECT_EQ(b->pushed(), messages({bridge::encode_insert_text("【", std::nullopt, false, true, false, false),
                                   bridge::encode_insert_text_with_cursor("（）", 1)}));
  // Nobody to type into: the pair is not reported as done.
  b->typist->push().set_active_token(0);
  EXPECT_NE(error_of(ime.pair("(", ")", 1)), "ok");
}

TEST(ImeHost, ToggleCyclesTheDisplayAndSavesEachStep) {
  OPEN_OR_SKIP(b, "wubi86");
  cmdbar::ImeHost& ime = *b->hosts().ime;
  const auto config = b->typist->dir() / "user" / "config.toml";
  b->typist->ui().clear();
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"编码:候选顶部", "candidate_top"}, {"编码:候选内联", "candidate_inline"}, {"编码:内嵌应用", ""}};
  for (const auto& [tip, saved] : steps) {
    ASSERT_EQ(error_of(ime.toggle("preedit")), "ok");
    EXPECT_EQ(b->typist->ui().tips().back().text, tip);
    if (!saved.empty()) { EXPECT_NE(read_file(config).find(saved), std::string::npos) << tip; }
  }
  EXPECT_NE(read_file(config).find("app_inline"), std::string::npos);
  EXPECT_FALSE(b->core().preedit_in_candidate_window());
  const auto events = b->typist->ui().events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "preedit_in_candidate 1"), 1);

  struct Case {
    std::string_view target, tip, event;
  };
  for (const Case& c : std::initializer_list<Case>{{"layout", "候选:竖排", "vertical"},
                                                   {"layout", "候选:横排", "horizontal"},
                                                   {"candwin", "候选窗:隐藏", "hide"},
                                                   {"candwin", "候选窗:显示", ""}}) {
    b->typist->ui().clear();
    ASSERT_EQ(error_of(ime.toggle(c.target)), "ok") << c.target;
    EXPECT_EQ(b->typist->ui().tips().back().text, c.tip);
    const auto seen = b->typist->ui().events();
    if (!c.event.empty()) { EXPECT_NE(std::find(seen.begin(), seen.end(), c.event), seen.end()) << c.tip; }
  }
  const bool toolbar = CoreAccess::toolbar_visible(b->core());
  b->typist->ui().clear();
  ASSERT_EQ(error_of(ime.toggle("toolbar")), "ok");
  EXPECT_EQ(CoreAccess::toolbar_visible(b->core()), !toolbar);
  EXPECT_EQ(b->typist->ui().events(), std::vector<std::string>{toolbar ? "toolbar hide" : "toolbar show"});
  EXPECT_EQ(error_of(ime.toggle("bogus")), "ime.toggle: 不支持的目标 bogus");
}

TEST(ImeHost, CycleThemeWrapsBothWays) {
  struct Themes {
    std::vector<ThemeChoice> list;
    std::string current;
    std::vector<std::string> selected;
  };
  auto themes = std::make_shared<Themes>();
  CoreActions actions;
  actions.themes = [themes](Coordinator&) { return themes->list; };
  actions.current_theme = [themes](Coordinator&) { return themes->current; };
  actions.select_theme = [themes](Coordinator&, std::string_view name) -> Result<void> {
    themes->selected.emplace_back(name);
    themes->current = std::string(name);
    return {};
  };
  OPEN_OR_SKIP(b, "wubi86", actions);
  cmdbar::ImeHost& ime = *b->hosts().ime;
  EXPECT_EQ(ime.cycle_theme("next").value_or("?"), "") << "no themes: nothing selected";
  themes->list = {{"light", "浅色"}, {"dark", "深色"}, {"paper", "纸张"}};
  themes->current = "light";
  EXPECT_EQ(ime.cycle_theme("prev").value_or("?"), "纸张");
  EXPECT_EQ(ime.cycle_theme("next").value_or("?"), "浅色");
  themes->current = "removed";
  EXPECT_EQ(ime.cycle_theme("").value_or("?"), "深色") << "an unknown current theme counts as the first";
  EXPECT_EQ(themes->selected, (std::vector<std::string>{"paper", "light", "dark"}));

  OPEN_OR_SKIP(bare, "wubi86");
  EXPECT_FALSE(bare->hosts().ime->cycle_theme("next")) << "no theme service: not done";
  EXPECT_FALSE(bare->hosts().ime->open_settings("dict", ""));
}

TEST(ProcHost, RunAndOpenSendTheRequestToTheFocusedClient) {
  OPEN_OR_SKIP(b, "wubi86");
  platform::testing::ScopedEnv env({"USERPROFILE"});
  kavelune::testing::TempDir home;
  ASSERT_TRUE(platform::set_env("USERPROFILE", path_to_utf8(home.path())));
  const std::string profile = path_to_utf8(home.path());

  cmdbar::ProcRunRequest request{"notepad.exe", {"a \"b\" c", "plain", "C:\\my dir\\"}, "", "runas", "max"};
  EXPECT_EQ(error_of(b->hosts().process->run(request)), "ok");
  EXPECT_EQ(error_of(b->hosts().opener->open("https://example.com/?q=1")), "ok");
  EXPECT_EQ(b->pushed(),
            messages({bridge::encode_run_request("notepad.exe", R"("a \"b\" c" plain "C:\my dir\\")", profile, "runas", "max"),
                      bridge::encode_run_request("https://example.com/?q=1", "", profile, "", "")}));

  b->typist->push().set_active_token(0);
  EXPECT_NE(error_of(b->hosts().opener->open("x")), "ok");
  EXPECT_NE(error_of(b->hosts().process->run(request)), "ok");
}

TEST(Hosts, ClipboardAndAGoneCoordinator) {
  OPEN_OR_SKIP(b, "wubi86");
  const cmdbar::HostServices hosts = b->hosts();
  EXPECT_EQ(error_of(hosts.clipboard->copy("剪贴")), "ok");
  EXPECT_EQ(hosts.clipboard->get().value_or("?"), "剪贴");
  EXPECT_EQ(error_of(hosts.clipboard->paste()), "ok");
  EXPECT_EQ(b->clipboard->pastes, 1);

  b->typist.reset();  // the service is stopping
  EXPECT_EQ(error_of(hosts.clipboard->copy("x")), "clip.copy: coordinator 已释放");
  EXPECT_EQ(hosts.clipboard->get().error().message, "clip.get: coordinator 已释放");
  EXPECT_EQ(error_of(hosts.process->run({"x.exe", {}, "", "", ""})), "ok") << "logged and dropped";
  EXPECT_EQ(error_of(hosts.dict->add_word("中国", "")), "ok") << "nothing to add to";
}

// A bench whose focused client is process 42, the owner of the foreground window.
struct FocusedKeys {
  std::shared_ptr<host::FakeDesktop> desktop = std::make_shared<host::FakeDesktop>();
  std::unique_ptr<Bench> bench;
  static constexpr uint64_t kClient42 = (uint64_t{42} << 32) | 1;

  static std::unique_ptr<FocusedKeys> open() {
    auto f = std::make_unique<FocusedKeys>();
    f->bench = Bench::open("wubi86", {}, true, std::nullopt, {}, {},
                           [desktop = f->desktop](CoordinatorParts& parts) { parts.desktop = desktop; });
    if (!f->bench) return nullptr;
    f->bench->typist->push().set_active_token(kClient42);
    return f;
  }
};

// The key functions and the system clipboard's paste type through the core's key injector
// (recorded here); the injector's own errors come back as they are.
TEST(Hosts, KeysAndPasteGoThroughTheCoresKeyInjector) {
  auto focused = FocusedKeys::open();
  if (!focused) GTEST_SKIP() << engine::testing::kNoShippedData;
  Bench* b = focused->bench.get();
  cmdbar::KeyInjector& keys = *b->hosts().keys;
  EXPECT_EQ(error_of(keys.tap("ctrl+c")), "ok");
  EXPECT_EQ(error_of(keys.seq({"Home", "shift+End"})), "ok");
  EXPECT_EQ(error_of(keys.type_text("中")), "ok");
  EXPECT_EQ(error_of(keys.hold("nope+")), "无法解析按键组合 nope+");
  auto clipboard = system_clipboard(resources::key_injector(b->core()));
  EXPECT_EQ(error_of(clipboard->paste()), "ok");
  using platform::KeyInput;
  using Batch = std::vector<KeyInput>;
  EXPECT_EQ(b->typist->keys().taken(),
            (std::vector<Batch>{{{17, false}, {'C', false}, {'C', true}, {17, true}},
                                {{0x24, false}, {0x24, true}},
                                {{16, false}, {0x23, false}, {0x23, true}, {16, true}},
                                {{0x4E2D, false, true}, {0x4E2D, true, true}},
                                {{17, false}, {'V', false}, {'V', true}, {17, true}}}));
  b->typist->keys().accept = 1;
  EXPECT_EQ(error_of(clipboard->paste()), "SendInput 失败 (sent=1 want=4)");
}

// Typing goes only into the focused client's own window: anything else sends nothing at all.
TEST(Hosts, KeysReachOnlyTheFocusedClientsWindow) {
  auto focused = FocusedKeys::open();
  if (!focused) GTEST_SKIP() << engine::testing::kNoShippedData;
  Bench& b = *focused->bench;
  cmdbar::KeyInjector& keys = *b.hosts().keys;
  const std::string refused = "按键未发送: 前台窗口不属于当前输入的应用";
  struct Case {
    std::string_view name;
    uint32_t foreground_pid;
    uint64_t active;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"another process in front", 43, FocusedKeys::kClient42},
           {"no client focused", 42, 0},
           {"a client naming no process", 0, kFocused},
       }) {
    focused->desktop->foreground_pid = c.foreground_pid;
    b.typist->push().set_active_token(c.active);
    EXPECT_EQ(error_of(keys.tap("ctrl+v")), refused) << c.name;
    EXPECT_EQ(error_of(keys.type_text("中")), refused) << c.name;
  }
  EXPECT_TRUE(b.typist->keys().taken().empty());
}

// Keys held by a program are lifted when the focus moves, and when the program ends.
TEST(Hosts, HeldKeysAreReleasedWhenFocusMovesOrTheProgramEnds) {
  auto focused = FocusedKeys::open();
  if (!focused) GTEST_SKIP() << engine::testing::kNoShippedData;
  Bench& b = *focused->bench;
  cmdbar::KeyInjector& keys = *b.hosts().keys;
  using platform::KeyInput;
  using Batch = std::vector<KeyInput>;
  const Batch shift_down{{16, false}, {'X', false}}, shift_up{{'X', true}, {16, true}};

  ASSERT_EQ(error_of(keys.hold("shift+x")), "ok");
  b.typist->push().set_active_token(kOther);
  for (int i = 0; i < 400 && b.typist->keys().taken().size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(b.typist->keys().taken(), (std::vector<Batch>{shift_down, shift_up}));

  b.typist->push().set_active_token(FocusedKeys::kClient42);
  b.typist->keys().batches.clear();
  // A hold released by the program itself is not released again; one left held is, at its end.
  std::thread program([&] {
    ASSERT_EQ(error_of(keys.hold("ctrl+a")), "ok");
    ASSERT_EQ(error_of(keys.release("ctrl+a")), "ok");
    ASSERT_EQ(error_of(keys.hold("shift+x")), "ok");
    release_held_keys(keys);
  });
  program.join();
  EXPECT_EQ(b.typist->keys().taken(), (std::vector<Batch>{{{17, false}, {'A', false}},
                                                           {{'A', true}, {17, true}},
                                                           shift_down,
                                                           shift_up}));
}

TEST(ConfigHost, SetWritesTheUserLayerAndRefusesWhatDoesNotFit) {
  OPEN_OR_SKIP(b, "wubi86");
  cmdbar::ConfigHost& config = *b->hosts().config;
  const auto file = b->typist->dir() / "user" / "config.toml";
  EXPECT_EQ(error_of(config.set("ui.candidate.layout", "vertical")), "ok");
  EXPECT_NE(read_file(file).find("vertical"), std::string::npos);
  EXPECT_NE(error_of(config.set("ui.candidate.per_page", "many")), "ok");
  EXPECT_NE(error_of(config.set("no.such.key", "1")), "ok");
  EXPECT_EQ(read_file(file).find("many"), std::string::npos);
  EXPECT_EQ(config.toggle("ui.candidate.layout"), "horizontal");
  EXPECT_FALSE(config.toggle("ui.theme.style")) << "a string key";
}

TEST(DictAdd, RefusalsAndAdditions) {
  OPEN_OR_SKIP(b, "wubi86");
  store::Store& store = *CoreAccess::store(b->core());
  const std::string scheme = CoreAccess::engines(b->core()).storage_schema_id("wubi86");
  std::string long_text;
  for (int i = 0; i < 21; ++i) long_text += "中";
  struct Case {
    std::string text, code, want;
  };
  for (const Case& c : std::vector<Case>{
           {"", "", "内容为空"},
           {" \t\r\n", "", "内容为空"},
           {"中\n国", "", "内容含换行，请只复制一个词"},
           {"hello", "", "含非汉字，无法自动取码"},
           {"中a", "", "含非汉字，无法自动取码"},
           {long_text, "", "内容过长（21 字，上限 20）"},
           {long_text, "zzzz", "ok"},
           {"工人\r\n", "", "ok"},
       }) {
    EXPECT_EQ(error_of(b->hosts().dict->add_word(c.text, c.code)), c.want) << c.text;
  }
  auto added = store.lookup_user_words(scheme, "zzzz");
  ASSERT_TRUE(added);
  ASSERT_EQ(added->size(), 1u);
  EXPECT_EQ((*added)[0].word, long_text);
  const WordCode code = compute_word_code(b->core(), "wubi86", "工人");
  ASSERT_FALSE(code.code.empty());
  auto trimmed = store.lookup_user_words(scheme, code.code);
  ASSERT_TRUE(trimmed);
  EXPECT_TRUE(std::any_of(trimmed->begin(), trimmed->end(), [](const auto& w) { return w.word == "工人"; }));

  // An existing word keeps the larger weight.
  ASSERT_TRUE(store.add_user_word(scheme, "abab", "天地", 5000, 0));
  ASSERT_EQ(error_of(b->hosts().dict->add_word("天地", "abab")), "ok");
  auto kept = store.lookup_user_words(scheme, "abab");
  ASSERT_TRUE(kept && kept->size() == 1);
  EXPECT_EQ((*kept)[0].weight, 5000);

  // The toast shows at most 16 characters.
  b->typist->ui().clear();
  ASSERT_EQ(error_of(b->hosts().dict->add_word("一二三四五六七八九十一二三四五六七", "yiqi")), "ok");
  const auto toasts = b->typist->ui().toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0], (Toast{"已加词：一二三四五六七八九十一二三四五六…", 2500, ToastKind::success, ToastPosition::bottom_center}));

  OPEN_OR_SKIP(no_store, "wubi86", {}, false);
  EXPECT_EQ(error_of(no_store->hosts().dict->add_word("中国", "")), "无词库存储");
}

}  // namespace
}  // namespace kavelune::coordinator::cmdhost

// Each test file that shares a unity batch defines its own.
#undef OPEN_OR_SKIP
