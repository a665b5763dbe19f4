/*
 * Exercises the way from theme files to a resolved theme, the checks on a text alone, the metadata
 * readers and the themes in the data folder. The file-based tests write small themes with a
 * fixture and compare single fields of the result, error texts and captured log lines. The last
 * test instead reads real themes from a folder named by an environment variable, and it fails when
 * that variable is not set.
 */
#include "kavelune/theme/theme_load.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "kavelune/base/log_capture.h"
#include "kavelune/base/utf8.h"
#include "kavelune/theme/theme_testing.h"

namespace kavelune::theme {
namespace {

using testing::ThemeRootsFixture;

TEST(LoadResolvedTheme, BehaviourDefaultsFoldersPaletteAndDark) {
  ThemeRootsFixture fx;
  const auto base = fx.write("base", "colors.bg = { light = '#ffffff', dark = '#000000' }\n");
  // Only `font_size` is set, so the other behaviour values checked below are defaults. `bg` comes
  // from the base alone.
  const auto own = fx.write("own", "base = 'base'\nbehavior.font_size = 20\n");
  const auto light = load_resolved_theme(fx.roots(), "own", false);
  const auto dark = load_resolved_theme(fx.roots(), "own", true);
  // Picks the message of the load that failed: if `light` succeeded, the failure must be in
  // `dark`.
  ASSERT_TRUE(light && dark) << (light ? dark.error().message : light.error().message);
  EXPECT_EQ(light->font_size, 20);
  EXPECT_EQ(light->pager_align, "center");
  EXPECT_EQ(light->vertical_max_width, 600);
  EXPECT_TRUE(light->show_page_number);
  EXPECT_FALSE(light->always_show_pager || light->hide_pager);
  // The requested theme comes first and its base after it.
  EXPECT_EQ(light->theme_dirs, (std::vector<std::string>{path_to_utf8(own), path_to_utf8(base)}));
  EXPECT_EQ(light->palette.at("bg"), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(dark->palette.at("bg"), (Rgba{0, 0, 0, 255}));
  EXPECT_FALSE(light->dark);
  EXPECT_TRUE(dark->dark);
  // No views table: no role is applied anywhere.
  EXPECT_EQ(light->views, ResolvedViews{});
}

TEST(LoadResolvedTheme, ResourcesResolveAgainstTheRequestedThemeAndStayInside) {
  ThemeRootsFixture fx;
  fx.write("base", "[resources]\nlogo = 'img/logo.png'\ninline = 'data:image/png;base64,AAAA'\n"
                   "pair = { light = 'l.png' }\nnone = {}\n");
  // Each entry is refused for another reason: climbing out of the folder, a leading slash, a
  // drive, a share, and a device name that keeps its meaning with an extension. `escape` points at
  // a file that does exist.
  const auto own = fx.write("own", "base = 'base'\n[resources]\nescape = '../base/theme.toml'\n"
                                   "abs = '/etc/passwd'\ndrive = 'C:\\\\Windows\\\\win.ini'\nshare = '\\\\\\\\srv\\\\x'\n"
                                   "device = 'img/con.png'\n");
  kavelune::testing::LogCapture log;
  const auto t = load_resolved_theme(fx.roots(), "own", true);
  ASSERT_TRUE(t) << t.error().message;
  // Inherited from the base, yet joined to the folder of the requested theme.
  EXPECT_EQ(t->resources.at("logo"), path_to_utf8(own / "img" / "logo.png"));
  EXPECT_EQ(t->resources.at("inline"), "data:image/png;base64,AAAA");
  // The dark palette was asked for, but the pair has only a light side and falls back to it.
  EXPECT_EQ(t->resources.at("pair"), path_to_utf8(own / "l.png"));
  // What remains is `logo`, `inline` and `pair`; the empty pair `none` is dropped along with the
  // five refused entries.
  EXPECT_EQ(t->resources.size(), 3u);
  for (std::string_view name : {"escape", "abs", "drive", "share", "device"}) {
    EXPECT_TRUE(log.has("主题资源路径越界，已忽略: " + std::string(name) + " = ")) << name;
  }
}

TEST(LoadResolvedTheme, FailuresOfReadingAndOfTheTypedDocument) {
  ThemeRootsFixture fx;
  // A number does not inherit, so it ends the chain quietly, stays in the table and fails only in
  // the typed reading.
  fx.write("typed", "base = 3\n");
  fx.write("bad_view", "[item]\nfont_size = 'big'\n");
  fx.write("inherits_bad_base", "base = 'numeric_base'\n");
  fx.write("numeric_base", "base = 5\n");
  EXPECT_EQ(load_resolved_theme(fx.roots(), "typed", false).error().message,
            "type theme typed: invalid type: integer `3`, expected a string at `base`");
  // The file says `[item]`, but the path starts at `views`, where normalisation moved the slot.
  const auto view = load_resolved_theme(fx.roots(), "bad_view", false);
  EXPECT_EQ(view.error().message,
            "type theme bad_view: invalid type: string \"big\", expected i32 at `views.item.font_size`");
  EXPECT_EQ(view.error().key_path, (std::vector<std::string>{"views", "item", "font_size"}));
  // A non-string base in a base theme's file is overridden by the requested theme's own base.
  EXPECT_TRUE(load_resolved_theme(fx.roots(), "inherits_bad_base", false));
  EXPECT_TRUE(load_resolved_theme(fx.roots(), "absent", false).error().message.starts_with("theme 'absent' not found in ["));
}

TEST(ThemeServices, TextChecksAndMetadata) {
  // An empty text is a valid theme, because no key is required.
  EXPECT_TRUE(parse_theme_text(""));
  // The base exists nowhere and is not looked up. The plain colour string is accepted because
  // normalisation makes it a fill.
  EXPECT_TRUE(parse_theme_text("base = 'nowhere'\nitem.background = '#fff'\n"));
  const auto syntax = parse_theme_text("a = ");
  ASSERT_FALSE(syntax);
  EXPECT_TRUE(syntax.error().message.starts_with("TOML 解析失败: ")) << syntax.error().message;
  const auto shape = parse_theme_text("[item]\nenabled = 'yes'\n");
  EXPECT_EQ(shape.error().message,
            "主题结构非法: invalid type: string \"yes\", expected a boolean at `views.item.enabled`");

  EXPECT_EQ(parse_theme_meta("[meta]\nname = '墨'\norder = 3\n"), (Meta{"墨", "", "", 3}));
  // The array form fills the fields in their order, name first, and those it does not reach keep
  // their defaults.
  EXPECT_EQ(parse_theme_meta("meta = ['a', 'b']"), (Meta{"a", "b", "", 0}));
  // A `meta` table with only an unknown key gives default metadata, which is not the same as none.
  EXPECT_EQ(parse_theme_meta("meta.x = 1"), Meta{});
  // One text for each way to get none: a syntax error after a good `meta`, no `meta` at all, a
  // `meta` of the wrong type and a field of the wrong type.
  for (std::string_view text : {"meta.name = 'a'\nb = ", "x = 1", "meta = 3", "meta.order = 'first'"}) {
    EXPECT_EQ(parse_theme_meta(text), std::nullopt) << text;
  }

  ThemeRootsFixture fx(2);
  fx.write("t", "base = 'b'\nmeta.name = 'user copy'\n");
  fx.write("t", "meta.name = 'installed'\n", 1);
  fx.write("b", "meta.name = 'base'\n", 1);
  fx.write("bare", "base = 'b'\n", 1);
  // Both roots hold "t"; the file in the first one is read.
  EXPECT_EQ(read_theme_meta(fx.roots(), "t")->name, "user copy");
  // Its base has a `meta`, but this reader does not follow the chain.
  EXPECT_EQ(read_theme_meta(fx.roots(), "bare"), std::nullopt);
  EXPECT_EQ(read_theme_meta(fx.roots(), "missing"), std::nullopt);

  fx.write("saved", "base = 'gone'\n");
  EXPECT_TRUE(load_theme(fx.roots(), "saved").error().message.starts_with("theme 'gone' not found in ["));
  // The chain crosses roots: "t" comes from the first and its base "b" from the second, and the
  // theme's own name wins in the merge.
  EXPECT_EQ(load_theme(fx.roots(), "t")->meta.name, "user copy");
}

// The themes in data/themes: each resolves in both palettes without a single warning, and the
// default one gives every colour role a value in both.
TEST(ShippedThemes, ResolveCleanlyInBothPalettes) {
  const char* source = std::getenv("KV_TEST_DATA");
  // Stops the test before a path is built from a null pointer.
  ASSERT_NE(source, nullptr);
  const std::vector<std::filesystem::path> roots{std::filesystem::path(source) / "data" / "themes"};
  std::vector<std::string> names;
  // Every entry of the folder is taken as a theme, so a stray file there fails the load below.
  for (const auto& entry : std::filesystem::directory_iterator(roots[0])) {
    names.push_back(path_to_utf8(entry.path().filename()));
  }
  // Keeps the loop below from passing on an empty or nearly empty folder.
  ASSERT_GE(names.size(), 3u);
  for (const std::string& name : names) {
    for (const bool dark : {false, true}) {
      // A new capture for each round, so that a warning is charged to the right theme and palette.
      kavelune::testing::LogCapture log("warn");
      const auto theme = load_resolved_theme(roots, name, dark);
      ASSERT_TRUE(theme) << name << ": " << theme.error().message;
      const auto lines = log.lines();
      // `lines.front()` is evaluated only when the check fails, and then the list is not empty.
      EXPECT_TRUE(lines.empty()) << name << (dark ? " dark: " : " light: ") << lines.front();
      EXPECT_TRUE(read_theme_meta(roots, name)) << name;
      // Every theme in the folder has to provide these three, from its own file or its base chain.
      EXPECT_TRUE(theme->views.item.selected && theme->views.menu && theme->views.toolbar_background_color) << name;
    }
  }
  for (const bool dark : {false, true}) {
    const auto theme = load_resolved_theme(roots, "default", dark);
    for (const char* role :
         {"bg", "border", "surface", "text_dim", "accent", "on_accent", "text", "text_hint", "shadow", "selection",
          "selection_text", "hover", "status_bg", "status_text", "tooltip_bg", "tooltip_text", "toast_bg",
          "toast_text", "menu_bg", "menu_border", "menu_text", "menu_hover_bg", "menu_hover_text", "menu_disabled",
          "menu_separator", "toolbar_background", "toolbar_border"}) {
      EXPECT_TRUE(theme->palette.contains(role)) << role << (dark ? " dark" : " light");
    }
  }
}

}  // namespace
}  // namespace kavelune::theme
