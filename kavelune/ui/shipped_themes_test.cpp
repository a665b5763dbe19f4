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

#include "kavelune/theme/theme_load.h"
#include "kavelune/ui/candidate_tree.h"
#include "kavelune/ui/draw/fake_text.h"
#include "kavelune/ui/window_palette.h"

// A namespace of its own: the unity batches put this unit beside others of kavelune::ui.
namespace kavelune::ui::shipped_themes_check {
namespace {

namespace fs = std::filesystem;
using draw::Color;

double channel_luminance(uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(Color c) {
  return 0.2126 * channel_luminance(draw::red_of(c)) + 0.7152 * channel_luminance(draw::green_of(c)) +
         0.0722 * channel_luminance(draw::blue_of(c));
}

double contrast(Color a, Color b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` laid over an opaque `under` with its own alpha.
Color over(Color top, Color under) {
  const uint32_t a = draw::alpha_of(top);
  auto mix = [&](uint8_t t, uint8_t u) { return uint8_t((t * a + u * (255 - a) + 127) / 255); };
  return draw::rgba(mix(draw::red_of(top), draw::red_of(under)), mix(draw::green_of(top), draw::green_of(under)),
                    mix(draw::blue_of(top), draw::blue_of(under)));
}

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

struct Themes {
  fs::path root;
  std::vector<std::string> names;
};

const Themes& shipped_themes() {
  static const Themes themes = [] {
    Themes t;
    const char* data = std::getenv("KV_TEST_DATA");
    if (!data) return t;
    t.root = fs::path(data) / "data" / "themes";
    for (const auto& entry : fs::directory_iterator(t.root)) {
      if (entry.is_directory() && fs::exists(entry.path() / "theme.toml")) t.names.push_back(entry.path().filename().string());
    }
    std::sort(t.names.begin(), t.names.end());
    return t;
  }();
  return themes;
}

// Runs `pairs_of` over every shipped theme in both palettes and fails once per pair below its
// rule, naming the theme, the palette, the role, both colours and the ratio.
void check_every_theme(const std::function<std::vector<Pair>(const theme::ResolvedTheme&)>& pairs_of) {
  const Themes& themes = shipped_themes();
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
      const Rule rule = rule_of(name);
      const std::vector<Pair> pairs = pairs_of(*resolved);
      EXPECT_FALSE(pairs.empty()) << name;
      for (const Pair& p : pairs) {
        const double need = p.mark_pair ? 3.0 : p.need == Need::text ? rule.text : rule.secondary;
        const Finding f = worst(p);
        EXPECT_GE(f.ratio, need) << fmt::format("theme {} palette {} role {}: {} on {} is {:.2f}:1, needs {}:1", name,
                                                dark ? "dark" : "light", p.role, color_text(f.ink), color_text(f.page),
                                                f.ratio, need);
      }
    }
  }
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

std::vector<Pair> candidate_pairs(const theme::ResolvedTheme& theme) {
  std::vector<Pair> pairs;
  auto add = [&](const DrawnFrame& frame, std::string_view text, std::string role, Need need) {
    const DrawnText* t = frame.find(text);
    if (!t) {
      ADD_FAILURE() << role << ": the window drew no \"" << text << "\"";
      return;
    }
    std::vector<Color> ink = t->under;
    ink.push_back(t->color);
    pairs.push_back({std::move(role), std::move(ink), t->under, need});
  };
  const DrawnFrame typing = drawn_frame(typing_view(), theme);
  add(typing, "ni'hao", "preedit", Need::text);
  add(typing, "拼", "mode label", Need::secondary);
  add(typing, "你好", "selected candidate", Need::text);
  add(typing, "1", "selected index label", Need::secondary);
  add(typing, "nǐhǎo", "selected comment", Need::secondary);
  add(typing, "拟好", "hovered candidate", Need::text);
  add(typing, "2", "hovered index label", Need::secondary);
  add(typing, "nǐ", "hovered comment", Need::secondary);
  add(typing, "你", "candidate text", Need::text);
  add(typing, "3", "index label", Need::secondary);
  add(typing, "wq", "comment", Need::secondary);
  add(typing, "\u203a", "pager arrow", Need::secondary);
  add(typing, "1/3", "page number", Need::secondary);
  add(typing, "\u2039", "disabled pager arrow", Need::secondary);
  const DrawnText* enabled = typing.find("\u203a");
  const DrawnText* disabled = typing.find("\u2039");
  if (enabled && disabled) {
    std::vector<Color> e = enabled->under, d = disabled->under;
    e.push_back(enabled->color);
    d.push_back(disabled->color);
    pairs.push_back({"pager arrow enabled against disabled", e, d, Need::secondary, true});
  }

  view::CandidateView hovered_arrow = typing_view();
  hovered_arrow.hover = view::kPagerNextId;
  add(drawn_frame(hovered_arrow, theme), "\u203a", "hovered pager arrow", Need::secondary);

  view::CandidateView panel;
  panel.add_word_panel = view::AddWordPanel{.title = "加词", .hint = "回车确认", .text = "你好", .code = "wqvb"};
  const DrawnFrame add_word = drawn_frame(panel, theme);
  add(add_word, "加词", "add-word title", Need::text);
  add(add_word, "你好", "add-word text", Need::text);
  add(add_word, "wqvb", "code hint", Need::secondary);
  add(add_word, "回车确认", "add-word hint", Need::secondary);

  for (const DrawnFrame* f : {&typing, &add_word}) {
    for (const std::string& box : f->unreadable) ADD_FAILURE() << "a picture under " << box << " hides its contrast";
  }
  return pairs;
}

TEST(ShippedThemes, CandidateWindowContrast) { check_every_theme(candidate_pairs); }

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
    }
    return pairs;
  });
}

}  // namespace
}  // namespace kavelune::ui::shipped_themes_check
