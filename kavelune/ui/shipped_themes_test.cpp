// Every shipped theme, in both palettes, read as the windows read it: the candidate window's
// box tree, the menu's, the toolbar's and the tips' looks. Each pair of what a window draws and
// what lies under it must reach WCAG's contrast ratio: 4.5:1 for text a user reads (7:1 in the
// high-contrast theme), 3:1 for secondary marks (comments, code hints, hints, index labels, the
// pager; 4.5:1 in the high-contrast theme). Enabled pager arrows must also stand 3:1 apart from
// disabled ones. A theme added to data/themes is checked without a change here.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include <fmt/format.h>

#include "kavelune/platform/offscreen_window_system.h"
#include "kavelune/theme/theme_load.h"
#include "kavelune/ui/candidate_tree.h"
#include "kavelune/ui/candidate_window.h"
#include "kavelune/ui/draw/contrast_testing.h"
#include "kavelune/ui/draw/fake_text.h"
#include "kavelune/ui/popup_menu.h"
#include "kavelune/ui/shipped_themes_testing.h"
#include "kavelune/ui/tip_window.h"
#include "kavelune/ui/toolbar.h"
#include "kavelune/ui/window_palette.h"

// A namespace of its own: the unity batches put this unit beside others of kavelune::ui.
namespace kavelune::ui::shipped_themes_check {
namespace {

namespace fs = std::filesystem;
using draw::Color;

using draw::testing::contrast;
using draw::testing::over;

// A translucent window shows the desktop through it: the ratio is taken over a white and over a
// black desktop, and the worse one counts.
constexpr Color kWhiteDesktop = draw::rgba(255, 255, 255), kBlackDesktop = draw::rgba(0, 0, 0);

enum class Need { text, secondary };

struct Rule {
  double text = 4.5, secondary = 3.0;
};

Rule rule_of(std::string_view theme) {
  if (theme == "high_contrast") return {7.0, 4.5};
  return {};
}

// One pair to check: what is drawn and what it is drawn on, as stacks of colours from the
// bottom (the window's fill) up, so the desktop can be put under both.
struct Pair {
  std::string role;
  std::vector<Color> ink;   // the layers under the mark, then the mark's colour last
  std::vector<Color> page;  // the layers under the mark
  Need need = Need::text;
  bool mark_pair = false;  // ink and page are both marks (enabled against disabled): 3:1 always
};

Color flatten(const std::vector<Color>& layers, Color desktop) {
  Color c = desktop;
  for (Color layer : layers) c = over(layer, c);
  return c;
}

struct Finding {
  double ratio;
  Color ink, page;
};

Finding worst(const Pair& p) {
  Finding out{1e9, 0, 0};
  for (Color desktop : {kWhiteDesktop, kBlackDesktop}) {
    const Color ink = flatten(p.ink, desktop), page = flatten(p.page, desktop);
    const double r = contrast(ink, page);
    if (r < out.ratio) out = {r, ink, page};
  }
  return out;
}

// Calls `each` with every shipped theme in both palettes, resolved, and its rule.
void for_every_palette(
    const std::function<void(const std::string& name, bool dark, const theme::ResolvedTheme&, const Rule&)>& each) {
  const testing::ShippedThemes& themes = testing::shipped_themes();
  if (themes.names.empty()) GTEST_SKIP() << "KV_TEST_DATA is not set";
  for (const std::string& name : {std::string("compact"), std::string("default"), std::string("high_contrast"),
                                  std::string("ink")}) {
    EXPECT_NE(std::find(themes.names.begin(), themes.names.end(), name), themes.names.end()) << name << " is not shipped";
  }
  const fs::path roots[] = {themes.root};
  for (const std::string& name : themes.names) {
    for (const bool dark : {false, true}) {
      auto resolved = theme::load_resolved_theme(roots, name, dark);
      ASSERT_TRUE(resolved) << name << ": " << resolved.error().message;
      each(name, dark, *resolved, rule_of(name));
    }
  }
}

// Runs `pairs_of` over every shipped theme in both palettes and fails once per pair below its
// rule, naming the theme, the palette, the role, both colours and the ratio.
void check_every_theme(const std::function<std::vector<Pair>(const theme::ResolvedTheme&)>& pairs_of) {
  for_every_palette([&](const std::string& name, bool dark, const theme::ResolvedTheme& resolved, const Rule& rule) {
    const std::vector<Pair> pairs = pairs_of(resolved);
    EXPECT_FALSE(pairs.empty()) << name;
    for (const Pair& p : pairs) {
      const double need = p.mark_pair ? 3.0 : p.need == Need::text ? rule.text : rule.secondary;
      const Finding f = worst(p);
      EXPECT_GE(f.ratio, need) << fmt::format("theme {} palette {} role {}: {} on {} is {:.2f}:1, needs {}:1", name,
                                              dark ? "dark" : "light", p.role, color_text(f.ink), color_text(f.page),
                                              f.ratio, need);
    }
  });
}

// --- the candidate window ---------------------------------------------------------------------

// A text box of the laid-out tree with the fills under it, the window's fill first.
struct DrawnText {
  std::string text;
  Color color;
  std::vector<Color> under;
};

void collect_texts(const draw::LayoutBox& box, std::vector<Color> under, std::vector<DrawnText>& out,
                   std::vector<std::string>& unreadable) {
  if (box.gradient || box.image || !box.layers.empty()) {
    unreadable.push_back(box.text.value_or("a box"));  // a picture under the text: no single colour to check
  }
  if (box.background) under.push_back(*box.background);
  if (box.dot) under.push_back(*box.dot);
  if (box.text && !box.text->empty() && *box.text != " ") out.push_back({*box.text, box.text_color, under});
  for (const auto& child : box.children) collect_texts(child, under, out, unreadable);
}

struct DrawnFrame {
  std::vector<DrawnText> texts;
  std::vector<std::string> unreadable;
  const DrawnText* find(std::string_view text) const {
    for (const auto& t : texts) {
      if (t.text == text) return &t;
    }
    return nullptr;
  }
};

DrawnFrame drawn_frame(const view::CandidateView& view, const theme::ResolvedTheme& theme) {
  draw::TextEngine engine(draw::make_fake_text_backend(), float(theme.font_size));
  CandidateSettings settings;
  settings.pager_bar_display = "always";
  settings.page_number_display = "show";
  CandidateTree tree = build_candidate_tree(view, theme, settings, 1, engine, false);
  DrawnFrame frame;
  collect_texts(tree.root, {}, frame.texts, frame.unreadable);
  return frame;
}

// Page 1 of 3 (the previous arrow disabled, the next one enabled), the first row selected and
// the second hovered, every row with a comment, and a mode label after the composition.
view::CandidateView typing_view() {
  view::CandidateView v;
  v.preedit = "ni'hao";
  v.preedit_caret = 6;
  v.mode_label = "拼";
  v.rows = {{.text = "你好", .label = "1", .comment = "nǐhǎo"},
            {.text = "拟好", .label = "2", .comment = "nǐ"},
            {.text = "你", .label = "3", .comment = "wq"}};
  v.selected = 0;
  v.hover = 1;
  v.page = 1;
  v.page_count = 3;
  return v;
}

view::CandidateView shipped_add_word_view() {
  view::CandidateView panel;
  panel.add_word_panel = view::AddWordPanel{.title = "加词", .hint = "回车确认", .text = "你好", .code = "wqvb"};
  return panel;
}

view::CandidateView hovered_arrow_view() {
  view::CandidateView v = typing_view();
  v.hover = view::kPagerNextId;
  return v;
}

// Every text the candidate window draws in the three views, with the rule it is held to.
struct Mark {
  view::CandidateView (*view)();
  std::string_view text;
  std::string_view role;
  Need need;
};
const Mark kMarks[] = {
    {typing_view, "ni'hao", "preedit", Need::text},
    {typing_view, "拼", "mode label", Need::secondary},
    {typing_view, "你好", "selected candidate", Need::text},
    {typing_view, "1", "selected index label", Need::secondary},
    {typing_view, "nǐhǎo", "selected comment", Need::secondary},
    {typing_view, "拟好", "hovered candidate", Need::text},
    {typing_view, "2", "hovered index label", Need::secondary},
    {typing_view, "nǐ", "hovered comment", Need::secondary},
    {typing_view, "你", "candidate text", Need::text},
    {typing_view, "3", "index label", Need::secondary},
    {typing_view, "wq", "comment", Need::secondary},
    {typing_view, "\u203a", "pager arrow", Need::secondary},
    {typing_view, "1/3", "page number", Need::secondary},
    {typing_view, "\u2039", "disabled pager arrow", Need::secondary},
    {hovered_arrow_view, "\u203a", "hovered pager arrow", Need::secondary},
    {shipped_add_word_view, "加词", "add-word title", Need::text},
    {shipped_add_word_view, "你好", "add-word text", Need::text},
    {shipped_add_word_view, "wqvb", "code hint", Need::secondary},
    {shipped_add_word_view, "回车确认", "add-word hint", Need::secondary},
};

std::vector<Pair> candidate_pairs(const theme::ResolvedTheme& theme) {
  std::vector<Pair> pairs;
  std::vector<std::pair<view::CandidateView (*)(), DrawnFrame>> frames;
  const auto frame_of = [&](view::CandidateView (*make)()) -> const DrawnFrame& {
    for (const auto& [m, f] : frames) {
      if (m == make) return f;
    }
    return frames.emplace_back(make, drawn_frame(make(), theme)).second;
  };
  for (const Mark& mark : kMarks) {
    const DrawnText* t = frame_of(mark.view).find(mark.text);
    if (!t) {
      ADD_FAILURE() << mark.role << ": the window drew no \"" << mark.text << "\"";
      continue;
    }
    std::vector<Color> ink = t->under;
    ink.push_back(t->color);
    pairs.push_back({std::string(mark.role), std::move(ink), t->under, mark.need});
  }
  const DrawnFrame& typing = frame_of(typing_view);
  const DrawnText* enabled = typing.find("\u203a");
  const DrawnText* disabled = typing.find("\u2039");
  if (enabled && disabled) {
    std::vector<Color> e = enabled->under, d = disabled->under;
    e.push_back(enabled->color);
    d.push_back(disabled->color);
    pairs.push_back({"pager arrow enabled against disabled", e, d, Need::secondary, true});
  }
  for (const auto& [m, f] : frames) {
    for (const std::string& box : f.unreadable) ADD_FAILURE() << "a picture under " << box << " hides its contrast";
  }
  return pairs;
}

TEST(ShippedThemes, CandidateWindowContrast) { check_every_theme(candidate_pairs); }

// --- the same marks on the drawn pixels --------------------------------------------------------

// The arranged text boxes of a frame's tree, rebuilt as render_frame builds it.
void collect_boxes(const draw::LayoutBox& box, std::vector<const draw::LayoutBox*>& out) {
  if (box.text && !box.text->empty()) out.push_back(&box);
  for (const auto& child : box.children) collect_boxes(child, out);
}

// What the colours promise must survive the rasteriser: a thin stroke of a small text covers
// few pixels wholly, and anti-aliasing thins it towards the background. Each mark of the table
// is found in the frame the window really draws (the real text engine, at 96 and 144 DPI), and
// its strongest stroke pixels are held to the mark's rule over a white and a black desktop. The
// pager's arrows must also be big enough to see. The same on both builds: FreeType natively,
// DirectWrite under Wine, both with Noto Sans CJK SC.
TEST(ShippedThemes, CandidateWindowDrawnContrast) {
  for_every_palette([](const std::string& name, bool dark, const theme::ResolvedTheme& resolved, const Rule& rule) {
    for (const float dpi : {96.0f, 144.0f}) {
      platform::OffscreenWindowSystem ws;
      ws.set_monitors({platform::MonitorInfo{.full = {0, 0, 1920, 1080}, .work = {0, 0, 1920, 1040}, .dpi = dpi}});
      auto engine = draw::TextEngine::create(float(resolved.font_size));
      ASSERT_TRUE(engine) << engine.error().message;
      engine->set_font_family("Noto Sans CJK SC");
      auto window = CandidateWindow::create(ws, std::move(*engine), std::nullopt, {});
      ASSERT_TRUE(window) << window.error().message;
      CandidateWindow& w = **window;
      w.set_theme(std::make_shared<const theme::ResolvedTheme>(resolved));
      w.settings().pager_bar_display = "always";
      w.settings().page_number_display = "show";
      for (auto make : {typing_view, hovered_arrow_view, shipped_add_word_view}) {
        view::CandidateView v = make();
        v.caret_x = 100, v.caret_y = 300, v.caret_height = 20;
        w.store(v);
        const std::optional<CandidateFrame> frame = w.render_frame();
        ASSERT_TRUE(frame);
        const Margins& m = frame->margins;
        CandidateTree tree = build_candidate_tree(w.view(), resolved, w.settings(), frame->scale, w.engine(), false);
        draw::measure(tree.root, w.engine());
        tree.root.measured = {float(frame->width - m.left - m.right), float(frame->height - m.top - m.bottom)};
        draw::arrange(tree.root, float(m.left), float(m.top));
        std::vector<const draw::LayoutBox*> boxes;
        collect_boxes(tree.root, boxes);
        for (const Mark& mark : kMarks) {
          if (mark.view != make) continue;
          const std::string where = fmt::format("theme {} palette {} at {} DPI, {}", name, dark ? "dark" : "light",
                                                int(dpi), mark.role);
          // The last box with the text: a row's candidate text comes after an equal preedit.
          const draw::LayoutBox* box = nullptr;
          for (const draw::LayoutBox* b : boxes) {
            if (*b->text == mark.text) box = b;
          }
          if (!box) {
            ADD_FAILURE() << where << ": the window drew no \"" << mark.text << "\"";
            continue;
          }
          const draw::testing::PixelRect rect{int32_t(std::floor(box->rect.x)), int32_t(std::floor(box->rect.y)),
                                         int32_t(std::ceil(box->rect.width)), int32_t(std::ceil(box->rect.height))};
          const double need = mark.need == Need::text ? rule.text : rule.secondary;
          for (const Color desktop : {kWhiteDesktop, kBlackDesktop}) {
            const auto drawn = draw::testing::drawn_contrast(frame->pixels, rect, desktop);
            if (!drawn) {
              ADD_FAILURE() << where << ": nothing drawn";
              continue;
            }
            EXPECT_GE(drawn->ratio, need) << fmt::format("{}: drawn {} on {} is {:.2f}:1, needs {}:1", where,
                                                         color_text(drawn->ink), color_text(drawn->page), drawn->ratio,
                                                         need);
          }
          if (mark.text == "\u2039" || mark.text == "\u203a") {
            const auto ink = draw::testing::ink_extent(frame->pixels, rect, kWhiteDesktop);
            const float scale = frame->scale;
            EXPECT_GE(ink.w, int32_t(std::round(4 * scale))) << where << ": the arrow is " << ink.w << " x " << ink.h;
            EXPECT_GE(ink.h, int32_t(std::round(8 * scale))) << where << ": the arrow is " << ink.w << " x " << ink.h;
          }
        }
      }
    }
  });
}

// The toolbar's labels and icons, drawn by the real text engine, each button's strongest strokes
// against the button (an active one's fill, else the bar): text at the theme's text ratio, the
// dim label of an off state at its secondary one.
TEST(ShippedThemes, ToolbarDrawnContrast) {
  for_every_palette([](const std::string& name, bool dark, const theme::ResolvedTheme& resolved, const Rule& rule) {
    for (const float dpi : {96.0f, 144.0f}) {
      platform::OffscreenWindowSystem ws;
      ws.use_manual_clock();
      ws.set_monitors({platform::MonitorInfo{.full = {0, 0, 1920, 1080}, .work = {0, 0, 1920, 1040}, .dpi = dpi}});
      const float scale = dpi / 96.0f;
      auto engine = draw::TextEngine::create(15.0f * scale);  // the UI thread's toolbar size
      ASSERT_TRUE(engine) << engine.error().message;
      engine->set_font_family("Noto Sans CJK SC");
      auto made = Toolbar::create(ws, std::move(*engine), std::nullopt, {}, scale);
      ASSERT_TRUE(made) << made.error().message;
      Toolbar& bar = **made;
      bar.apply_theme(resolved);
      for (const ToolbarState& state :
           {ToolbarState{.chinese_mode = true, .icon_label = "中", .chinese_punct = true, .s2t_shown = true},
            ToolbarState{.chinese_mode = false, .icon_label = "英", .full_width = true, .s2t_enabled = true,
                         .s2t_shown = true}}) {
        bar.update(state);
        ws.advance(std::chrono::milliseconds(200));
        bar.poll_show_hide();
        ASSERT_TRUE(bar.visible());
        for (const ToolbarButton& b : bar.interaction().buttons) {
          const std::string where = fmt::format("theme {} palette {} at {} DPI, toolbar button {} \"{}\"", name,
                                                dark ? "dark" : "light", int(dpi), int(b.kind), b.label);
          const draw::testing::PixelRect rect{int32_t(std::ceil(b.x)) + 1, int32_t(std::ceil(b.y)) + 1,
                                              int32_t(std::floor(b.width)) - 2, int32_t(std::floor(b.height)) - 2};
          const double need = b.dim ? rule.secondary : rule.text;
          for (const Color desktop : {kWhiteDesktop, kBlackDesktop}) {
            const auto drawn = draw::testing::drawn_contrast(bar.pixels(), rect, desktop);
            ASSERT_TRUE(drawn) << where << ": nothing drawn";
            EXPECT_GE(drawn->ratio, need) << fmt::format("{}: drawn {} on {} is {:.2f}:1, needs {}:1", where,
                                                         color_text(drawn->ink), color_text(drawn->page),
                                                         drawn->ratio, need);
          }
        }
      }
    }
  });
}

// --- the windows around it --------------------------------------------------------------------

std::shared_ptr<const theme::ResolvedTheme> shared(const theme::ResolvedTheme& theme) {
  return std::make_shared<theme::ResolvedTheme>(theme);
}

TEST(ShippedThemes, MenuContrast) {
  check_every_theme([](const theme::ResolvedTheme& theme) {
    MenuLook look = initial_menu_look(1);
    apply_menu_palette(look, shared(theme), 1);
    return std::vector<Pair>{
        {"menu row", {look.background, look.text}, {look.background}},
        {"hovered menu row", {look.background, look.hover_background, look.hover_text},
         {look.background, look.hover_background}},
    };
  });
}

TEST(ShippedThemes, ToolbarContrast) {
  check_every_theme([](const theme::ResolvedTheme& theme) {
    ToolbarLook look;
    apply_toolbar_palette(look, theme);
    // A dim label (simplified output while traditional is off) is the icon colour at 65 %: an
    // off state, held to the secondary marks' ratio.
    Color dim = look.text;
    dim = (dim & 0x00FFFFFFu) | (Color(uint8_t(std::min(255.0f, draw::alpha_of(dim) * 0.65f))) << 24);
    return std::vector<Pair>{
        {"toolbar icons and labels", {look.background, look.text}, {look.background}},
        {"toolbar dim label", {look.background, dim}, {look.background}, Need::secondary},
        {"toolbar hovered icon", {look.background, look.hover, look.text}, {look.background, look.hover}},
        {"toolbar active label", {look.background, look.active_background, look.active_text},
         {look.background, look.active_background}},
        {"toolbar settings icon", {look.background, look.settings_icon}, {look.background}},
    };
  });
}

TEST(ShippedThemes, TipContrast) {
  check_every_theme([](const theme::ResolvedTheme& theme) {
    std::vector<Pair> pairs;
    for (const auto& [kind, role] : {std::pair{TipKind::status, "status tip"}, std::pair{TipKind::toast, "toast"},
                                     std::pair{TipKind::tooltip, "row tooltip"}}) {
      TipLook look = initial_tip_look(kind, 1);
      apply_tip_palette(kind, look, shared(theme), 1);
      pairs.push_back({role, {look.background, look.text}, {look.background}});
      if (kind != TipKind::toast) continue;
      for (const auto& [toast_kind, mark] :
           {std::pair{ToastKind::info, "toast info mark"}, std::pair{ToastKind::success, "toast success mark"},
            std::pair{ToastKind::error, "toast error mark"}}) {
        pairs.push_back(
            {mark, {look.background, toast_kind_color(look, toast_kind)}, {look.background}, Need::secondary});
      }
    }
    return pairs;
  });
}

// An error must not look like an info in any theme: the three kinds of toast draw different
// pixels, whether the theme's border or the kind's colour frames them.
TEST(ShippedThemes, ToastKindsAreToldApart) {
  for_every_palette([](const std::string& name, bool dark, const theme::ResolvedTheme& resolved, const Rule&) {
    TipLook look = initial_tip_look(TipKind::toast, 1);
    apply_tip_palette(TipKind::toast, look, shared(resolved), 1);
    auto engine = draw::TextEngine(draw::make_fake_text_backend(), look.font_size);
    const TipFrame info = render_tip(TipKind::toast, look, "已复制", 1, engine, ToastKind::info);
    const TipFrame success = render_tip(TipKind::toast, look, "已复制", 1, engine, ToastKind::success);
    const TipFrame error = render_tip(TipKind::toast, look, "已复制", 1, engine, ToastKind::error);
    const std::string where = fmt::format("theme {} palette {}", name, dark ? "dark" : "light");
    EXPECT_NE(info.pixels.pixels, error.pixels.pixels) << where;
    EXPECT_NE(info.pixels.pixels, success.pixels.pixels) << where;
    EXPECT_NE(success.pixels.pixels, error.pixels.pixels) << where;
  });
}

// The popup menu's rows as drawn: a plain, a ticked, a highlighted and a submenu row at the
// text ratio, and an information line (the menus' disabled rows, such as the current
// application's name) at the secondary one, each row's strongest strokes against the row.
TEST(ShippedThemes, MenuDrawnContrast) {
  for_every_palette([](const std::string& name, bool dark, const theme::ResolvedTheme& resolved, const Rule& rule) {
    for (const float dpi : {96.0f, 144.0f}) {
      const float scale = dpi / 96.0f;
      MenuLook look = initial_menu_look(scale);
      apply_menu_palette(look, shared(resolved), scale);
      auto engine = draw::TextEngine::create(14.0f * scale);  // the UI thread's menu size
      ASSERT_TRUE(engine) << engine.error().message;
      engine->set_font_family("Noto Sans CJK SC");
      const std::vector<MenuItem> items = {
          {.label = "notepad.exe", .enabled = false},
          {.label = "显示工具栏", .checked = true},
          {.label = "设置..."},
          {.label = "主题", .children = {{.label = "默认"}}, .kind = MenuItemKind::Submenu},
      };
      MenuLevelLayout layout = layout_menu_level(items, size_t{2}, look, scale, *engine);
      draw::PixelBuffer pixels(uint32_t(layout.width), uint32_t(layout.height));
      draw::paint_box(layout.root, pixels, *engine);
      ASSERT_EQ(layout.hits.size(), items.size());
      for (const MenuHit& hit : layout.hits) {
        const MenuItem& item = items[hit.index];
        const std::string where = fmt::format("theme {} palette {} at {} DPI, menu row \"{}\"{}", name,
                                              dark ? "dark" : "light", int(dpi), item.label,
                                              hit.index == 2 ? " (highlighted)" : "");
        const double need = item.enabled ? rule.text : rule.secondary;
        const draw::testing::PixelRect rect{int32_t(std::ceil(hit.x)), int32_t(std::ceil(hit.y)),
                                            int32_t(std::floor(hit.width)), int32_t(std::floor(hit.height))};
        for (const Color desktop : {kWhiteDesktop, kBlackDesktop}) {
          const auto drawn = draw::testing::drawn_contrast(pixels, rect, desktop);
          ASSERT_TRUE(drawn) << where << ": nothing drawn";
          EXPECT_GE(drawn->ratio, need) << fmt::format("{}: drawn {} on {} is {:.2f}:1, needs {}:1", where,
                                                       color_text(drawn->ink), color_text(drawn->page), drawn->ratio,
                                                       need);
        }
      }
    }
  });
}

// The tips' text as drawn: the strongest strokes inside the bubble, away from its border and
// corners, against the bubble's fill, at the theme's text ratio.
TEST(ShippedThemes, TipDrawnContrast) {
  for_every_palette([](const std::string& name, bool dark, const theme::ResolvedTheme& resolved, const Rule& rule) {
    for (const float dpi : {96.0f, 144.0f}) {
      const float scale = dpi / 96.0f;
      for (const auto& [kind, role] : {std::pair{TipKind::status, "status tip"}, std::pair{TipKind::toast, "toast"},
                                       std::pair{TipKind::tooltip, "row tooltip"}}) {
        TipLook look = initial_tip_look(kind, scale);
        apply_tip_palette(kind, look, shared(resolved), scale);
        auto engine = draw::TextEngine::create(look.font_size * scale);
        ASSERT_TRUE(engine) << engine.error().message;
        engine->set_font_family("Noto Sans CJK SC");
        const TipFrame frame = render_tip(kind, look, "已复制 Abc 123", scale, *engine);
        const int32_t inset = int32_t(std::ceil(look.border_width + look.radius.value_or(4 * scale) / 2 + 2 * scale));
        const draw::testing::PixelRect rect{frame.margins.left + inset, frame.margins.top + inset,
                                            frame.content_width - 2 * inset, frame.content_height - 2 * inset};
        const std::string where =
            fmt::format("theme {} palette {} at {} DPI, {}", name, dark ? "dark" : "light", int(dpi), role);
        for (const Color desktop : {kWhiteDesktop, kBlackDesktop}) {
          const auto drawn = draw::testing::drawn_contrast(frame.pixels, rect, desktop);
          ASSERT_TRUE(drawn) << where << ": nothing drawn";
          EXPECT_GE(drawn->ratio, rule.text) << fmt::format("{}: drawn {} on {} is {:.2f}:1, needs {}:1", where,
                                                            color_text(drawn->ink), color_text(drawn->page),
                                                            drawn->ratio, rule.text);
        }
      }
    }
  });
}

}  // namespace
}  // namespace kavelune::ui::shipped_themes_check
