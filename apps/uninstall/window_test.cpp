// The uninstaller's window driven headless over a fake machine: what each state shows, what the
// clicks do, the worker's messages, the ends of the process, and the pure pieces (colours,
// renderer choice, size, texts).
#include "apps/uninstall/window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "apps/uninstall/archive/writer.h"
#include "apps/uninstall/entry.h"
#include "apps/uninstall/self_delete.h"
#include "apps/uninstall/uninstall_log.h"
#include "apps/uninstall/uninstall_testing.h"
#include "kavelune/ui/draw/contrast_testing.h"
#include "kavelune/ui/draw/fake_text.h"
#include "tolvui/app/headless.h"
#include "tolvui/paint/paint.h"
#include "tolvui/render/software_canvas.h"
#include "tolvui/tolvui_testing.h"

namespace kavelune::uninstall {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::FakeMachine;

// The labels and the confirmation text differ from the built-in defaults, so a text found on
// screen shows it came from the manifest. The padded cache_label must appear trimmed as "清缓存", and
// {path} stands twice so that replacing just its first occurrence would not go unnoticed. Tests
// that need default labels or an optional group left out pass FakeMachine::kMinimalManifest
// instead.
constexpr std::string_view kWindowManifest =
    "[app]\nid = \"Kv\"\ndisplay_name = \"Kv Input\"\nversion = \"2.5\"\npublisher = \"P\"\nmain_exe = \"kv.exe\"\n"
    "[strings]\nuser_data_label = \"删除词库\"\ncache_label = \"  清缓存  \"\n"
    "delete_data_confirm = \"删 {path} 与 {path}？\"\n"
    "[localdata]\ncache_dirs = [\"cache\", \"thumbs\"]\nstate_files = [\"state.json\"]\n"
    // Room for the test text's wide letters and the scratch folder's long paths.
    "[ui]\nuninstall_win = { w = 560, h = 720 }\n";

// A window over the fake machine, with the worker, the threads and the exit recorded.
struct WindowHarness {
  // Builds the whole chain in the order a host does: program on disk, window from its inputs,
  // height fit, surface, scale, first frame. With work_area left out the window can grow to its
  // page but is not cut to a screen. Sizes in built.size are logical, and the driver's surface
  // gets them multiplied by the scale and rounded, so 480 x 534 at 1.5 becomes 720 x 801.
  explicit WindowHarness(std::string_view manifest = kWindowManifest, std::optional<std::string> logo = std::nullopt,
                         std::unique_ptr<tolvui::TextSystem> text = tolvui::testing::fixed_text(),
                         std::optional<WinSize> work_area = std::nullopt, float scale = 1)
      : machine(manifest) {
    // Must come before build_uninstall_window, which registers its drain hook on this thread. The
    // call drops the hooks of an earlier harness too, so when a test holds two harnesses, the
    // older one no longer receives messages once the newer is built.
    tolvui::clear_frame_hooks();
    install_dir = machine.root() / "Program Files" / "Kv";
    data_dir = machine.root() / "Data" / "Kv";
    write_program(install_dir / "uninstall.exe", manifest);
    machine.record_installation(install_dir);
    WindowInputs in;
    in.install_dir = install_dir;
    in.data_dir = data_dir;
    in.logo = std::move(logo);
    // Runs the function inline instead of on a thread, so the worker call is already recorded when
    // the click that started it returns and no test has to wait. thread_refused is read at the
    // time of the call, so a test can set it after construction as long as it does so before
    // clicking start.
    in.actions.start_thread = [this](std::function<void()> fn) -> Result<void> {
      if (thread_refused) return fail("资源不足");
      fn();
      return {};
    };
    in.actions.worker = [this](WorkerArgs args) { workers.push_back(std::move(args)); };
    // Records the code and returns, where the real action would end the process, so code after the
    // exit keeps running here. Whether the lock file still exists is sampled at this very moment,
    // because checking after the entry has returned could not tell who released it.
    in.actions.exit_process = [this](uint32_t code) {
      exits.push_back(code);
      lock_at_exit.push_back(fs::exists(installer_lock_path()));
    };
    built = build_uninstall_window(std::move(in));
    // Moves the element tree out of built, so from here on it is reached through window->tree().
    // built.run, built.signals and built.size stay usable and are what the tests read.
    window = std::make_unique<tolvui::WindowState>(std::move(built.root), built.options, std::move(text));
    window->set_close_callback(built.on_close);
    // Has to run before the driver is made: it may change built.size, and the surface below takes
    // its dimensions from that.
    fit_window_height(built, *window, scale, work_area);  // as the platform host does
    driver = std::make_unique<tolvui::HeadlessDriver>(*window, uint32_t(std::lround(built.size.w * scale)),
                                                      uint32_t(std::lround(built.size.h * scale)));
    window->set_scale(scale);
    driver->frame();
    // Exits taken through self-deletion go to their own list, which lets a test tell which of the
    // two ways the window ended the process. Both ways add to lock_at_exit, so that list has one
    // entry per exit of either kind.
    set_exit_for_test([this](uint32_t code) {
      self_delete_exits.push_back(code);
      lock_at_exit.push_back(fs::exists(installer_lock_path()));
    });
  }
  // A program file carrying the manifest, so that the entry runs up to the window.
  static void write_program(const fs::path& at, std::string_view manifest) {
    // The manifest travels inside an archive appended to a minimal executable image, so the entry
    // can read it from the program file itself.
    archive::ArchiveContents contents;
    contents.manifest = std::string(manifest);
    FakeMachine::write(at, archive::append_archive(archive::minimal_pe_image(), contents));
  }
  // Runs the entry, which takes the installer lock, with `inside` as the window's run.
  int run_entry_with(std::function<void()> inside) {
    // Replaces the machine's run_window, so the clicks in `inside` happen while the entry is still
    // on the stack and holds the lock. The returned value is the entry's own result. Because the
    // recorded exits return, it is 0 even when the window reported 1603.
    sys().run_window = [inside = std::move(inside)](const std::vector<std::string>&) { inside(); };
    return run_entry({"uninstall.exe"});
  }
  // Puts std::exit back first, since the installed function captures this harness. The driver goes
  // before the window it was built over, and the hooks are cleared last so that no later frame on
  // this thread reaches the channel of a finished window.
  ~WindowHarness() {
    set_exit_for_test([](uint32_t code) { std::exit(static_cast<int>(code)); });
    driver.reset();
    window.reset();
    tolvui::clear_frame_hooks();
  }

  // Every text the last frame drew, with where it was drawn.
  std::map<std::string, tolvui::RectF> drawn() {
    // Runs a frame before reading, so messages still waiting in the channel are applied first. The
    // tree is then painted once more into a recording canvas, which gives texts and rectangles
    // without reading pixels.
    driver->frame();
    tolvui::testing::RecordingCanvas canvas(window->text());
    tolvui::paint_tree(window->tree(), canvas, tolvui::PaintPass{*tolvui::current_theme()});
    std::map<std::string, tolvui::RectF> out;
    for (const auto& op : canvas.ops) {
      // Assignment lets a later, higher text replace an earlier one with the same wording. That is
      // why click("取消") reaches the card's button while the card is open and the page's button
      // otherwise. Images use emplace, which keeps the first of equal keys.
      if (op.name == "draw_text") out[op.text] = op.rect;  // the topmost of equal texts
      if (op.name == "draw_image") out.emplace("image " + op.text, op.rect);
    }
    return out;
  }
  bool shows(const std::string& text) { return drawn().contains(text); }
  // Clicks the middle of a drawn text; false when it is not drawn.
  bool click(const std::string& text) {
    const auto all = drawn();
    const auto it = all.find(text);
    if (it == all.end()) return false;
    // A true result means that the text was drawn and a click was sent to its middle, not that
    // anything reacted: a disabled control gives true as well. Tests therefore check the signals
    // after the click.
    driver->click(int32_t(it->second.x + it->second.w / 2), int32_t(it->second.y + it->second.h / 2));
    driver->frame();
    return true;
  }
  void send(UiMsg m) {
    // The assertion leaves just this helper when it fails, so the calling test goes on with the
    // failure recorded. The frame that follows is what applies the message, as sending only queues
    // it.
    ASSERT_TRUE(send_to_window(*built.run, std::move(m)));
    driver->frame();
  }
  std::string args_log() { return FakeMachine::read(path_from_utf8(machine.env["TEMP"]) / "kavelune_installer_args.log"); }

  // Declared first, so it is built before the folders derived from its root and destroyed after
  // the window and the driver, which are declared last.
  FakeMachine machine;
  fs::path install_dir, data_dir;
  bool thread_refused = false;
  std::vector<WorkerArgs> workers;
  std::vector<uint32_t> exits, self_delete_exits;
  std::vector<bool> lock_at_exit;
  UninstallWindow built;
  std::unique_ptr<tolvui::WindowState> window;
  std::unique_ptr<tolvui::HeadlessDriver> driver;
};

TEST(ThemeColor, ReadsSixHexDigitsElseTheDefault) {
  struct Case {
    std::string_view value;
    tolvui::Colour want;
  };
  // Equals the default passed below. "#12345G" is chosen to go with it: a parser that stopped at
  // the G would give 0x12345, which differs from the fallback 0x123456 and fails the case.
  const tolvui::Colour fallback = tolvui::hex(0x123456);
  for (const Case& c : std::initializer_list<Case>{
           {"4c8bf5", tolvui::hex(0x4C8BF5)},
           {" #4c8bf5 ", tolvui::hex(0x4C8BF5)},
           {"##4C8BF5", tolvui::hex(0x4C8BF5)},
           {"+4c8bf", tolvui::hex(0x04C8BF)},
           {"#4c8bf5ff", fallback},
           {"#FFF", fallback},
           {"#12345G", fallback},
           {"-4c8bf", fallback},
           {"", fallback},
       }) {
    // In "+4c8bf" the sign fills one of the six places, so the five digits read as 0x4C8BF, that
    // is red 04, green C8, blue BF. The same text with a minus sign falls back.
    EXPECT_EQ(theme_color(c.value, 0x123456), c.want) << c.value;
    EXPECT_EQ(tolvui::alpha_of(theme_color(c.value, 0x123456)), 255) << c.value;
  }
}

// The switch must match exactly, so "--soft-render=1" and the upper-case spelling leave the choice
// at Auto. The variable works the other way round: only empty and "0" mean off, and a word such as
// "yes" turns software rendering on.
TEST(ChooseRenderer, TheSwitchAnywhereOrTheVariableSelectsSoft) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> env;
    Renderer want;
  };
  for (const Case& c : std::vector<Case>{
           {{"uninstall.exe"}, std::nullopt, Renderer::Auto},
           {{"uninstall.exe", "--soft-render"}, std::nullopt, Renderer::Soft},
           {{"--soft-render"}, std::nullopt, Renderer::Soft},  // the program path counts
           {{"uninstall.exe", "--soft-render=1", "--SOFT-RENDER"}, std::nullopt, Renderer::Auto},
           {{"uninstall.exe"}, "0", Renderer::Auto},
           {{"uninstall.exe"}, "", Renderer::Auto},
           {{"uninstall.exe"}, "1", Renderer::Soft},
           {{"uninstall.exe"}, "yes", Renderer::Soft},
       }) {
    EXPECT_EQ(choose_renderer(c.args, c.env), c.want) << debug_argument_list(c.args) << " " << c.env.value_or("(unset)");
  }
}

TEST(ChooseRenderer, ReadsTheVariableOfTheEnvironment) {
  FakeMachine m;
  m.env["TOLV_SOFT_RENDER"] = "1";
  std::optional<Renderer> got;
  // The host just notes the renderer and returns, so run_uninstall_ui comes back at once without a
  // platform window. If the host were never called, `got` would stay empty and the comparison
  // below would fail.
  set_window_host([&](WindowHostSpec spec, UninstallWindow) { got = spec.renderer; });
  run_uninstall_ui({"uninstall.exe"});
  m.env["TOLV_SOFT_RENDER"] = "0";
  std::optional<Renderer> again;
  set_window_host([&](WindowHostSpec spec, UninstallWindow) { again = spec.renderer; });
  run_uninstall_ui({"uninstall.exe"});
  // The installed host captures locals of this test by reference and must not outlive it. The
  // hooks are cleared because each run built a window and registered its drain on this thread.
  set_window_host(nullptr);
  tolvui::clear_frame_hooks();
  EXPECT_EQ(got, Renderer::Soft);
  EXPECT_EQ(again, Renderer::Auto);
}

TEST(ClampWindowSize, KeepsEachSideInBoundsAndThePixmapInItsLimit) {
  struct Case {
    WinSize requested;
    float scale;
    WinSize want;
  };
  // The last cuts come out of the height. At scale 4 the width stays 4096 (16384 device pixels),
  // and 256 MiB at 4 bytes a pixel leaves 4096 rows, which is 1024 logical. At scale 8 the width
  // is first held to 16384 / 8 = 2048, and the same 4096 rows are 512 logical.
  for (const Case& c : std::initializer_list<Case>{
           {{480, 440}, 1, {480, 440}},
           {{-5, 1}, 1, {320, 320}},
           {{100000, 5000}, 1, {4096, 4096}},
           {{4096, 4096}, 4, {4096, 1024}},    // 16384 x 4096 device pixels: 256 MiB
           {{4096, 4096}, 8, {2048, 512}},     // the side limit, then the byte limit
           {{480, 440}, 1.5f, {480, 440}},
       }) {
    const WinSize got = clamp_window_size(c.requested, c.scale);
    EXPECT_EQ(got, c.want) << c.requested.w << "x" << c.requested.h << " @" << c.scale;
    const auto dw = uint32_t(std::lround(got.w * c.scale)), dh = uint32_t(std::lround(got.h * c.scale));
    EXPECT_LE(dw, tolvui::kMaxPixmapSide);
    // The product is taken in 64 bits on purpose. An unclamped 4096 x 4096 at scale 8 would be
    // 32768 x 32768 x 4 = 2^32 bytes, which wraps to 0 in 32 bits and would pass the check.
    EXPECT_LE(uint64_t{dw} * dh * 4, tolvui::kMaxPixmapBytes);
  }
}

TEST(FitToWorkArea, EachSideHeldToWhatTheWorkAreaShowsAtTheScale) {
  struct Case {
    WinSize size;
    float scale;
    WinSize work;  // device pixels
    WinSize want;
  };
  // Each side is the work area divided by the scale and rounded down: 760 / 1.5 = 506.67 gives
  // 506, since 507 would need 760.5 device pixels. At 3.0 both sides are cut, 1280 / 3 to 426 and
  // 760 / 3 to 253, and the 320 minimum of clamp_window_size does not hold them up.
  for (const Case& c : std::initializer_list<Case>{
           {{480, 534}, 1.0f, {1280, 760}, {480, 534}},
           {{480, 534}, 1.5f, {1280, 760}, {480, 506}},   // 720 x 801 would pass the bottom
           {{480, 534}, 1.5f, {1920, 1040}, {480, 534}},
           {{480, 534}, 2.0f, {1920, 1040}, {480, 520}},
           {{480, 534}, 2.0f, {3840, 2100}, {480, 534}},
           {{480, 534}, 1.25f, {1366, 728}, {480, 534}},
           {{480, 534}, 1.75f, {1280, 760}, {480, 434}},
           {{480, 534}, 3.0f, {1280, 760}, {426, 253}},   // narrower too
           {{480, 534}, 1.0f, {300, 200}, {300, 200}},    // below the smallest side: the work area wins
           {{480, 534}, 1.5f, {0, 0}, {480, 534}},        // no work area known
       }) {
    const WinSize got = fit_to_work_area(c.size, c.scale, c.work);
    EXPECT_EQ(got, c.want) << c.scale << " on " << c.work.w << "x" << c.work.h;
    // The case without a known work area keeps its size, so there is no bound to compare it with.
    if (c.work.w > 0) {
      EXPECT_LE(got.w * c.scale, float(c.work.w));
      EXPECT_LE(got.h * c.scale, float(c.work.h));
    }
  }
}

TEST(WindowTexts, FollowTheManifestWithTheirFallbacks) {
  struct Case {
    std::string strings;  // the [strings] section's lines
    std::string localdata;
    std::string want_confirm, want_cache_label, want_state_sentence, want_note;
  };
  const std::string d = "D:/Data/Kv";
  const std::string fallback_confirm = "将永久删除 " + d + " 下的所有数据，卸载后无法恢复。\n\n确定要勾选删除吗？";
  // Covers the confirmation text's three outcomes: every {path} is replaced, a text without {path}
  // is taken as it stands, and one of blanks alone gives the built-in sentence. Labels are trimmed
  // the same way, including the tab the manifest's \t stands for. The last case shows the user
  // data label quoted inside the state file sentence, so that sentence follows a relabelled box.
  for (const Case& c : std::vector<Case>{
           {"delete_data_confirm = \"{path} 与 {path}\"\n", "", d + " 与 " + d, "清除本地缓存", "", ""},
           {"delete_data_confirm = \"真的删除吗？\"\ncache_label = \"  清缓存\\t\"\n", "", "真的删除吗？", "清缓存", "", ""},
           {"delete_data_confirm = \"   \"\ncache_label = \" \"\n", "", fallback_confirm, "清除本地缓存", "", ""},
           {"user_data_label = \"删除词库\"\n", "[localdata]\nstate_files = [\"a.json\", \"b.db\"]\n", fallback_confirm,
            "清除本地缓存", "勾选「删除词库」时，还将一并删除 %LOCALAPPDATA%\\Kv 下的 a.json、b.db",
            "另含 %LOCALAPPDATA%\\Kv 下的 a.json、b.db。"},
       }) {
    FakeMachine m(std::string(FakeMachine::kMinimalManifest) + "[strings]\n" + c.strings + c.localdata);
    const WindowTexts t = window_texts("C:/Kv", path_from_utf8(d));
    EXPECT_EQ(t.confirm_text, c.want_confirm) << c.strings;
    EXPECT_EQ(t.cache_label, c.want_cache_label) << c.strings;
    EXPECT_EQ(t.state_files_sentence, c.want_state_sentence) << c.strings;
    EXPECT_EQ(t.overlay_note, c.want_note) << c.strings;
    EXPECT_EQ(t.title, "Kv Input 卸载程序");
    EXPECT_EQ(t.install_dir_hint, "安装位置：C:/Kv");
  }
  FakeMachine m("");
  // Stores a parsed manifest directly, without going through the fake machine's constructor. It
  // lists cache folders, which is what turns the cache group on, and the names are joined with "、"
  // in manifest order.
  meta::store_manifest(*parse_manifest(std::string(FakeMachine::kMinimalManifest) +
                                       "[localdata]\ncache_dirs = [\"cache\", \"thumbs\"]\n"));
  const WindowTexts caches = window_texts("C:/Kv", "D:/Data");
  EXPECT_TRUE(caches.show_cache_group);
  EXPECT_EQ(caches.cache_sentence, "%LOCALAPPDATA%\\Kv 下的 cache、thumbs");
}

#ifndef _WIN32
// The byte 0xFF cannot occur in UTF-8, and a POSIX path may hold it anyway. On Windows paths are
// made of wide characters, so this input is limited to the other platforms.
TEST(WindowTexts, ShowsAFolderThatIsNotUnicodeWithReplacementCharacters) {
  FakeMachine m;
  const WindowTexts t = window_texts("/opt/kv", fs::path(std::string("/data/k\xFFv")));
  EXPECT_EQ(t.data_dir_text, "/data/k\uFFFDv");
  // Comparing the position with the prefix's length in bytes checks two things: the path is found,
  // and it follows the opening words directly. A missing path would give npos and fail.
  EXPECT_EQ(t.confirm_text.find("/data/k\uFFFDv"), std::string("将永久删除 ").size());
}
#endif

// Each case starts from a fresh harness, reaches its state through clicks and messages, and is
// compared with the full watched list in both directions. A block that stays visible in the wrong
// state thus fails just as a missing one does.
TEST(UninstallWindow, EachStateShowsItsGroupsAndBlocks) {
  // Texts every state is checked for: shown (true) or not drawn (false).
  const std::vector<std::string> watched = {
      "即将从您的电脑中卸载 Kv Input，请确认：", "删除词库", "清缓存", "我已确认，继续卸载", "开始卸载",
      "删除用户数据", "正在卸载，请稍候...", "正在准备卸载...", "✓", "卸载完成",
      "部分文件正被占用，需重启电脑才能彻底清除", "！", "卸载完成，但有项目未能清除", "出错了"};
  struct Case {
    const char* name;
    std::function<void(WindowHarness&)> reach;
    std::set<std::string> shown;
  };
  const std::set<std::string> page0 = {"即将从您的电脑中卸载 Kv Input，请确认：", "删除词库", "清缓存", "我已确认，继续卸载",
                                       "开始卸载"};
  // The card lies over the confirmation page, which is still painted beneath it, so the page's
  // texts count as shown too.
  std::set<std::string> card = page0;
  card.insert("删除用户数据");
  const auto start = [](WindowHarness& h) {
    h.click("我已确认，继续卸载");
    h.click("开始卸载");
  };
  for (const Case& c : std::vector<Case>{
           {"confirmation", [](WindowHarness&) {}, page0},
           {"card", [](WindowHarness& h) { h.click("删除词库"); }, card},
           {"progress", start, {"正在卸载，请稍候...", "正在准备卸载..."}},
           {"clean",
            [&](WindowHarness& h) {
              start(h);
              h.send(UiFinished{"", true, false});
            },
            {"✓", "卸载完成"}},
           {"clean, restart",
            [&](WindowHarness& h) {
              start(h);
              h.send(UiFinished{"", true, true});
            },
            {"✓", "卸载完成", "部分文件正被占用，需重启电脑才能彻底清除"}},
           {"residue, restart",
            [&](WindowHarness& h) {
              // Residue together with a restart shows the summary but not the restart line. That
              // line belongs to the clean ending, although the reboot flag is set in both.
              start(h);
              h.send(UiFinished{"出错了", false, true});
            },
            {"！", "卸载完成，但有项目未能清除", "出错了"}},
       }) {
    WindowHarness h;
    c.reach(h);
    const auto drawn = h.drawn();
    for (const std::string& text : watched) {
      EXPECT_EQ(drawn.contains(text), c.shown.contains(text)) << c.name << ": " << text;
    }
  }
}

TEST(UninstallWindow, OptionalGroupsFollowTheManifest) {
  // Everything asked of this window comes before `full` is built, because the second harness
  // clears the thread's frame hooks and with them this window's drain.
  WindowHarness plain(FakeMachine::kMinimalManifest);
  EXPECT_FALSE(plain.shows("清除本地缓存"));
  EXPECT_TRUE(plain.shows("删除用户配置数据"));
  EXPECT_TRUE(plain.shows("安装位置：" + FakeMachine::text(plain.install_dir)));
  EXPECT_TRUE(plain.shows(FakeMachine::text(plain.data_dir)));
  plain.click("删除用户配置数据");
  EXPECT_TRUE(plain.shows("删除用户数据"));
  // Looks at the prefix of every drawn text, since the note's remainder depends on the file names.
  // Without state files the card must carry no such note.
  for (const auto& [text, rect] : plain.drawn()) EXPECT_FALSE(text.starts_with("另含")) << text;

  WindowHarness full;
  EXPECT_TRUE(full.shows("勾选「删除词库」时，还将一并删除 %LOCALAPPDATA%\\Kv 下的 state.json"));
  EXPECT_TRUE(full.shows("%LOCALAPPDATA%\\Kv 下的 cache、thumbs"));
}

TEST(UninstallWindow, GrowsToItsPageSoNothingIsCutOff) {
  // Both kinds of local data and the install-folder line do not fit the default 480 x 440.
  WindowHarness crowded(std::string(FakeMachine::kMinimalManifest) +
                        "[localdata]\ncache_dirs = [\"cache\", \"thumbs\"]\nstate_files = [\"state.json\", \"history.db\"]\n");
  // Growth is in height alone: the width stays as the manifest's default, and the buttons must end
  // at least 20 pixels above the bottom edge.
  EXPECT_EQ(crowded.built.size.w, 480);
  EXPECT_GT(crowded.built.size.h, 440);
  const auto drawn = crowded.drawn();
  for (const char* text : {"我已确认，继续卸载", "开始卸载", "取消"}) {
    ASSERT_TRUE(drawn.contains(text)) << text;
    EXPECT_LE(drawn.at(text).y + drawn.at(text).h, float(crowded.built.size.h - 20)) << text;
  }
  // A page that fits keeps the manifest's size.
  WindowHarness roomy;
  EXPECT_EQ(roomy.built.size, (WinSize{560, 720}));
}

TEST(UninstallWindow, AWorkAreaTooShortForThePageScrollsIt) {
  // The content wants about 534 logical pixels; at 150 % on an 800-pixel screen 506 remain.
  WindowHarness h(std::string(FakeMachine::kMinimalManifest) +
                      "[localdata]\ncache_dirs = [\"cache\", \"thumbs\"]\nstate_files = [\"state.json\"]\n",
                  std::nullopt, tolvui::testing::fixed_text(), WinSize{480, 380});
  EXPECT_EQ(h.built.size, (WinSize{480, 380}));
  auto drawn = h.drawn();
  ASSERT_TRUE(drawn.contains("开始卸载"));
  EXPECT_GT(drawn.at("开始卸载").y, 380.0f) << "the buttons lie below the fold before scrolling";
  // The title bar and the header above the pages, as drawn before the pages move.
  ASSERT_TRUE(drawn.contains(h.built.texts.version));
  const auto header_bottom = uint32_t(drawn.at(h.built.texts.version).y + drawn.at(h.built.texts.version).h);
  const auto& px = h.driver->surface.pixels();
  // A copy of the rows above the pages, four bytes a pixel, taken before the wheel is used. Later
  // frames repaint the surface, so a reference would compare the picture with itself.
  const std::vector<uint8_t> header(px.pixels.begin(), px.pixels.begin() + size_t{header_bottom} * px.width * 4);
  // The wheel brings them into the window.
  for (int i = 0; i < 20; ++i) {
    h.driver->wheel(240, 300, -120);
    h.driver->advance(50);
    h.driver->frame();
  }
  h.driver->advance(2000);
  h.driver->frame();
  drawn = h.drawn();
  ASSERT_TRUE(drawn.contains("开始卸载"));
  EXPECT_LE(drawn.at("开始卸载").y + drawn.at("开始卸载").h, 380.0f);
  EXPECT_GE(drawn.at("开始卸载").y, 36.0f);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), h.driver->surface.pixels().pixels.begin()))
      << "the scrolled pages draw over the header";
}

// A page whose content fits shows no scroll bar at any scale, with the real text system: the
// window is fitted with the text measured as it will be drawn. Only a work area too short for
// the page makes it scroll.
TEST(UninstallWindow, OnlyAPageThatOverflowsScrolls) {
  const std::string crowded = std::string(FakeMachine::kMinimalManifest) +
                              "[localdata]\ncache_dirs = [\"cache\", \"thumbs\"]\nstate_files = [\"state.json\"]\n";
  struct Case {
    const char* what;
    std::string manifest;
    std::optional<WinSize> work;
    bool scrolls;
  };
  const Case cases[] = {{"the manifest's size", std::string(kWindowManifest), std::nullopt, false},
                        {"grown to its page", crowded, std::nullopt, false},
                        {"a short work area", crowded, WinSize{480 * 3 / 2, 380 * 3 / 2}, true}};
  for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
    for (const Case& c : cases) {
      // Made anew for each case because the harness takes ownership of it. The real text system is
      // needed here: the fixed one has its own widths and would not show a rounding difference
      // between measuring and drawing at fractional scales.
      auto text = tolvui::TextSystem::create();
      ASSERT_TRUE(text) << text.error().message;
      std::optional<WinSize> work = c.work;
      // The table's work area is written for 150 % and rescaled so that it stays 480 x 380
      // logical. At 1.25, for example, 720 x 570 becomes 600 x 475, and 475 / 1.25 is 380 again.
      if (work) work = WinSize{int32_t(work->w * scale / 1.5f), int32_t(work->h * scale / 1.5f)};
      WindowHarness h(c.manifest, std::nullopt, std::move(*text), work, scale);
      // Relies on the shape of the tree: the root's first child is the column, and the column's
      // last child holds the pages. A change to that order must be followed here, or the
      // comparison would look at another node.
      const auto overflows = [&h] {
        h.driver->frame();
        const tolvui::NodeTree& tree = h.window->tree();
        const tolvui::Node* column = tree.node(tree.node(*tree.root)->children.front());
        const tolvui::Node* pages = tree.node(column->children.back());
        return pages->content_height > pages->rect.h;
      };
      const std::string where = fmt::format("{} at {}", c.what, scale);
      EXPECT_EQ(overflows(), c.scrolls) << where << ", confirmation page";
      // The short work area is done after the first page. The other cases go on to the finish page
      // by messages alone, without clicking start, with a summary of several lines as the harder
      // content to fit.
      if (c.scrolls) continue;
      h.send(UiStatus{"正在停止进程..."});
      h.send(UiFinished{"· 撤销失败 [反注册系统输入法]\n\n完整记录：C:\\log.txt", false, true});
      EXPECT_FALSE(overflows()) << where << ", finish page";
    }
  }
}

TEST(UninstallWindow, TheUserDataBoxTicksOnlyThroughTheCard) {
  WindowHarness h;
  const WindowSignals& s = h.built.signals;
  ASSERT_TRUE(h.click("删除词库"));
  EXPECT_TRUE(s.overlay_open.get());
  EXPECT_FALSE(s.delete_user_data.get());
  h.click("取消");  // the card's, above the page
  EXPECT_FALSE(s.overlay_open.get());
  EXPECT_FALSE(s.delete_user_data.get());
  // Both the page and the card have a "取消". An empty exit list proves that the click reached the
  // card's, as the page's would have ended the process with 0.
  EXPECT_TRUE(h.exits.empty());

  h.click("删除词库");
  h.driver->key(tolvui::Key::Escape);  // closes the card, not the window
  h.driver->frame();
  EXPECT_FALSE(s.overlay_open.get());
  EXPECT_FALSE(h.window->should_close());

  h.click("删除词库");
  ASSERT_TRUE(h.click("确定删除"));
  EXPECT_TRUE(s.delete_user_data.get());
  EXPECT_FALSE(s.overlay_open.get());
  h.click("删除词库");  // a ticked box unticks at once
  EXPECT_FALSE(s.delete_user_data.get());
  EXPECT_FALSE(s.overlay_open.get());
}

TEST(UninstallWindow, BackupNeedsUserDataAndStartNeedsConfirmation) {
  WindowHarness h;
  const WindowSignals& s = h.built.signals;
  // The box is disabled while user data is kept, so the click must leave its default of true.
  // After the deletion has been confirmed below, the same click does clear it.
  h.click("删除前备份配置数据到桌面（推荐）");
  EXPECT_TRUE(s.backup_first.get());  // disabled: keeps its default
  h.click("开始卸载");
  EXPECT_EQ(s.page.get(), 0u);
  h.click("我已确认，继续卸载");
  h.click("我已确认，继续卸载");
  h.click("开始卸载");
  EXPECT_EQ(s.page.get(), 0u);  // unticked again: disabled again

  h.click("删除词库");
  h.click("确定删除");
  h.click("删除前备份配置数据到桌面（推荐）");
  EXPECT_FALSE(s.backup_first.get());
  // Clearing caches starts ticked, so this click turns it off, and the worker's options must say
  // false.
  h.click("清缓存");
  h.click("我已确认，继续卸载");
  h.click("开始卸载");
  EXPECT_EQ(s.page.get(), 1u);
  ASSERT_EQ(h.workers.size(), 1u);
  const UninstallOptions& o = h.workers[0].options;
  EXPECT_EQ(o.install_dir, h.install_dir);
  EXPECT_EQ(o.data_dir, h.data_dir);  // the folder the card showed
  EXPECT_TRUE(o.delete_user_data);
  EXPECT_FALSE(o.backup_to_desktop);
  EXPECT_FALSE(o.clear_cache);
  EXPECT_FALSE(o.keep_user_data);

  // The worker's sink reaches the window.
  EXPECT_TRUE(h.workers[0].sink(UiStatus{"正在停止进程..."}));
  // The sink only puts the message into the channel. The frame that shows() runs first is what
  // carries it into the status line.
  EXPECT_TRUE(h.shows("正在停止进程..."));
}

TEST(UninstallWindow, WithoutCacheGroupTheWorkerStillClearsCaches) {
  WindowHarness h(std::string(FakeMachine::kMinimalManifest) + "[ui]\nuninstall_win = { w = 560, h = 720 }\n");
  h.click("我已确认，继续卸载");
  h.click("开始卸载");
  ASSERT_EQ(h.workers.size(), 1u);
  // A manifest without cache folders has no box to untick, so the signal keeps its default of true
  // and reaches the worker that way.
  EXPECT_TRUE(h.workers[0].options.clear_cache);
  EXPECT_TRUE(h.workers[0].options.backup_to_desktop);
  EXPECT_FALSE(h.workers[0].options.delete_user_data);
}

TEST(UninstallWindow, StatusMessagesBetweenTwoFramesAreAllApplied) {
  WindowHarness h;
  h.click("我已确认，继续卸载");
  h.click("开始卸载");
  for (const char* text : {"正在准备卸载环境...", "正在停止进程...", "正在撤销系统更改..."}) {
    // Sends without the harness's helper, which would run a frame after each message and leave
    // nothing to collect.
    ASSERT_TRUE(send_to_window(*h.built.run, UiStatus{text}));
  }
  const uint64_t before = tolvui::runtime::version(h.built.signals.status_text.id());
  h.driver->frame();
  // The version goes up once per change, so three more means that each text was set in turn and
  // none was merged or dropped. The first version is read after the sends, which also shows that
  // sending alone does not touch the signal.
  EXPECT_EQ(tolvui::runtime::version(h.built.signals.status_text.id()), before + 3);
  EXPECT_TRUE(h.shows("正在撤销系统更改..."));
  EXPECT_FALSE(h.shows("正在停止进程..."));
}

TEST(UninstallWindow, AStatusChangeIsAPartialFrameOfTheStatusLineAndAPageChangeAFullOne) {
  WindowHarness h;
  h.click("我已确认，继续卸载");
  h.click("开始卸载");
  const tolvui::IntRect window_box{0, 0, h.built.size.w, h.built.size.h};
  h.driver->frame();  // the page change's own repaint settles first
  // A long text as well: it must stay on the line's one row, never over what lies below.
  const std::string long_text = "正在删除 " + std::string(300, 'x') + " 中的文件...";
  for (const std::string& text : {std::string("正在停止进程..."), long_text, std::string("正在撤销系统更改...")}) {
    SCOPED_TRACE(text.substr(0, 20));
    h.send(UiStatus{text});
    const tolvui::PresentRegion r = h.window->present_region();
    EXPECT_TRUE(r.partial);
    EXPECT_LT(r.rect.h, 40) << "only the status line";
    EXPECT_LT(r.rect.w * r.rect.h, window_box.w * window_box.h / 4);
    // Held by value, unlike the references elsewhere, since the full repaint below writes to the
    // same surface. Equal pictures show that the named box covers everything the new text changed,
    // including remains of a longer text before it.
    const auto partial = h.driver->surface.pixels();
    h.window->invalidate_all();
    h.driver->frame();
    EXPECT_TRUE(partial == h.driver->surface.pixels()) << "the partial frame built the same picture as a full one";
  }
  h.send(UiFinished{"", true, false});
  EXPECT_EQ(h.built.signals.page.get(), 2u);
  EXPECT_FALSE(h.window->present_region().partial) << "the finish page is a full frame";
}

TEST(UninstallWindow, AWorkerThatCannotStartEndsOnTheFinishPage) {
  WindowHarness h;
  h.thread_refused = true;
  h.click("我已确认，继续卸载");
  h.click("开始卸载");
  EXPECT_EQ(h.built.signals.page.get(), 2u);
  EXPECT_TRUE(h.shows("无法启动卸载线程：资源不足"));
  h.click("完 成");
  // The refusal travels as a finished message, so the ordinary finish page and its button end the
  // process. The worker never ran, and the code is therefore the one for a failed run.
  EXPECT_EQ(h.exits, std::vector<uint32_t>{1603});  // nothing was done
}

TEST(UninstallWindow, EndsReleaseTheLockAndReportTheRestart) {
  struct Case {
    const char* name;
    bool clean, reboot, folder_removed, from_install_dir;
    std::vector<uint32_t> want_exit, want_self_delete_exit;
    bool want_reboot_line;
  };
  // Warnings of other steps do not keep the folder: only a folder step 5 could not empty does.
  // Warnings win over a restart in the exit code; the restart is still logged.
  for (const Case& c : std::initializer_list<Case>{
           {"clean, elsewhere", true, false, true, false, {0}, {}, false},
           {"clean, restart, elsewhere", true, true, true, false, {3010}, {}, true},
           {"residue, folder kept, installed", false, false, false, true, {1603}, {}, false},
           {"residue, restart, folder kept, installed", false, true, false, true, {1603}, {}, true},
           {"residue, installed", false, false, true, true, {}, {1603}, false},
           {"residue, restart, installed", false, true, true, true, {}, {1603}, true},
           {"clean, installed", true, false, true, true, {}, {0}, false},
           {"clean, restart, installed", true, true, true, true, {}, {3010}, true},
       }) {
    WindowHarness h;
    if (!c.from_install_dir) {
      // Moves the running program out of the install folder before the entry starts. The copy
      // needs the manifest as well, or the entry would not get as far as the window.
      h.machine.exe = h.machine.root() / "elsewhere" / "uninstall.exe";
      WindowHarness::write_program(h.machine.exe, kWindowManifest);
    }
    EXPECT_EQ(h.run_entry_with([&] {
      h.click("我已确认，继续卸载");
      h.click("开始卸载");
      h.send(UiFinished{c.clean ? "" : "· 残留", c.clean, c.reboot, {c.folder_removed}});
      ASSERT_TRUE(h.click("完 成"));
    }), 0);
    EXPECT_EQ(h.exits, c.want_exit) << c.name;
    EXPECT_EQ(h.self_delete_exits, c.want_self_delete_exit) << c.name;
    // One element of false states two facts at once: the process ended exactly once, and the lock
    // file was already gone at that moment.
    EXPECT_EQ(h.lock_at_exit, std::vector<bool>{false}) << c.name;
    // Self-deletion starts one helper process, and an ordinary exit must start none.
    EXPECT_EQ(h.machine.started.size(), c.want_self_delete_exit.size()) << c.name;
    // The restart is logged with the code that was actually returned, so a run with residue is
    // searched for under 1603 and not 3010.
    EXPECT_EQ(h.args_log().find(fmt::format("uninstall: exit={} reboot_required", c.clean ? 3010 : 1603)) !=
                  std::string::npos,
              c.want_reboot_line)
        << c.name;
  }
}

// A close means something different on each page: on confirmation it just ends the loop without an
// exit call, during the run it is refused but remembered, and on the finish page it acts as the
// button does. should_close turns true in the first case alone, as the others end through
// exit_process.
TEST(UninstallWindow, CancelAndClosesEndWithTheLockReleased) {
  struct Case {
    const char* name;
    std::function<void(WindowHarness&)> act;
    std::vector<uint32_t> want_exit;
    bool want_closed;
  };
  for (const Case& c : std::vector<Case>{
           {"cancel", [](WindowHarness& h) { h.click("取消"); }, {0}, false},
           // The run loop ends and the entry releases the lock.
           {"close on page 0", [](WindowHarness& h) { h.driver->key(tolvui::Key::Escape); }, {}, true},
           {"close on page 1, then the run ends",
            [](WindowHarness& h) {
              h.click("我已确认，继续卸载");
              h.click("开始卸载");
              EXPECT_FALSE(h.window->close_request());
              h.driver->key(tolvui::Key::Escape);
              EXPECT_FALSE(h.window->should_close());
              EXPECT_TRUE(h.exits.empty());
              h.send(UiFinished{"· 残留", false, false});  // ends as "完 成" would
            },
            {1603},
            false},
           {"close on page 2",
            [](WindowHarness& h) {
              h.click("我已确认，继续卸载");
              h.click("开始卸载");
              h.send(UiFinished{"· 残留", false, true});
              EXPECT_TRUE(h.window->close_request());
            },
            {1603},
            false},  // what stayed wins over the restart
       }) {
    WindowHarness h;
    EXPECT_EQ(h.run_entry_with([&] { c.act(h); }), 0);
    EXPECT_EQ(h.exits, c.want_exit) << c.name;
    // Sized by the expected exits, so the case that ends no process expects an empty list and not
    // one false.
    EXPECT_EQ(h.lock_at_exit, std::vector<bool>(c.want_exit.size(), false)) << c.name;
    EXPECT_EQ(h.window->should_close(), c.want_closed) << c.name;
    EXPECT_FALSE(fs::exists(installer_lock_path())) << c.name;
  }
}

TEST(UninstallWindow, TheLogoIsTheArchivesWhenItDecodes) {
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' fill='#f00'/></svg>";
  struct Case {
    const char* name;
    std::optional<std::string> logo;
    std::optional<std::string> want;  // the drawn image's width
  };
  // An absent and an empty logo both give the 256-pixel placeholder, while content that cannot be
  // shown gives no image at all and no placeholder either. The last input is one byte above the
  // toolkit's limit. The 10-pixel SVG appears with width 52 because vector content is rasterised
  // for the size it is shown at.
  for (const Case& c : std::vector<Case>{
           {"none", std::nullopt, "256"},
           {"empty", std::string(), "256"},
           {"svg", svg, "52"},  // drawn again at its shown size
           {"neither png nor svg", std::string("GIF89a"), std::nullopt},
           {"too large", std::string(tolvui::max_image_bytes() + 1, '<'), std::nullopt},
       }) {
    WindowHarness h(kWindowManifest, c.logo);
    std::optional<std::string> width;
    for (const auto& [text, rect] : h.drawn()) {
      if (text.starts_with("image ")) width = text.substr(6);
    }
    EXPECT_EQ(width, c.want) << c.name;
  }
}

// The middle of what was painted in a drawn text's box, in x: the first and last columns that
// differ from the window background.
float ink_centre(const tolvui::HeadlessDriver& driver, const tolvui::RectF& box) {
  const auto& px = driver.surface.pixels();
  const auto at = [&](uint32_t x, uint32_t y) { return &px.pixels[(size_t(y) * px.width + x) * 4]; };
  const uint8_t* bg = at(0, 0);
  int32_t first = -1, last = -1;
  // The lower bound is raised to zero before the cast, because converting a negative float to an
  // unsigned type is undefined. The upper bounds stop at the surface, as the pixel lookup does no
  // check of its own.
  for (uint32_t y = uint32_t(std::max(0.0f, box.y)); y < uint32_t(box.y + box.h) && y < px.height; ++y) {
    for (uint32_t x = uint32_t(std::max(0.0f, box.x)); x < uint32_t(box.x + box.w) && x < px.width; ++x) {
      if (std::memcmp(at(x, y), bg, 4) == 0) continue;
      if (first < 0 || int32_t(x) < first) first = int32_t(x);
      last = std::max(last, int32_t(x));
    }
  }
  return first < 0 ? -1.0f : (first + last) / 2.0f;
}

TEST(UninstallWindow, TheStatusLineIsCentredUnderItsHeading) {
  // Text that paints: a cell per character.
  WindowHarness h(kWindowManifest, std::nullopt,
                  std::make_unique<tolvui::TextSystem>(kavelune::ui::draw::make_fake_text_backend()));
  h.click("我已确认，继续卸载");
  h.click("开始卸载");
  for (const char* text : {"正在停止进程...", "正在撤销系统更改..."}) {
    h.send(UiStatus{text});
    const auto drawn = h.drawn();
    ASSERT_TRUE(drawn.contains(text) && drawn.contains("正在卸载，请稍候..."));
    const float heading = ink_centre(*h.driver, drawn.at("正在卸载，请稍候..."));
    const float status = ink_centre(*h.driver, drawn.at(text));
    ASSERT_GT(status, 0) << "nothing painted for " << text;
    EXPECT_NEAR(status, heading, 3) << text;
  }
}

// Every text each state of the window draws, against the pixels under its box's middle (the
// fixed text system paints no glyphs, so that is what the text lies on): 4.5:1, or 3:1 for the
// muted hints and disabled labels. With the overlay open only the card's texts count; the page
// behind its scrim is not there to be read.
TEST(UninstallWindow, EveryTextReachesItsContrast) {
  WindowHarness h;
  const WindowSignals& s = h.built.signals;
  const tolvui::Colour muted = h.built.palette.text_muted, disabled = tolvui::current_theme()->text_disabled;
  size_t checked = 0;
  const auto check = [&](std::string_view state) {
    h.driver->frame();
    h.driver->advance(1000);  // past the buttons' colour transitions
    h.driver->frame();
    tolvui::testing::RecordingCanvas canvas(h.window->text());
    tolvui::paint_tree(h.window->tree(), canvas, tolvui::PaintPass{*tolvui::current_theme()});
    size_t from = 0;
    if (s.overlay_open.get()) {
      for (size_t i = 0; i < canvas.ops.size(); ++i) {
        // Keeps the last match, so checking starts at the topmost scrim and covers the card
        // painted after it. The page is painted earlier, so a start still at 0 means that no scrim
        // was found.
        if (canvas.ops[i].colour == tolvui::rgba(0, 0, 0, 120)) from = i;
      }
      ASSERT_GT(from, 0u) << state << ": no scrim drawn";
    }
    const auto& px = h.driver->surface.pixels();
    for (size_t i = from; i < canvas.ops.size(); ++i) {
      const auto& op = canvas.ops[i];
      if (op.name != "draw_text" || op.text.empty() || op.rect.w <= 0 || op.rect.h <= 0) continue;
      // Clamped to the surface, so a text whose middle lies outside is measured against the
      // nearest edge pixel and the lookup stays in range.
      const auto x = uint32_t(std::clamp(op.rect.x + op.rect.w / 2, 0.0f, float(px.width - 1)));
      const auto y = uint32_t(std::clamp(op.rect.y + op.rect.h / 2, 0.0f, float(px.height - 1)));
      const tolvui::Colour page = kavelune::ui::draw::testing::pixel_over(px.at(x, y), tolvui::hex(0xFFFFFF));
      // Text colours can be translucent, so the ink is blended over the page first. The ratio then
      // describes what the eye sees and not the nominal colour.
      const tolvui::Colour ink = kavelune::ui::draw::testing::over(op.colour, page);
      const double need = op.colour == muted || op.colour == disabled ? 3.0 : 4.5;
      const double ratio = kavelune::ui::draw::testing::contrast(ink, page);
      const auto hex = [](tolvui::Colour c) {
        return fmt::format("#{:02X}{:02X}{:02X}", tolvui::red_of(c), tolvui::green_of(c), tolvui::blue_of(c));
      };
      EXPECT_GE(ratio, need) << fmt::format("{}: \"{}\" {} on {} is {:.2f}:1", state, op.text, hex(ink), hex(page), ratio);
      ++checked;
    }
  };
  check("confirmation");
  // States are set through the signals and not by clicks, which skips the card and the start
  // button. No worker is started, and the messages below stand in for its progress.
  s.delete_user_data.set(true);
  check("confirmation with user data");
  s.confirmed.set(true);
  check("confirmed");
  s.overlay_open.set(true);
  check("delete card");
  s.overlay_open.set(false);
  h.send(UiStatus{"正在停止进程..."});
  s.page.set(1);
  check("progress");
  h.send(UiFinished{"", true, true});
  check("finished, restart needed");
  h.send(UiFinished{"有 2 项未能删除", false, false});
  check("finished with leftovers");
  // Guards against a test that passes because nothing was drawn: with no recorded texts, none of
  // the comparisons above would run.
  EXPECT_GT(checked, 20u);
}

TEST(UninstallWindow, ColoursComeFromTheThemeSection) {
  // One value per path through theme_color: a normal colour, one with a doubled "#", and an
  // unreadable one that must give the palette's own default for that entry.
  WindowHarness h(std::string(FakeMachine::kMinimalManifest) +
                  "[theme]\nbg_primary = \"#102030\"\naccent = \"##0A0B0C\"\nerror = \"bad\"\n");
  EXPECT_EQ(h.built.palette.bg_primary, tolvui::hex(0x102030));
  EXPECT_EQ(h.built.palette.accent, tolvui::hex(0x0A0B0C));
  EXPECT_EQ(h.built.palette.error, tolvui::hex(0xD32F2F));
  EXPECT_EQ(h.built.options.background, tolvui::hex(0x102030));
  // The corner pixel is the window background: premultiplied B, G, R, A.
  const auto& px = h.driver->surface.pixels();
  // The background is opaque, so premultiplying leaves its channels unchanged and 0x102030 is
  // stored with blue 0x30 first.
  EXPECT_EQ(px.pixels[0], 0x30);
  EXPECT_EQ(px.pixels[1], 0x20);
  EXPECT_EQ(px.pixels[2], 0x10);
}

}  // namespace
}  // namespace kavelune::uninstall
