// The menu's actions: modes, schemes and the filter, restart, themes and appearance, the status
// tip, per-application rules, the diagnostics window and password-field English, the settings
// program, folders and screenshots, the language-bar icon, the toolbar's visibility and place,
// and the candidate context menu's copy and quick-format operations.
#include <gtest/gtest.h>

#include <fstream>

#include "kavelune/base/log_capture.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/config/app_compat.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/runtime_state.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/menu/menu_testing.h"
#include "kavelune/coordinator/resources/hot_reload.h"
#include "kavelune/coordinator/resources/themes.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/theme/resolved_theme.h"

namespace kavelune::coordinator::menu {
namespace {

using namespace std::chrono_literals;
using testing::config_for;
using testing::kToken;

// A value of the user config.toml as text ("" when missing).
std::string user_value(const std::filesystem::path& user_dir, std::initializer_list<std::string_view> path) {
  // Follows the keys down from the root table. A file that cannot be read, a missing key, or a key
  // below something that is not a table gives "". A value that is neither text, boolean nor
  // integer gives "?", so a test can tell it from a missing one.
  auto table = config::read_config_layer(user_dir / "config.toml");
  if (!table) return {};
  const toml::node* node = &*table;
  for (std::string_view key : path) {
    const toml::table* t = node->as_table();
    node = t ? t->get(key) : nullptr;
    if (!node) return {};
  }
  if (auto s = node->value<std::string>()) return *s;
  if (auto b = node->value<bool>()) return *b ? "true" : "false";
  if (auto i = node->value<int64_t>()) return std::to_string(*i);
  return "?";
}

// Looks for one whole message, byte for byte. Its place and the other messages around it do not
// matter, so tests stay independent of what else is pushed.
bool pushed_contains(const std::vector<bridge::Bytes>& pushed, const bridge::Bytes& want) {
  return std::find(pushed.begin(), pushed.end(), want) != pushed.end();
}

TEST(MenuActions, EnglishSchemeAndFilter) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  Coordinator& core = b->core();
  b->type("ggll");
  (void)b->pushed();
  // The pushes caused by typing were taken out just before, so the message matched below must come
  // from the switch to English.
  b->act(Action::SetEnglish);
  EXPECT_FALSE(core.input_snapshot().chinese_mode);
  // What commit_on_switch committed reaches the application.
  EXPECT_TRUE(pushed_contains(b->pushed(), bridge::encode_insert_text("ggll", std::nullopt, true, false, false, false)));

  // Positions 0 and 1 exist here. That English mode stays on shows the call stopped before the
  // section that turns Chinese back on.
  b->act(Action::SelectSchema, 2);  // one past the list
  EXPECT_FALSE(core.input_snapshot().chinese_mode);
  b->act(Action::SelectSchema, 1);
  // Selecting a scheme also leaves the English mode set earlier in this test.
  EXPECT_TRUE(core.input_snapshot().chinese_mode);
  EXPECT_EQ(core.engines().current_schema_id(), "pinyin_simp");
  EXPECT_EQ(user_value(b->user_dir(), {"schema", "active"}), "pinyin_simp");

  b->ui().clear();
  // Payload 1 and byte 1 are the same number, so this step alone would not notice a mix-up of the
  // two; the last step, where payload 0 must save "smart", does.
  b->act(Action::SetFilterMode, 1);
  EXPECT_EQ(core.input_snapshot().filter_mode, 1);
  EXPECT_EQ(user_value(b->user_dir(), {"input", "filter_mode"}), "general");
  EXPECT_EQ(core.config_snapshot()->config.input.filter_mode, "general");
  EXPECT_EQ(b->ui().events_of("status ").back(), "status 常用字");
  // Emptied so that a tip from the first choice cannot be taken for one from the repeated choice.
  b->ui().clear();
  b->act(Action::SetFilterMode, 1);  // already so: nothing
  EXPECT_TRUE(b->ui().events_of("status ").empty());
  // The first payload past the three choices, which must leave byte 1 in force.
  b->act(Action::SetFilterMode, 3);
  EXPECT_EQ(core.input_snapshot().filter_mode, 1);
  b->act(Action::SetFilterMode, 0);
  EXPECT_EQ(user_value(b->user_dir(), {"input", "filter_mode"}), "smart");
}

// Restarts once idle and once in the middle of a composition. Both must reach the restart
// callback, but just the second may push the clear message.
TEST(MenuActions, RestartClearsACompositionFirst) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  // Nothing is typed yet, so an unconditional clear message would show up here.
  b->act(Action::RestartService);
  EXPECT_EQ(b->restarts(), 1);
  EXPECT_FALSE(pushed_contains(b->pushed(), bridge::encode_bare(bridge::reply::kClearComposition)));
  // Two codes without a commit leave the composition open for the second restart.
  b->type("gg");
  (void)b->pushed();
  b->act(Action::RestartService);
  EXPECT_EQ(b->restarts(), 2);
  EXPECT_TRUE(pushed_contains(b->pushed(), bridge::encode_bare(bridge::reply::kClearComposition)));
  EXPECT_TRUE(b->core().input_snapshot().composition.empty());
  // The toolbar is taken down before the restart, whichever of the two cases ran.
  EXPECT_EQ(b->ui().events_of("toolbar").back(), "toolbar hide");
}

TEST(MenuActions, ThemeAndAppearance) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  const auto names = resources::list_theme_names(b->core());
  ASSERT_FALSE(names.empty());
  // The size of the list is the first position that does not exist; no announcement means the
  // choice was dropped.
  b->act(Action::SelectTheme, static_cast<uint8_t>(names.size()));
  EXPECT_TRUE(b->ui().events_of("status ").empty());
  // The light override is set before a theme is chosen, so the check on `dark` further down
  // depends on the override and not on the system's setting.
  b->act(Action::SetAppearance, 1);
  EXPECT_EQ(user_value(b->user_dir(), {"ui", "theme", "style"}), "light");
  EXPECT_EQ(b->ui().events_of("status ").back(), "status 亮色");
  // The last entry is used because it is valid for any list length and sits right beside the
  // rejected position.
  const size_t pick = names.size() - 1;
  b->act(Action::SelectTheme, static_cast<uint8_t>(pick));
  EXPECT_EQ(resources::selected_theme_name(b->core()), names[pick].first);
  EXPECT_EQ(user_value(b->user_dir(), {"ui", "theme", "name"}), names[pick].first);
  EXPECT_EQ(b->ui().events_of("status ").back(), "status 主题: " + names[pick].second);
  ASSERT_TRUE(b->ui().last_theme());
  EXPECT_FALSE(b->ui().last_theme()->dark);  // the light override holds whatever the system says
  b->act(Action::SetAppearance, 7);  // anything else follows the system
  EXPECT_EQ(user_value(b->user_dir(), {"ui", "theme", "style"}), "system");
}

TEST(MenuActions, AFailedSaveIsReported) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  std::filesystem::create_directories(b->user_dir());
  // Text that does not parse as TOML stands in the way of the save, as the setting has to be
  // merged into this file. One failed save must give exactly one toast.
  std::ofstream(b->user_dir() / "config.toml") << "this is [ not toml";
  b->act(Action::SetAppearance, 2);
  EXPECT_EQ(b->ui().events_of("toast ").size(), 1u);
  EXPECT_EQ(b->ui().events_of("status ").back(), "status 暗色");  // the change holds for this run
}

TEST(MenuActions, StatusTipChoices) {
  config::Config c = config_for("wubi86");
  // Upper case on purpose: a comparison that minded case would take this for "not always" and
  // write "always" again.
  c.ui.status.display_mode = "ALWAYS";
  MENU_OR_SKIP(b, c);
  b->act(Action::ToggleStatusAlways);
  EXPECT_EQ(user_value(b->user_dir(), {"ui", "status", "display_mode"}), "temp");
  EXPECT_EQ(b->core().config_snapshot()->config.ui.status.display_mode, "temp");
  EXPECT_EQ(b->ui().events_of("status hide").size(), 1u);

  // With the tip disabled, turning "always" on must still be saved but may not show anything. This
  // separates storing the choice from displaying it.
  b->core().update_config([](config::Config& cfg) { cfg.ui.status.enabled = false; });
  b->ui().clear();
  b->act(Action::ToggleStatusAlways);
  EXPECT_EQ(user_value(b->user_dir(), {"ui", "status", "display_mode"}), "always");
  EXPECT_TRUE(b->ui().events_of("status ").empty());

  const bool focus = b->core().config_snapshot()->config.ui.status.show_on_focus;
  b->act(Action::ToggleStatusShowOnFocus);
  EXPECT_EQ(b->core().config_snapshot()->config.ui.status.show_on_focus, !focus);

  b->act(Action::ToggleStatusFixed);
  EXPECT_EQ(b->core().config_snapshot()->config.ui.status.position_mode, "fixed");
  // The UI is asked for the tip's place once, on the change to "fixed".
  EXPECT_EQ(b->ui().events_of("report_status_position").size(), 1u);
  // A value other than 0 is put in first, otherwise the reset of the coordinate could not be seen.
  b->core().update_config([](config::Config& cfg) { cfg.ui.status.custom_x = 40; });
  b->act(Action::ResetStatusPosition);
  EXPECT_EQ(user_value(b->user_dir(), {"ui", "status", "position_mode"}), "follow_caret");
  EXPECT_EQ(b->core().config_snapshot()->config.ui.status.custom_x, 0);
}

TEST(MenuActions, PerApplicationRules) {
  config::Config c = config_for("wubi86");
  c.input.punct.follow_mode = true;
  MENU_OR_SKIP(b, c);
  const auto compat = b->user_dir() / "compat.toml";
  // Without a focused process there is no name to store a rule under, so not even an empty file
  // may appear.
  b->act(Action::SetInitialMode, 1);  // no focused process: nothing written
  EXPECT_FALSE(std::filesystem::exists(compat));

  std::filesystem::create_directories(b->user_dir());
  config::AppCompatRule existing;
  // The rule is stored in mixed case while the focus below reports lower case. Process names have
  // to match regardless, or a second rule for the same program would be added.
  existing.process = "NotePad.EXE";
  // A field the menu does not edit; it shows later that the rule was changed in place and not
  // written afresh.
  existing.comment = "kept";
  std::ofstream(compat) << *config::serialize_compat_rules(std::vector{existing});
  b->focus("notepad.exe");
  ASSERT_TRUE(b->core().input_snapshot().chinese_mode);
  // Payload 1 stores English and also switches the running mode. Because `follow_mode` is on, the
  // punctuation becomes English with it, though no punctuation rule was set.
  b->act(Action::SetInitialMode, 1);  // English, at once, punctuation following
  auto rules = config::read_compat_file(compat);
  ASSERT_TRUE(rules);
  ASSERT_EQ(rules->size(), 1u);  // the rule that differs in case was changed in place
  EXPECT_EQ(rules->front().initial_mode, config::InitialLanguage::english);
  EXPECT_EQ(rules->front().comment, "kept");
  EXPECT_FALSE(b->core().input_snapshot().chinese_mode);
  EXPECT_FALSE(b->core().input_snapshot().chinese_punct);

  // Payload 2 turns auto-pairing off for this program, which differs from having no value, where
  // the global setting decides.
  b->act(Action::SetAutoPairRule, 2);
  EXPECT_EQ(config::read_compat_file(compat)->front().auto_pair, false);
  b->act(Action::SetFirstShowMode, 2);
  EXPECT_EQ(config::read_compat_file(compat)->front().first_show_mode, config::FirstShowMode::instant);
  const auto model = b->feature().build_menu_model();
  // The entries are reached by their place: item 12 is the per-application submenu, 5 and 6 its
  // first-show and auto-pair groups. Adding or moving menu items means changing these numbers.
  const auto& per_app = model[12].submenu;
  EXPECT_TRUE(per_app[6].submenu[2].ticked);  // "禁用"
  EXPECT_TRUE(per_app[5].submenu[2].ticked);  // instant

  // Follow-global for both initial fields leaves the modes as they are.
  b->act(Action::SetInitialMode, 0);
  b->act(Action::SetInitialPunct, 0);
  EXPECT_FALSE(config::read_compat_file(compat)->front().initial_mode);
  EXPECT_FALSE(b->core().input_snapshot().chinese_mode);

  // A file that cannot be read is left alone, and the user is told.
  std::ofstream(compat) << "[[apps]\nbroken";
  // Cleared so that the count below covers this one failed attempt.
  b->ui().clear();
  // Payload 2 asks for Chinese. The mode must not move when the rule cannot be stored, so the
  // session does not show a choice the file lacks.
  b->act(Action::SetInitialMode, 2);
  EXPECT_EQ(b->ui().events_of("toast ").size(), 1u);
  EXPECT_FALSE(b->core().input_snapshot().chinese_mode);
  std::ifstream in(compat);
  // The raw bytes are compared, since a rewrite that lost the user's unreadable text would be the
  // costly outcome.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[[apps]\nbroken");
}

TEST(DiagHud, SwitchesSnapshotsAndPushes) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  MenuFeature& f = b->feature();
  f.refresh_diag_hud(true);
  EXPECT_TRUE(b->ui().events_of("diag").empty());  // off: nothing, forced or not
  b->act(Action::ToggleDiagHud);
  // Opening starts with the window on top and not frozen.
  EXPECT_TRUE(b->ui().diag() && b->ui().diag()->topmost && !b->ui().diag()->frozen);
  // Clients are told through a one-byte configuration item, 1 for on here and 0 for off at the
  // end.
  EXPECT_TRUE(pushed_contains(b->pushed(), bridge::encode_config_item("diag_snapshot", std::string(1, '\x01'))));
  b->act(Action::ToggleHudFrozen);
  b->ui().clear();
  b->focus("app.exe");  // frozen: focus changes draw nothing
  EXPECT_TRUE(b->ui().events_of("diag").empty());
  // Valid sections are 0 to 3. Number 4 flips nothing, yet the forced refresh still draws once,
  // even though the window is frozen.
  b->act(Action::ToggleHudSection, 4);  // no such section: still redrawn
  EXPECT_EQ(b->ui().events_of("diag").size(), 1u);
  b->act(Action::ToggleHudSection, 1);
  EXPECT_FALSE(b->ui().diag()->sections[1]);
  // The focus moved while the window was frozen. The forced redraw brings in the process name that
  // the focus change itself did not draw.
  EXPECT_EQ(b->ui().diag()->process_name, "app.exe");
  b->act(Action::CopyHudText);
  EXPECT_EQ(b->ui().events().back(), "diag copy");
  b->act(Action::ToggleDiagHud);  // on again later unfreezes
  EXPECT_EQ(b->ui().events().back(), "diag hide");
  // A client that registers is told the switches.
  constexpr uint64_t kLate = (uint64_t{4321} << 32) | 7;
  auto late = b->push().register_client(kLate, std::make_shared<platform::MessagePipe>());
  // Announces the late client as the push side would. The state told to it is the present one,
  // off, and not the history of switches.
  b->core().on_push_client_registered(kLate);
  std::vector<bridge::Bytes> told;
  while (auto m = late.receiver.try_recv()) told.push_back(std::move(*m));
  EXPECT_TRUE(pushed_contains(told, bridge::encode_config_item("diag_snapshot", std::string(1, '\x00'))));
}

// The first key passes through because the field suppresses input. After the switch is turned off
// the second key must be handled, with no new focus event in between: the toggle has to change the
// state of the field that already has the focus.
TEST(DiagHud, PasswordFieldEnglishOffLetsTheNextKeyType) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  using bridge::testing::Payload;
  // The focus message marks a password field, which is what makes the first key below pass
  // through.
  b->send(bridge::command::kFocusGained,
          Payload().i32(0).i32(0).i32(20).i32(0).i32(0).u64(kToken).u64(uint64_t{1} << 31).u8(0).u8(0).u8(1).u8(0));
  EXPECT_EQ(b->type("g"), bridge::encode_key_action(bridge::PassThrough{}));
  b->act(Action::TogglePasswordSuppress);
  EXPECT_TRUE(pushed_contains(b->pushed(), bridge::encode_config_item("password_suppress", std::string(1, '\x00'))));
  EXPECT_NE(b->type("g"), bridge::encode_key_action(bridge::PassThrough{}));
}

TEST(SettingsAndFolders, StartedByTheServiceWithTheirPages) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  // No settings program beside the service: each click says why nothing opens, and the about
  // item still shows the name and version.
  const Toast missing{"打不开设置：设置程序不在输入法的安装里，重新安装输入法可以补上", 2500, ToastKind::error,
                      ToastPosition::bottom_center};
  // Both items need the settings program, and each gives the same toast when it is missing.
  for (Action a : {Action::OpenSettings, Action::OpenDictManager}) {
    b->ui().clear();
    b->act(a);
    EXPECT_EQ(b->ui().toasts(), std::vector<Toast>{missing}) << static_cast<int>(a);
  }
  b->ui().clear();
  b->act(Action::About);
  ASSERT_EQ(b->ui().toasts().size(), 1u);
  EXPECT_EQ(b->ui().toasts()[0].text, "Kavelune Input v0.110.3");
  EXPECT_EQ(b->ui().toasts()[0].kind, ToastKind::info);
  EXPECT_TRUE(b->started().empty());
  std::filesystem::create_directories(b->app_dir());
  // One byte is enough, as the fixture records the start and does not run the file. From here on
  // the same items start the program.
  std::ofstream(b->app_dir() / "kavelune_setting.exe") << "x";
  b->ui().clear();
  b->act(Action::OpenSettings);
  b->act(Action::About);
  b->act(Action::OpenDictManager);
  const auto runs = b->started();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].first, b->app_dir() / "kavelune_setting.exe");
  EXPECT_TRUE(runs[0].second.empty());
  EXPECT_EQ(runs[1].second, (std::vector<std::string>{"--page", "about"}));
  // The dictionary page is opened for the scheme in use, so the active scheme's id appears among
  // the arguments.
  EXPECT_EQ(runs[2].second, (std::vector<std::string>{"--page", "dict", "--schema=wubi86"}));
  EXPECT_TRUE(b->pushed().empty());  // never handed to the focused application
  EXPECT_TRUE(b->ui().toasts().empty());

  // The fixture was given no logs folder, so the item has nothing to open and stays silent.
  b->act(Action::OpenLogDir);  // no logs folder given
  EXPECT_TRUE(b->ui().events_of("open ").empty());
  b->act(Action::OpenUserDataDir);
  EXPECT_EQ(b->ui().events().back(), "open " + path_to_utf8(b->user_dir()));
  b->act(Action::OpenAppDir);
  EXPECT_EQ(b->ui().events().back(), "open " + path_to_utf8(b->app_dir()));
  b->act(Action::ScreenshotAllToFile);
  // Screenshots go to a folder of their own below the user data folder.
  EXPECT_EQ(b->ui().events().back(), "screenshot " + path_to_utf8(b->user_dir() / "screenshots"));
  b->act(Action::ScreenshotStatusTip);
  EXPECT_EQ(b->ui().events_of("capture status ").size(), 1u);
  b->act(Action::ScreenshotCandidateToClipboard);
  b->act(Action::CopyTooltipText);
  EXPECT_EQ(b->ui().events_of("capture candidate").size(), 1u);
  EXPECT_EQ(b->ui().events_of("tooltip copy").size(), 1u);

  MenuOptions o;
  // The folder is given but does not exist yet; opening it has to create it.
  o.logs_dir = b->user_dir() / "logs-not-yet";
  MENU_OR_SKIP(c, config_for("wubi86"), {}, o);
  c->act(Action::OpenLogDir);
  EXPECT_TRUE(std::filesystem::is_directory(b->user_dir() / "logs-not-yet"));

  MenuOptions refusing;
  // The program file exists but starting it fails. The reason returned here must end up in the
  // toast, after the fixed opening words.
  refusing.start_program = [](const std::filesystem::path&, const std::vector<std::string>&) -> Result<void> {
    return fail("拒绝访问");
  };
  MENU_OR_SKIP(d, config_for("wubi86"), {}, refusing);
  std::filesystem::create_directories(d->app_dir());
  std::ofstream(d->app_dir() / "kavelune_setting.exe") << "x";
  // Falls back to the error and not to the name and version, which are shown when the program is
  // missing altogether.
  d->act(Action::About);
  ASSERT_EQ(d->ui().toasts().size(), 1u);
  EXPECT_EQ(d->ui().toasts()[0].text, "打开设置失败：拒绝访问");
}

// Records each call and reports that something was written, whatever the cache flag says. The
// number of entries in `renders` is therefore the number of publishes, and each one leads to a
// push when a client has the focus.
struct FakeIcon : IconRenderer {
  std::vector<IconSettings> renders;
  std::optional<bridge::StatusUpdateData> last_status;
  bool render(const bridge::StatusUpdateData& status, const IconSettings& s, bool) override {
    renders.push_back(s);
    last_status = status;
    return true;
  }
};

TEST(LangbarIcon, BadgesPersistAndPublishToTheFocusedClient) {
  {
    // With no renderer the feature has no icon state. Badge choices are still saved, while the
    // demo has nothing to animate and must not push.
    MENU_OR_SKIP(b, config_for("wubi86"));  // no icon memory
    b->act(Action::ToggleColoredMark);
    EXPECT_EQ(user_value(b->user_dir(), {"ui", "langbar", "colored"}), "true");
    (void)b->pushed();
    b->act(Action::ToggleIconDemo);
    EXPECT_TRUE(b->pushed().empty());
    b->act(Action::SetBadgeStyle, 9);
    // Follows a number outside the list, which is saved as "none". Style 3 must then replace it
    // with its own name.
    b->act(Action::SetBadgeStyle, 3);
    EXPECT_EQ(user_value(b->user_dir(), {"ui", "langbar", "punct_badge"}), "circle_square");
  }
  auto icon = std::make_shared<FakeIcon>();
  MenuOptions o;
  o.icon_renderer = icon;
  MENU_OR_SKIP(b, config_for("wubi86"), {}, o);
  b->act(Action::SetBadgeStyle, 5);
  ASSERT_FALSE(icon->renders.empty());
  // The number went out as a name, through the file and the reload, and came back as 5, so this
  // covers the whole round trip.
  EXPECT_EQ(icon->renders.back().badge_style, 5);
  EXPECT_TRUE(pushed_contains(b->pushed(), bridge::encode_bare(bridge::reply::kIconUpdated)));
  b->act(Action::ToggleColoredMark);
  // Coloured badges are the default, so the first toggle turns them off.
  EXPECT_FALSE(icon->renders.back().colored);
  const size_t renders = icon->renders.size();
  (void)b->core().handle_menu_command("toggle_width");  // a mode change draws the icon again
  EXPECT_GT(icon->renders.size(), renders);
  ASSERT_TRUE(icon->last_status);
  EXPECT_EQ(icon->last_status->full_width, b->core().input_snapshot().full_width);
  EXPECT_TRUE(b->core().input_snapshot().full_width);
  b->act(Action::ToggleSizeTierMark);
  EXPECT_TRUE(icon->renders.back().size_marks);
  // The mark has to be in the runtime state on disk, where the next start reads it from.
  EXPECT_EQ(config::RuntimeState::load(b->local_dir()).langbar_icon_size_marks, true);
  b->push().set_active_token(0);  // no focused connection: drawn, nobody told
  (void)b->pushed();
  b->act(Action::ToggleIconDemo);
  EXPECT_TRUE(icon->renders.back().demo);
  EXPECT_TRUE(b->pushed().empty());
  b->act(Action::ToggleIconDemo);
  EXPECT_FALSE(icon->renders.back().demo);
}

TEST(LangbarIcon, StyleOfTheSnapshotIsAppliedOnceAndBadColoursFallBack) {
  config::Config c = config_for("wubi86");
  auto& langbar = c.ui.langbar;
  langbar.punct_badge = "ring_dot";
  langbar.punct_badge_scale = 1.5f;
  langbar.full_width_mark = true;
  langbar.full_width_mark_scale = 0.5f;
  langbar.badge_alpha = 1;
  // Three colours for three cases: blanks and alpha digits around a good value, a word that does
  // not parse, and a plain value in lower case.
  langbar.punct_color_cn = "  #11223344 ";  // the alpha digits are left out
  langbar.punct_color_en = "red";
  langbar.full_width_color = "#abcdef";
  auto icon = std::make_shared<FakeIcon>();
  MenuOptions o;
  o.icon_renderer = icon;
  MENU_OR_SKIP(b, c, {}, o);
  kavelune::testing::LogCapture log("warn");
  // The constructor took over the badge, scales and alpha but left the colours at their defaults.
  // The parsed colours are what makes this first call report a change.
  ASSERT_TRUE(b->feature().apply_langbar_icon_config());
  ASSERT_EQ(icon->renders.size(), 1u);
  const IconSettings& s = icon->renders.back();
  // "ring_dot" is the fifth name in the list, so its number is 4.
  EXPECT_EQ(s.badge_style, 4);
  EXPECT_EQ(s.badge_scale, 1.5f);
  EXPECT_TRUE(s.full_width_mark);
  EXPECT_EQ(s.full_width_mark_scale, 0.5f);
  EXPECT_EQ(s.badge_alpha, 1.0f);
  EXPECT_TRUE(s.colored);
  EXPECT_EQ(s.punct_chinese, (IconRgb{0x11, 0x22, 0x33}));
  EXPECT_EQ(s.punct_english, kPunctColorEnglish);
  EXPECT_EQ(s.full_width, (IconRgb{0xAB, 0xCD, 0xEF}));
  EXPECT_TRUE(log.has("语言栏图标配色无法解析，沿用默认 value=red item=punct_color_en"));
  EXPECT_TRUE(pushed_contains(b->pushed(), bridge::encode_bare(bridge::reply::kIconUpdated)));

  // The same configuration gives an equal style, so the call reports no change and the count of
  // renders stays at one.
  EXPECT_FALSE(b->feature().apply_langbar_icon_config()) << "nothing changed";
  EXPECT_EQ(icon->renders.size(), 1u);

  // A reload reads the files again: the user layer's monochrome badges, the rest defaults.
  std::filesystem::create_directories(b->user_dir());
  std::ofstream(b->user_dir() / "config.toml") << "[ui.langbar]\ncolored = false\npunct_color_cn = \"red\"\n";
  kavelune::testing::LogCapture quiet("warn");
  (void)resources::reload_user_config(b->core());
  // Goes through the free function. If the reload has already applied the style, this call changes
  // nothing, so the checks hold either way.
  apply_langbar_icon_config(b->core());
  EXPECT_FALSE(icon->renders.back().colored);
  // The file does not set `punct_badge`, so the reload returns it to the default in place of the
  // "ring_dot" this test began with.
  EXPECT_EQ(icon->renders.back().badge_style, 0);
  EXPECT_FALSE(quiet.has("语言栏图标配色无法解析")) << "monochrome badges parse no colour";
}

TEST(Toolbar, VisibilityFollowsFocusAndFullscreen) {
  config::Config c = config_for("wubi86");
  c.ui.toolbar.hide_in_fullscreen = false;
  MENU_OR_SKIP(b, c);
  Coordinator& core = b->core();
  b->focus("app.exe");
  // The input method is active and the toolbar wanted, but no edit field is present; that alone
  // must keep it hidden.
  CoreAccess::with_input(core, [](InputState& s) {
    s.ime_active = true;
    s.has_edit_ctx = false;
    s.toolbar_visible = true;
  });
  b->ui().clear();
  CoreAccess::notify_toolbar(core);
  EXPECT_EQ(b->ui().events().back(), "toolbar hide");
  CoreAccess::with_input(core, [](InputState& s) { s.has_edit_ctx = true; });
  // Stays set for the rest of the test. The last step turns the option on and must hide the
  // toolbar through this same flag.
  CoreAccess::host(core).fullscreen.store(true);  // ignored while hide_in_fullscreen is off
  CoreAccess::notify_toolbar(core);
  EXPECT_EQ(b->ui().events_of("toolbar ").back(), "toolbar show");
  // A scheme without a label of its own is shown as "中"; the expectation follows whichever case
  // the installed scheme is.
  EXPECT_EQ(b->ui().toolbar()->icon_label, core.engines().schema_icon_label("wubi86").empty()
                                               ? "中"
                                               : core.engines().schema_icon_label("wubi86"));
  // English mode with Caps Lock on is shown as a capital "A".
  CoreAccess::with_input(core, [](InputState& s) {
    s.chinese_mode = false;
    s.caps_lock = true;
  });
  CoreAccess::notify_toolbar(core);
  EXPECT_EQ(b->ui().toolbar()->icon_label, "A");
  core.update_config([](config::Config& cfg) { cfg.ui.toolbar.hide_in_fullscreen = true; });
  CoreAccess::notify_toolbar(core);
  EXPECT_EQ(b->ui().events().back(), "toolbar hide");
}

TEST(Toolbar, FollowsTheFocusedMonitorAndRemembersDrags) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  MenuFeature& f = b->feature();
  // Two calls on one monitor may place the toolbar once. Repeating the placement would pull it
  // away from where the user is working.
  f.place_toolbar();
  f.place_toolbar();  // same monitor: nothing more
  EXPECT_EQ(b->ui().events_of("toolbar_"), std::vector<std::string>{"toolbar_corner 1920,1040"});
  // The desktop has the focus: the monitor under the cursor.
  b->desktop().foreground = b->desktop().desktop;
  f.place_toolbar();
  // The second monitor is identified by the corner of its work area, 3840,1040, the same text that
  // later serves as its key in the stored positions.
  EXPECT_EQ(b->ui().events_of("toolbar_").back(), "toolbar_corner 3840,1040");
  // The point lies on the second monitor, so it is remembered for that one.
  f.toolbar_moved(2500, 900);
  // Goes to the first monitor and back, because a placement is skipped while the monitor stays the
  // same.
  b->desktop().foreground = 100;
  f.place_toolbar();
  b->desktop().foreground = b->desktop().desktop;
  f.place_toolbar();
  EXPECT_EQ(b->ui().events_of("toolbar_").back(), "toolbar_pos 2500,900");
  // The focus is still on the second monitor but the point is on the first. It must be stored
  // under the first, so the point decides and not the focus.
  f.toolbar_moved(300, 200);
  const auto state = config::RuntimeState::load(b->local_dir());
  EXPECT_EQ(state.toolbar_positions.at("3840,1040"), (config::ScreenPosition{2500, 900}));
  EXPECT_EQ(state.toolbar_positions.at("1920,1040"), (config::ScreenPosition{300, 200}));
  // A point whose monitor cannot be read is not remembered.
  b->desktop().work_area.reset();
  // Two positions are stored by now; the count must stay at two.
  f.toolbar_moved(10, 10);
  EXPECT_EQ(config::RuntimeState::load(b->local_dir()).toolbar_positions.size(), 2u);
}

TEST(ContextMenu, CopyKeepsTheTextOfTheOpeningAndQuickFormatsMove) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  MenuFeature& f = b->feature();
  b->type("gg");
  auto menu = f.candidate_context_menu(1);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->items.size(), 7u);
  EXPECT_EQ(menu->items[3].label, "隐藏候选");
  EXPECT_FALSE(menu->items[4].enabled);  // nothing pinned yet
  // An index past the candidates gives no menu at all, not one with disabled items.
  EXPECT_FALSE(f.candidate_context_menu(50));
  f.set_context_target(menu->index, menu->text);
  // Escape ends the composition before the item is picked. The copied text can then come only from
  // what was stored when the menu opened.
  b->key(0x1B);
  b->pick(Action::CopyText);
  EXPECT_EQ(b->ui().events_of("clipboard ").back(), "clipboard " + menu->text);

  // A quick-input row: its kind's order is stored and loaded.
  CoreAccess::with_input(b->core(), [](InputState& s) {
    s.composition = "d";
    Candidate a, c;
    a.text = "2026-12-17";
    a.cand_id = "quick:date:iso";
    c.text = "2026年12月17日";
    c.cand_id = "quick:date:cn";
    s.candidates = {a, c};
  });
  auto quick = f.candidate_context_menu(1);
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->items[0].label, "置顶（同类型内）");
  EXPECT_TRUE(quick->items[0].enabled);
  // Row 1 is the "cn" form, which operation 0 moves to the top of its kind. In "quick:date:cn" the
  // middle part is the kind the order is kept under, and the last part the id inside it.
  f.set_context_target(1, quick->text);
  b->pick(Action::CandidateMenuOp, 0);
  const auto adjust = f.quick_adjustments();
  ASSERT_EQ(adjust.count("date"), 1u);
  EXPECT_EQ(adjust.at("date").moved.front().id, "cn");
}

// One rule for a phrase whose text is an array phrase ("$SS"/"$AA"): the member itself is left
// alone by the menu and by the operation, while one marked as an expansion (it stands for its
// own code) is reordered and disabled like any phrase, in the menu as in the operation.
TEST(ContextMenu, ArrayPhrasesAreLeftAloneUnlessTheyAreExpansions) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  MenuFeature& f = b->feature();
  b->type("gg");
  const auto with_candidates = [&] {
    CoreAccess::with_input(b->core(), [](InputState& s) {
      Candidate plain, member, expansion;
      plain.text = "王";
      member.text = "甲";
      member.phrase = true;
      member.command = "$SS('g', '甲', '乙')";
      // Copied from the member, command included. Only the text, the code it stands for and the
      // mark differ, so any difference in behaviour comes from being an expansion.
      expansion = member;
      expansion.text = "乙";
      expansion.command_input = "ggxx";
      set_mark(expansion, Mark::expansion);
      s.candidates = {plain, member, expansion};
    });
  };
  struct Case {
    size_t row;
    bool acted;
    std::string_view delete_label;
  };
  for (const Case& c : {Case{1, false, "删除词条"}, Case{2, true, "禁用短语"}}) {
    // Put back for each case, since an operation may reload the list and replace the hand-made
    // candidates.
    with_candidates();
    auto menu = f.candidate_context_menu(c.row);
    ASSERT_TRUE(menu) << c.row;
    EXPECT_EQ(menu->items[0].enabled, c.acted) << c.row;  // 置顶
    EXPECT_EQ(menu->items[3].label, c.delete_label) << c.row;
    EXPECT_EQ(menu->items[3].enabled, c.acted) << c.row;
    f.set_context_target(menu->index, menu->text);
    // The operation is sent for the disabled entry too: the refusal must sit in the operation and
    // not just in the look of the menu.
    b->pick(Action::CandidateMenuOp, 0);
    auto shadow = b->store().get_shadow(b->core().engines().storage_schema_id("wubi86"), "gg");
    // Pinning leaves a record under the code "gg". No record, an empty one, or one without this
    // text all count as not pinned.
    const bool pinned = shadow && *shadow && (*shadow)->has_pin(menu->text, std::nullopt);
    EXPECT_EQ(pinned, c.acted) << c.row;
  }
}

TEST(MenuClose, AGuardPeriodAfterOpening) {
  MENU_OR_SKIP(b, config_for("wubi86"));
  b->core().show_menu_at(10, 20);
  ASSERT_TRUE(b->ui().menu());
  EXPECT_EQ(b->ui().menu()->items.size(), 19u);
  // A focus change 100 ms after opening leaves the menu open. The second one comes 300 ms after
  // opening and closes it, with a single close call.
  b->advance(100ms);
  b->focus("a.exe");
  EXPECT_TRUE(b->core().input_snapshot().menu_open);
  b->advance(200ms);
  b->focus("b.exe");
  EXPECT_FALSE(b->core().input_snapshot().menu_open);
  EXPECT_EQ(b->ui().events_of("close_menu").size(), 1u);
}

// The field's focus flickers as the menu window appears: a loss of focus inside the guard
// period leaves the menu shown, so the menu keys must still reach it.
TEST(MenuClose, KeysReachAMenuThatOutlivedAFocusLossInItsGuard) {
  using bridge::testing::Payload;
  // Runs for several reasons a focus loss can carry, each with a fresh core, since none of them
  // may cut the menu off from its keys.
  for (const uint8_t reason : {uint8_t{0}, uint8_t{1}, uint8_t{3}}) {
    SCOPED_TRACE(int(reason));
    MENU_OR_SKIP(b, config_for("wubi86"));
    b->focus("a.exe");
    b->core().show_menu_at(10, 20);
    b->advance(50ms);
    b->send(bridge::command::kFocusLost, Payload().u64(kToken).u8(reason));
    EXPECT_TRUE(b->ui().events_of("close_menu").empty());
    // Checked together with the missing close call: the window and `menu_open` have to agree, or
    // Escape would go to the composition while the menu stays on screen.
    EXPECT_TRUE(b->core().input_snapshot().menu_open) << "the menu is still shown";
    b->key(0x1B);
    EXPECT_EQ(b->ui().events_of("menu_key").size(), 1u) << "Escape goes to the menu";
    // The menu's dismissal, as the UI reports it.
    CoreAccess::with_input(b->core(), [&](InputState& s) { CoreAccess::close_menu_if_open(b->core(), s); });
    EXPECT_FALSE(b->core().input_snapshot().menu_open);
  }
  // The deactivation of the input method likewise.
  MENU_OR_SKIP(b, config_for("wubi86"));
  b->focus("a.exe");
  b->core().show_menu_at(10, 20);
  // Comes with no time passed since opening, so it too falls inside the guard period.
  b->send(bridge::command::kImeDeactivated, Payload().u64(kToken));
  b->key(0x1B);
  EXPECT_EQ(b->ui().events_of("menu_key").size(), 1u);
}

}  // namespace
}  // namespace kavelune::coordinator::menu

namespace kavelune::coordinator::menu {
namespace {

TEST(CandidateKeys, CtrlDigitPinsAndCtrlShiftDigitDeletes) {
  MENU_OR_SKIP(b, config_for("wubi86"), {}, {}, /*with_modes=*/true);
  b->type("gg");
  const auto before = b->core().input_snapshot().candidates;
  // Row 3 is deleted and row 2 pinned, so a shorter list could not carry the test.
  ASSERT_GE(before.size(), 3u);
  const std::string storage = b->core().engines().storage_schema_id("wubi86");
  // Modifier bit 2 is Ctrl and 1 is Shift. Row 3 goes first because removing it leaves row 2 where
  // it was, so the texts noted in `before` stay valid.
  EXPECT_EQ(b->key('3', 2 | 1), bridge::encode_key_action(bridge::Consumed{}));  // delete row 3
  auto record = b->store().get_shadow(storage, "gg");
  ASSERT_TRUE(record && *record);
  EXPECT_EQ((*record)->deleted, std::vector<std::string>{before[2].text});
  EXPECT_EQ(b->key('2', 2), bridge::encode_key_action(bridge::Consumed{}));  // row 2 to the top
  record = b->store().get_shadow(storage, "gg");
  EXPECT_EQ((*record)->pinned.front().word, before[1].text);
  // The record alone is not enough: the open list has to show the new order without another key.
  EXPECT_EQ(b->core().input_snapshot().candidates.front().text, before[1].text);
}

}  // namespace
}  // namespace kavelune::coordinator::menu
