/*
 * Builds the demo window's content and drives it offscreen to write PNG pictures. Signals in
 * DemoState link the parts: buttons and menu items set them, while labels, check boxes, the
 * popover and the dialog are bound to them. Many handlers keep a reference to the state, so it
 * must outlive the window built from it. The picture functions create state, text system, window
 * and driver in that order, then render frames. The scripted walk finds its targets by widget type
 * and position in the tree's slots, so changes to the content can change what it clicks.
 */
#include "tolvui/demo/demo.h"

#include <cstdio>

#include <fmt/format.h>

#include "kavelune/ui/draw/png_write.h"
#include "tolvui/app/headless.h"
#include "tolvui/app/menu.h"
#include "tolvui/render/software_canvas.h"
#include "tolvui/text/icon_font.h"
#include "tolvui/ui/button.h"
#include "tolvui/ui/containers.h"
#include "tolvui/ui/image.h"
#include "tolvui/ui/widgets.h"

namespace tolvui::demo {
namespace {

// An array, so that sizeof gives the byte count build_demo passes along; PNG data can hold zero
// bytes and has no terminator to search for.
constexpr unsigned char kLogoPng[] = {
#include "tolvui/demo/demo_logo_png.inc"
};

constexpr std::string_view kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48' viewBox='0 0 48 48'>"
    "<rect x='4' y='4' width='40' height='40' rx='9' fill='#2ea043'/>"
    "<path d='M14 25 l7 7 l13 -15' stroke='#ffffff' stroke-width='5' fill='none' stroke-linecap='round'/></svg>";

// The variant is set on the widget after the element is made. The result is still an Element, so
// callers can chain further settings such as a tooltip.
Element button_of(std::string text, Button::Variant v, ClickFn click) {
  Element e = Button::make(std::move(text)).click(std::move(click));
  e.widget_as<Button>()->set_variant(v);
  return e;
}

Element section_title(std::string_view t) { return Label::make(t).font_size(12).text_role(role::kTextSecondary); }

// Called from the page's context-menu handler, so the list is rebuilt on every opening and the
// check mark shows the dialog's state at that moment. The actions refer to `st`, which must live
// as long as the menu can be used.
std::shared_ptr<const std::vector<MenuItem>> context_items(DemoState& st) {
  std::vector<MenuItem> items;
  MenuItem copy;
  copy.label = "复制状态";
  copy.action = [&st](EventContext& ctx) { ctx.show_toast({"已复制：" + st.status.get(), ToastKind::Success}); };
  items.push_back(copy);
  MenuItem check;
  check.label = "显示对话框";
  check.checked = st.dialog_open.try_get().value_or(false);
  check.action = [&st](EventContext&) { st.dialog_open.set(!st.dialog_open.get()); };
  items.push_back(check);
  MenuItem badge;
  badge.label = "更新";
  badge.icon = "★";
  badge.badge = "3";
  badge.mnemonic = U'更';
  items.push_back(badge);
  MenuItem clear;
  clear.label = "清除记录";
  clear.description = "移除最近打开的全部项目";
  clear.tone = Tone::of(Tone::Kind::Danger);
  // The trailing icon has an action of its own, apart from the row's: one reports a cleared list,
  // the other a single removed entry.
  clear.trailing = std::string(kIconCross);
  clear.action = [](EventContext& ctx) { ctx.show_toast({"已清除记录", ToastKind::Success}); };
  clear.trailing_action = [](EventContext& ctx) { ctx.show_toast({"已移除一项"}); };
  items.push_back(clear);
  items.push_back(MenuItem::separator_row());
  MenuItem more;
  more.label = "更多";
  // The actions capture the bare pointer, which stays valid because it points to a string literal.
  for (const char* s : {"关于", "帮助", "反馈"}) {
    MenuItem m;
    m.label = s;
    m.action = [s](EventContext& ctx) { ctx.show_toast({std::string(s)}); };
    more.submenu.push_back(m);
  }
  items.push_back(more);
  MenuItem off;
  off.label = "不可用";
  off.enabled = false;
  items.push_back(off);
  return std::make_shared<const std::vector<MenuItem>>(std::move(items));
}

}  // namespace

// Replaces the state's signals first, since the elements below bind to them. `system_file_dialog`
// is left as the caller set it and is read when the button is clicked, not here.
Element build_demo(DemoState& st) {
  st.status = Signal<std::string>::make("就绪");
  st.dialog_open = Signal<bool>::make(false);
  st.popover_open = Signal<bool>::make(false);
  st.row_checked = Signal<bool>::make(false);
  st.checks.clear();
  // Boxes 0, 2 and 4 start checked, 1 and 3 unchecked.
  for (int i = 0; i < 5; ++i) st.checks.push_back(Signal<bool>::make(i % 2 == 0));

  Element root = stack().with_width(Length::fill()).with_height(Length::fill());
  Element page = column().background(hex(0xF3F3F3)).with_width(Length::fill()).with_height(Length::fill());
  page.context_menu = std::make_shared<const std::function<void(EventContext&)>>(
      [&st](EventContext& ctx) { ctx.open_menu({context_items(st), 0, 0, true}); });

  Element bar = row().caption().cross_align(Align::Center).with_width(Length::fill()).with_height(Length::Px(32));
  bar.push(Label::make("Tolvui 演示").with_margin({12, 0, 0, 0}).font_size(12));
  // An empty flexible box takes up the spare width and so pushes the caption buttons to the right
  // end.
  bar.push(plain().with_flex(1));
  for (const auto k : {CaptionButton::Kind::Minimize, CaptionButton::Kind::Maximize, CaptionButton::Kind::Close}) {
    bar.push(CaptionButton::make(k));
  }
  page.push(std::move(bar));

  // Takes the height left below the 32-pixel bar. At a width of 800 the list gets 800 - 40 padding
  // - 380 left column - 20 gap = 360.
  Element body = row().with_flex(1).with_width(Length::fill()).with_padding({20, 8, 20, 20}).with_gap(20);
  Element left = column().with_gap(10).with_width(Length::Px(380));
  left.push(Label::make("控件一览").font_size(20));
  left.push(Label::from_signal(st.status).text_role(role::kTextSecondary));
  left.push(section_title("复选框"));
  const std::pair<const char*, Tone::Kind> tones[] = {{"主色", Tone::Kind::Primary},   {"次要", Tone::Kind::Secondary},
                                                      {"危险", Tone::Kind::Danger},    {"成功", Tone::Kind::Success},
                                                      {"警告", Tone::Kind::Warning}};
  Element checks = column().with_gap(6);
  // Pairs tone i with signal i, so the tone table, the signals made above and this bound must all
  // keep the same count.
  for (size_t i = 0; i < 5; ++i) {
    Element c = Checkbox::make(std::string(tones[i].first) + "色调", st.checks[i]);
    c.widget_as<Checkbox>()->set_tone(Tone::of(tones[i].second));
    checks.push(std::move(c));
  }
  left.push(std::move(checks));
  left.push(section_title("按钮"));
  Element buttons = row().with_gap(8);
  // run_script looks this button up as Button 0 and the next one as Button 1; keep their places in
  // step with it.
  buttons.push(button_of("显示提示", Button::Variant::Filled,
                         [&st](EventContext& ctx) {
                           st.status.set("已显示提示");
                           ctx.show_toast({"操作已完成", ToastKind::Success, 3000, "操作已完成"});
                         })
                   .with_tooltip("弹出一条提示消息"));
  buttons.push(button_of("打开对话框", Button::Variant::Outline, [&st](EventContext& ctx) {
    if (!st.system_file_dialog) {
      st.dialog_open.set(true);
      return;
    }
    FileDialogRequest request;
    request.title = "选择文件";
    request.filters = {{"所有文件", "*.*"}};
    // The callback holds its own signal handle, so it does not need `st` when the answer arrives
    // later.
    Signal<std::string> status = st.status;
    request.done = [status](std::optional<std::vector<std::string>> paths) mutable {
      // No value and an empty list both read as no file chosen; of several paths, the first is
      // shown.
      const std::string text = paths && !paths->empty() ? "已选择: " + paths->front() : std::string("未选择文件");
      std::printf("[demo] %s\n", text.c_str());
      // Pushes the line out at once even when stdout is a buffered pipe.
      std::fflush(stdout);
      status.set(text);
    };
    ctx.request(std::move(request));
  }));
  Element pop_anchor = button_of("弹出层", Button::Variant::Secondary,
                                 [&st](EventContext&) { st.popover_open.set(!st.popover_open.get()); });
  Element pop = column().with_padding(Edges::all(12)).with_gap(6).background(hex(0xFFFFFF)).radius(8)
                    .border(SolidFill{hex(0xCFD4DC)}, 1).with_width(Length::Px(200));
  pop.style.shadow = Shadow{0, 4, 12, 0, rgba(0, 0, 0, 50)};
  pop.push(Label::make("弹出层内容"));
  pop.push(Label::make("点击外部即可关闭").font_size(12).text_role(role::kTextMuted));
  // The popover shares its signal with the button that toggles it, and becomes that button's child
  // below.
  pop.open_signal = st.popover_open;
  pop_anchor.push(std::move(pop));
  buttons.push(std::move(pop_anchor));
  left.push(std::move(buttons));
  left.push(section_title("图片（PNG 与 SVG）"));
  Element pics = row().with_gap(12);
  pics.push(ImageView::make(std::string_view(reinterpret_cast<const char*>(kLogoPng), sizeof kLogoPng))
                .with_width(Length::Px(48)).with_height(Length::Px(48)));
  pics.push(ImageView::make(kSvg).with_width(Length::Px(48)).with_height(Length::Px(48)));
  pics.push(ImageView::make(kSvg).with_width(Length::Px(24)).with_height(Length::Px(24)));
  left.push(std::move(pics));
  left.push(Label::make("右键单击页面可打开菜单。").font_size(12).text_role(role::kTextMuted));
  body.push(std::move(left));

  Element list = scroll_column().with_flex(1).with_height(Length::fill()).with_padding(Edges::all(8)).background(hex(0xFFFFFF))
                     .radius(8).border(SolidFill{hex(0xCFD4DC)}, 1).clip();
  // All 200 rows share one signal, so ticking any of them ticks the whole list.
  for (int i = 0; i < 200; ++i) list.push(Checkbox::make(fmt::format("第 {} 行 C:\\Program Files\\Kavelune", i + 1), st.row_checked));
  body.push(std::move(list));
  page.push(std::move(body));
  root.push(std::move(page));

  Element dialog = column().with_width(Length::Px(320)).with_padding(Edges::all(20)).with_gap(12).background(hex(0xFFFFFF))
                       .radius(10).self_align(Align::Center);
  dialog.align_self_y = Align::Center;
  dialog.style.shadow = Shadow{0, 6, 18, 0, rgba(0, 0, 0, 70)};
  dialog.push(Label::make("对话框").font_size(16));
  dialog.push(Label::make("拖动标题区域可移动此对话框。").with_width(Length::fill()));
  Element close_row = row().with_width(Length::fill());
  close_row.push(plain().with_flex(1));
  close_row.push(button_of("关闭", Button::Variant::Filled, [&st](EventContext&) { st.dialog_open.set(false); }));
  dialog.push(std::move(close_row));
  // The area and the close button use the same signal, so either side can end the dialog. Its
  // translucent black fill dims the page.
  Element area = DragArea::make(st.dialog_open, std::move(dialog)).background(rgba(0, 0, 0, 60));
  // Pushed after the page, because in a stack the later sibling lies on top.
  root.push(std::move(area));
  return root;
}

namespace {

// Finds the widget of type W with zero-based number `k`, counting in slot order and not in tree
// order. The id carries the slot's current generation, so it is live; with too few matches there
// is none.
template <typename W>
std::optional<NodeId> nth_widget(const NodeTree& tree, size_t k) {
  for (uint32_t i = 0; i < tree.slots.size(); ++i) {
    const auto& s = tree.slots[i];
    // `k` drops only on a match, because the tests before it short-circuit. With k = 1 the first
    // match lowers it to 0 and the second is returned.
    if (s.node && dynamic_cast<const W*>(s.node->widget.get()) && k-- == 0) return NodeId{i, s.generation};
  }
  return std::nullopt;
}

// A missing node gives (0, 0), which callers cannot tell from a real point. Halves round down: x =
// 10 and w = 25 give 22.
IntPoint centre_of(const NodeTree& tree, std::optional<NodeId> id) {
  if (!id) return {0, 0};
  const IntRect r = tree.absolute_rect(*id);
  return {r.x + r.w / 2, r.y + r.h / 2};
}

kavelune::Result<std::unique_ptr<TextSystem>> demo_text() { return TextSystem::create(); }

}  // namespace

kavelune::Result<void> write_first_frame(const std::filesystem::path& file, float scale) {
  // The cap comes before the conversion to an integer, so a huge scale cannot overflow it. At
  // scale 1.25 the width is 800 * 1.25 = 1000.
  const uint32_t pw = uint32_t(std::lround(std::min(kDemoWidth * scale, 1e6f)));
  const uint32_t ph = uint32_t(std::lround(std::min(kDemoHeight * scale, 1e6f)));
  // A trial allocation that is released straight away: a size that cannot be had returns as an
  // error before any window is built.
  if (auto room = make_pixmap(pw, ph); !room) return std::unexpected(room.error());
  auto text = demo_text();
  if (!text) return std::unexpected(text.error());
  // Declared before the window so that it is destroyed after it; the handlers refer to it.
  DemoState st;
  WindowState w(build_demo(st), {}, std::move(*text));
  w.set_scale(scale);
  HeadlessDriver d(w, pw, ph);
  d.frame();
  return kavelune::ui::draw::save_png(d.surface.pixels(), file);
}

// Writes five pictures per scale. The first failure ends the walk and returns the error alone,
// though pictures saved before it stay on disk.
kavelune::Result<std::vector<std::filesystem::path>> run_script(const std::filesystem::path& folder,
                                                               const std::vector<float>& scales) {
  std::vector<std::filesystem::path> written;
  for (const float scale : scales) {
    auto text = demo_text();
    if (!text) return std::unexpected(text.error());
    // Fresh state for each scale, so clicks and an open dialog from one pass do not carry over to
    // the next.
    DemoState st;
    WindowState w(build_demo(st), {}, std::move(*text));
    w.set_scale(scale);
    HeadlessDriver d(w, uint32_t(std::lround(kDemoWidth * scale)), uint32_t(std::lround(kDemoHeight * scale)));
    // Renders, lets 600 ms pass and renders again before saving, as "hover_1.25.png" for example.
    // The path is recorded only once the save has succeeded.
    const auto shot = [&](std::string_view step) -> kavelune::Result<void> {
      d.frame();       // transitions start here
      d.advance(600);  // and are done; a resting pointer's tooltip is due
      d.frame();
      const auto file = folder / fmt::format("{}_{}.png", step, scale);
      if (auto r = kavelune::ui::draw::save_png(d.surface.pixels(), file); !r) return r;
      written.push_back(file);
      return {};
    };
    d.frame();
    if (auto r = shot("first"); !r) return std::unexpected(r.error());
    // Needs the frames above, since the rectangle comes from layout.
    const IntPoint toast_button = centre_of(w.tree(), nth_widget<Button>(w.tree(), 0));
    d.move(toast_button.x, toast_button.y);
    d.frame();
    if (auto r = shot("hover"); !r) return std::unexpected(r.error());
    // The point lies over the scroll list, which spans x 420 to 780 and y 40 to 580; the page
    // behind it owns the context menu.
    d.press(600, 520, 1);
    d.release(600, 520, 1);
    d.frame();
    // Without an open menu the pointer stays put and the picture is still taken.
    if (!w.menus().levels.empty()) {
      const MenuLevel& l = w.menus().levels[0];
      const int32_t more_top = l.y + menu_row_top(l, 4) - l.scroll;  // "更多"
      d.move(l.x + 20, more_top + 10);
    }
    if (auto r = shot("menu"); !r) return std::unexpected(r.error());
    // Two presses, since the submenu may be open as a second level.
    d.key(Key::Escape);
    d.key(Key::Escape);
    d.click(toast_button.x, toast_button.y);
    if (auto r = shot("toast"); !r) return std::unexpected(r.error());
    // Outlasts the toast's 3000 ms, so it is gone before the dialog step.
    d.advance(5000);
    d.frame();
    const IntPoint dialog_button = centre_of(w.tree(), nth_widget<Button>(w.tree(), 1));
    // `system_file_dialog` is false by default, so this click opens the drawn dialog.
    d.click(dialog_button.x, dialog_button.y);
    d.frame();
    // Read without a check: build_demo puts a DragArea in the tree.
    const IntRect dialog = w.tree().absolute_rect(*nth_widget<DragArea>(w.tree(), 0));
    const IntPoint grab{dialog.x + dialog.w / 2, dialog.y + dialog.h / 2 - 60};
    d.press(grab.x, grab.y);
    // Six steps of (-30, -15) add up to (-180, -90), the point where the button is released.
    for (int i = 1; i <= 6; ++i) d.move(grab.x - 30 * i, grab.y - 15 * i);
    d.release(grab.x - 180, grab.y - 90);
    if (auto r = shot("dialog"); !r) return std::unexpected(r.error());
  }
  return written;
}

}  // namespace tolvui::demo
