/*
 * Builds the uninstall window as one element tree, three pages with a confirmation card over them,
 * and links it to the worker that does the removal. The pages and the frame hook share one
 * WindowRun. A click on the start button hands the worker a copy of the options and a sender; its
 * messages wait in the channel until a frame drains them into the signals, which moves the window
 * from page 0 over 1 to 2. The worker gets no signals, so these are touched on the window's side
 * alone. The finish button, or a close once the run is over, ends the process with the run's exit
 * code.
 */
#include "apps/uninstall/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "apps/uninstall/entry.h"
#include "apps/uninstall/meta.h"
#include "apps/uninstall/self_delete.h"
#include "apps/uninstall/system.h"
#include "kavelune/base/detached_thread.h"
#include "kavelune/base/utf8.h"
#include "tolvui/app/window_handler.h"
#include "tolvui/core/layout.h"
#include "tolvui/platform/run.h"
#include "tolvui/render/software_canvas.h"
#include "tolvui/text/text_system.h"
#include "tolvui/ui/button.h"
#include "tolvui/ui/containers.h"
#include "tolvui/ui/image.h"
#include "tolvui/ui/widgets.h"

namespace kavelune::uninstall {

namespace fs = std::filesystem;
using tolvui::Align;
using tolvui::Colour;
using tolvui::Element;
using tolvui::Length;

// What the click handlers, the close handler and the frame hook share. Each holds it by
// shared_ptr, so it lives until the last of them is gone; the worker gets a copy of `sender` and
// not the run itself.
struct WindowRun {
  WindowSignals s;
  WindowActions actions;
  tolvui::UiSender<UiMsg> sender;
  Receiver<UiMsg> receiver;
  fs::path data_dir;
  bool worker_started = false;
  bool close_pending = false;  // a close on page 1, carried out when the run has finished
  RunFindings findings;        // the finished run's, for the cleanup copy
  // The status line's widget, and its node once found: a status change repaints only its box.
  const tolvui::Widget* status_widget = nullptr;
  std::optional<tolvui::NodeId> status_node;
};

namespace {

constexpr unsigned char kPlaceholderLogo[] = {
#include "apps/uninstall/placeholder_logo_png.inc"
};

constexpr Colour kWhite = tolvui::hex(0xFFFFFF);

// Made at first use, so a host can be set even while other files' globals are still being
// initialised.
WindowHost& window_host() {
  static WindowHost host;
  return host;
}

// Takes digits in either case, "1A2b3C" giving 0x1A2B3C, and refuses the whole text at the first
// other character. Six digits fill 24 bits, so the value cannot overflow.
std::optional<uint32_t> six_hex_digits(std::string_view t) {
  if (t.size() != 6) return std::nullopt;
  if (t.front() == '+') t.remove_prefix(1);
  uint32_t value = 0;
  for (const char c : t) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + uint32_t(digit);
  }
  return value;
}

// A path as text, parts that are not Unicode shown as U+FFFD.
std::string shown_path(const fs::path& path) { return encode_utf8(decode_utf8(path_to_utf8(path))); }

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a `to` that itself contains `from` is not
  // replaced again and the loop ends. `from` must not be empty: an empty text is found at each
  // position and the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

Element text_label(std::string text, float size, Colour colour) {
  return tolvui::Label::from_string(std::move(text)).font_size(size).text_colour(colour);
}

Element spacer_flex() { return tolvui::plain().with_flex(1); }

Element fixed_button(std::string text, uint32_t w, uint32_t h, float radius) {
  return tolvui::Button::make(std::move(text)).with_width(Length::Px(w)).with_height(Length::Px(h)).radius(radius);
}

// The closure owns its copy of the sender and so does not depend on the WindowRun it came from. It
// answers true when send hands nothing back.
UiSink sink_of(const tolvui::UiSender<UiMsg>& sender) {
  return [sender](UiMsg message) { return !sender.send(std::move(message)).has_value(); };
}

void finish_uninstall(WindowRun& run) {
  // Reads the signals, so the finished run's values must be in them already; drain_worker_messages
  // sets them before it can come here. Until then `clean` is false, which counts as 1.
  const int code = log_exit_code(run.s.reboot.get(), run.s.clean.get() ? 0 : 1);
  const fs::path dir = run.s.install_dir_text.get();
  // A started copy ends the process; a failed start leaves the folder and ends it here. Warnings
  // of other steps leave nothing in the folder the copy may not take.
  if (run.findings.install_folder_removed && running_from(dir) && start_self_delete(dir, uint32_t(code)).empty())
    return;
  // The real exit_process does not return, so the lock has to go first.
  release_installer_lock();
  run.actions.exit_process(uint32_t(code));
}

void start_uninstall(const std::shared_ptr<WindowRun>& run) {
  // The flag is never cleared, not even when the thread fails to start, so one window makes at
  // most one run however often the button is clicked.
  if (run->worker_started) return;
  run->worker_started = true;
  const WindowSignals& s = run->s;
  // From here on the close handler defers a close instead of obeying it, so this comes before the
  // thread can begin its work.
  s.page.set(1);
  UninstallOptions options;
  options.install_dir = s.install_dir_text.get();
  options.delete_user_data = s.delete_user_data.get();
  options.clear_cache = s.clear_cache.get();
  // The backup box starts ticked and is merely disabled while the deletion is off, so this can be
  // true together with delete_user_data being false.
  options.backup_to_desktop = s.backup_first.get();
  options.keep_user_data = false;
  options.data_dir = run->data_dir;
  WorkerArgs args{sink_of(run->sender), std::move(options)};
  // The arguments are captured by copy because std::function needs a copyable callable, and
  // `mutable` lets the lambda move them on into the worker when it runs.
  auto started = run->actions.start_thread([worker = run->actions.worker, args]() mutable { worker(std::move(args)); });
  if (!started) {
    // The finish page shows why, and the window can be closed.
    send_to_window(*run, UiFinished{fmt::format("无法启动卸载线程：{}", started.error().message), false, false});
  }
}

Element confirmation_page(const std::shared_ptr<WindowRun>& run, const WindowTexts& t, const Palette& p) {
  const WindowSignals& s = run->s;
  // The three pages are in the tree at the same time; the page signal decides which one is shown,
  // so a page change rebuilds nothing.
  Element page = tolvui::column().with_flex(1).with_width(Length::fill()).with_height(Length::fill()).with_gap(12)
                     .with_padding({40, 0, 40, 0}).visible_by([page = s.page] { return page.get() == 0; });
  page.push(text_label(t.intro, 13, p.text_secondary).with_width(Length::fill()));
  page.push(hint_label(t.install_dir_hint, p.text_muted));

  Element data = tolvui::column().with_width(Length::fill()).with_gap(4);
  Element box = tolvui::Checkbox::make(t.user_data_label, s.delete_user_data)
                    .click([s](tolvui::EventContext&) {
                      // The box ticks only through the card's confirmation.
                      if (s.delete_user_data.get()) {
                        // Taking the tick away needs no confirmation, so the signal changes at
                        // once; the other branch leaves it false until the card's button sets it.
                        s.delete_user_data.set(false);
                      } else {
                        s.overlay_open.set(true);
                      }
                    });
  box.widget_as<tolvui::Checkbox>()->set_tone(tolvui::Tone::of(tolvui::Tone::Kind::Danger));
  data.push(std::move(box));
  data.push(hint_label(t.data_dir_text, p.text_muted));
  // The sentence is fixed when the page is built, so the test is made once and its result
  // captured; a reference to `t` would tie the closure to the lifetime of the texts.
  data.push(hint_label(t.state_files_sentence, p.text_muted).visible_by([shown = !t.state_files_sentence.empty()] { return shown; }));
  page.push(std::move(data));

  page.push(tolvui::Checkbox::make("删除前备份配置数据到桌面（推荐）", s.backup_first).enabled_if(s.delete_user_data));

  // Without cache folders the group is left out, and clear_cache keeps its starting value, true,
  // which start_uninstall passes on all the same.
  if (t.show_cache_group) {
    Element cache = tolvui::column().with_width(Length::fill()).with_gap(4);
    cache.push(tolvui::Checkbox::make(t.cache_label, s.clear_cache));
    cache.push(hint_label(t.cache_sentence, p.text_muted));
    page.push(std::move(cache));
  }

  page.push(spacer_flex());
  page.push(tolvui::Checkbox::make("我已确认，继续卸载", s.confirmed));
  Element buttons = tolvui::row().with_width(Length::fill()).with_gap(10);
  buttons.push(spacer_flex());
  buttons.push(fixed_button("开始卸载", 120, 42, 8).background(p.error).text_colour(kWhite).enabled_if(s.confirmed)
                   .click([run](tolvui::EventContext&) { start_uninstall(run); }));
  // Nothing has changed yet: the lock goes, and so does the process.
  buttons.push(fixed_button("取消", 80, 42, 21).click([run](tolvui::EventContext&) {
    release_installer_lock();
    run->actions.exit_process(0);
  }));
  page.push(std::move(buttons));
  page.push(tolvui::plain().with_height(Length::Px(20)));
  return page;
}

// One line of fixed height, so that a new status text never moves anything else and its box is
// all a status change has to repaint. The box spans the page; its text sits in the middle, under
// the centred heading.
constexpr int32_t kStatusLineHeight = 20;

Element progress_page(const std::shared_ptr<WindowRun>& run, const Palette& p) {
  const WindowSignals& s = run->s;
  Element page = tolvui::column().with_flex(1).with_width(Length::fill()).with_height(Length::fill())
                     .with_padding({56, 0, 56, 0}).visible_by([page = s.page] { return page.get() == 1; });
  page.push(spacer_flex());
  Element middle = tolvui::column().with_width(Length::fill()).with_gap(10).cross_align(Align::Center);
  middle.push(text_label("正在卸载，请稍候...", 14, p.text_primary));
  Element status = tolvui::Label::from_signal(s.status_text).font_size(12).text_colour(p.text_secondary)
                       .with_width(Length::fill()).with_height(Length::Px(kStatusLineHeight));
  if (auto* label = status.widget_as<tolvui::Label>()) {
    label->set_max_lines(1);
    label->set_ellipsis(tolvui::Label::Ellipsis::End);
    label->set_align(tolvui::TextAlign::Center);
    // status_line_node only compares this address with the widgets in the tree and never reads
    // through it, so a label that has left the tree is simply not found.
    run->status_widget = label;
  }
  middle.push(std::move(status));
  page.push(std::move(middle));
  page.push(spacer_flex());
  return page;
}

// Shows one of two results: `clean` brings the success block, joined by the reboot block when a
// restart is needed, and otherwise the residue block shows the summary. After a run that is not
// clean the page does not mention a restart, though finish_uninstall still counts it in the exit
// code.
Element finish_page(const std::shared_ptr<WindowRun>& run, const WindowTexts& t, const Palette& p) {
  const WindowSignals& s = run->s;
  Element page = tolvui::column().with_flex(1).with_width(Length::fill()).with_height(Length::fill())
                     .with_padding({48, 0, 48, 0}).visible_by([page = s.page] { return page.get() == 2; });
  page.push(spacer_flex());
  const auto block = [](uint32_t gap) {
    return tolvui::column().with_width(Length::fill()).with_gap(gap).cross_align(Align::Center);
  };
  Element success = block(8).visible_if(s.clean);
  success.push(text_label("✓", 44, p.success));
  success.push(text_label("卸载完成", 18, p.text_primary));
  success.push(text_label(t.removed_line, 13, p.text_secondary));
  page.push(std::move(success));
  Element reboot = block(4).visible_by([s] { return s.clean.get() && s.reboot.get(); });
  reboot.push(tolvui::plain().with_height(Length::Px(10)));
  reboot.push(text_label("部分文件正被占用，需重启电脑才能彻底清除", 12, p.warning).with_width(Length::fill()));
  reboot.push(text_label("已排入系统清理队列，重启后将自动删除", 11, p.text_muted).with_width(Length::fill()));
  page.push(std::move(reboot));
  Element residue = block(8).visible_by([s] { return !s.clean.get(); });
  residue.push(text_label("！", 44, p.warning));
  residue.push(text_label("卸载完成，但有项目未能清除", 18, p.text_primary));
  residue.push(tolvui::Label::from_signal(s.summary).font_size(12).text_colour(p.text_secondary).with_width(Length::fill()));
  page.push(std::move(residue));
  page.push(spacer_flex());
  page.push(fixed_button("完 成", 200, 48, 8).self_align(Align::Center).background(p.accent).text_colour(kWhite)
                .click([run](tolvui::EventContext&) { finish_uninstall(*run); }));
  page.push(tolvui::plain().with_height(Length::Px(20)));
  return page;
}

Element delete_card_layer(const WindowSignals& s, const WindowTexts& t, const Palette& p) {
  Element card = tolvui::column().with_width(Length::Px(360)).radius(14).background(p.bg_primary).with_gap(14)
                     .with_padding(tolvui::Edges::all(22)).self_align(Align::Center);
  card.align_self_y = Align::Center;
  card.push(text_label("删除用户数据", 17, p.text_primary).with_width(Length::fill()));
  card.push(text_label(t.confirm_text, 13, p.text_secondary).with_width(Length::fill()));
  card.push(text_label(t.overlay_note, 12, p.text_muted).with_width(Length::fill())
                .visible_by([shown = !t.overlay_note.empty()] { return shown; }));
  Element buttons = tolvui::row().with_width(Length::fill()).with_gap(10);
  buttons.push(spacer_flex());
  // Closing the card is enough: it opens only from an unticked box, so delete_user_data is still
  // false.
  buttons.push(fixed_button("取消", 80, 38, 8).click([s](tolvui::EventContext&) { s.overlay_open.set(false); }));
  buttons.push(fixed_button("确定删除", 100, 38, 8).background(p.error).text_colour(kWhite).click([s](tolvui::EventContext&) {
    s.delete_user_data.set(true);
    s.overlay_open.set(false);
  }));
  card.push(std::move(buttons));
  return tolvui::DragArea::make(s.overlay_open, std::move(card)).background(tolvui::rgba(0, 0, 0, 120));
}

}  // namespace

// Spaces around the value and leading # signs are dropped, then exactly six characters must be
// left. " #D32F2F " gives 0xD32F2F, while "#fff" or a colour name gives the default.
Colour theme_color(std::string_view value, uint32_t default_rrggbb) {
  std::string_view t = trim(value);
  while (!t.empty() && t.front() == '#') t.remove_prefix(1);
  return tolvui::hex(six_hex_digits(t).value_or(default_rrggbb) & 0xFFFFFFu);
}

// The defaults hold on white: text and the white labels of the red and accent buttons 4.5:1,
// the muted hints 3:1 (the contrast test of window_test.cpp checks every text the pages draw).
Palette palette_of(const ThemeInfo& theme) {
  // Filled by position, so the order here must follow the fields of Palette. The colours fall back
  // one by one: a bad value costs the theme that colour and not the others.
  return {theme_color(theme.bg_primary, 0xFFFFFF), theme_color(theme.text_primary, 0x191919),
          theme_color(theme.text_secondary, 0x6B6B6B), theme_color(theme.text_muted, 0x808080),
          theme_color(theme.success, 0x15803D), theme_color(theme.warning, 0xB45309),
          theme_color(theme.error, 0xD32F2F), theme_color(theme.accent, 0x2563C4)};
}

// The flag decides before the environment is looked at. Of the variable's values only an empty
// text and "0" leave the choice open; anything else, even "false", means Soft.
Renderer choose_renderer(const std::vector<std::string>& args, const std::optional<std::string>& soft_env) {
  if (std::find(args.begin(), args.end(), "--soft-render") != args.end()) return Renderer::Soft;
  if (soft_env && !soft_env->empty() && *soft_env != "0") return Renderer::Soft;
  return Renderer::Auto;
}

// Bounds the size in logical pixels so that the pixmap drawn at `scale` stays within the
// renderer's side and byte limits. The width is settled first and the height gives way to it.
WinSize clamp_window_size(WinSize requested, float scale) {
  int32_t w = std::clamp(requested.w, kMinWindowSide, kMaxWindowSide);
  int32_t h = std::clamp(requested.h, kMinWindowSide, kMaxWindowSide);
  // A scale that is zero, negative, infinite or not a number would spoil the divisions below and
  // counts as 1.
  const double s = std::isfinite(scale) && scale > 0 ? double(scale) : 1.0;
  // Applied after the clamp, so at a large scale the result may be smaller than kMinWindowSide:
  // the pixmap limit wins.
  const auto side_cap = int32_t(std::floor(double(tolvui::kMaxPixmapSide) / s));
  w = std::min(w, side_cap);
  h = std::min(h, side_cap);
  // At an extreme scale the side cap, and with it w, can be 0; the floor of 1 keeps the next line
  // from dividing by zero.
  const double device_w = std::max(1.0, std::round(w * s));
  // A pixel takes 4 bytes. Were the limit 4,000,000 bytes, a window 500 wide at scale 2 would be
  // 1000 device pixels wide and could have 1000 rows, so a height of 600, or 1200 rows, is cut to
  // 500.
  const double rows = std::floor(double(tolvui::kMaxPixmapBytes) / 4 / device_w);
  if (std::round(h * s) > rows) h = int32_t(std::floor(rows / s));
  return {w, h};
}

WindowTexts window_texts(const fs::path& install_dir, const fs::path& data_dir) {
  const AppManifest& m = meta::manifest();
  const std::string& name = meta::display_name();
  WindowTexts t;
  t.title = fmt::format("{} 卸载程序", name);
  t.intro = fmt::format("即将从您的电脑中卸载 {}，请确认：", name);
  t.version = m.app.version;
  t.removed_line = fmt::format("{} 已从您的电脑中移除", name);
  t.user_data_label = meta::user_data_label();
  t.cache_label = std::string(trim(m.strings.cache_label));
  if (t.cache_label.empty()) t.cache_label = "清除本地缓存";
  // Has to be set before confirm_text, which puts it in place of {path}.
  t.data_dir_text = shown_path(data_dir);
  const std::string hint = meta::state_files_hint();
  // Without a hint both texts stay empty, and the page and the card hide their lines.
  if (!hint.empty()) {
    t.state_files_sentence = fmt::format("勾选「{}」时，还将一并删除 {}", t.user_data_label, hint);
    t.overlay_note = fmt::format("另含 {}。", hint);
  }
  const std::vector<std::string> none;
  // `none` lives as long as this reference, so missing local data reads as an empty list and the
  // code below needs no second check.
  const std::vector<std::string>& caches = meta::local_data() ? meta::local_data()->cache_dirs : none;
  t.show_cache_group = !caches.empty();
  std::string joined;
  // Puts the separator before each folder but the first: "a" and "b" become "a、b".
  for (size_t i = 0; i < caches.size(); ++i) joined += (i ? "、" : "") + caches[i];
  t.cache_sentence = fmt::format("%LOCALAPPDATA%\\{} 下的 {}", meta::app_id(), joined);
  std::string confirm(trim(m.strings.delete_data_confirm));
  if (confirm.empty()) confirm = "将永久删除 {path} 下的所有数据，卸载后无法恢复。\n\n确定要勾选删除吗？";
  t.confirm_text = replace_all(std::move(confirm), "{path}", t.data_dir_text);
  t.install_dir_hint = fmt::format("安装位置：{}", shown_path(install_dir));
  return t;
}

std::string_view placeholder_logo_png() {
  // The length is given because PNG data contains zero bytes, at which a plain C string would end.
  // The array is static, so the view stays valid.
  return {reinterpret_cast<const char*>(kPlaceholderLogo), sizeof kPlaceholderLogo};
}

// A missing or empty logo is replaced by the placeholder. One above the image size limit gives no
// bytes at all, not the placeholder, so the caller must accept an empty result.
std::string logo_for_window(const std::optional<std::string>& archive_logo) {
  if (!archive_logo || archive_logo->empty()) return std::string(placeholder_logo_png());
  if (archive_logo->size() > tolvui::max_image_bytes()) return {};
  return *archive_logo;
}

Element hint_label(std::string text, Colour muted) {
  return text_label(std::move(text), 11, muted).with_width(Length::fill()).with_padding({26, 0, 0, 0});
}

WindowActions real_window_actions() {
  WindowActions a;
  a.start_thread = [](std::function<void()> fn) -> Result<void> {
    // Starting a thread throws std::system_error when the system cannot provide one. It becomes a
    // Result here, so that start_uninstall can put the reason on the finish page instead of the
    // exception leaving a click handler.
    try {
      start_detached_thread(std::move(fn));
      return {};
    } catch (const std::system_error& e) {
      return fail("{}", e.what());
    }
  };
  a.worker = ui_worker_main;
  // std::exit runs the destructors of static objects but does not unwind the stack, so locals of
  // the callers, the window among them, are not destroyed and must not be needed for cleanup.
  a.exit_process = [](uint32_t code) { std::exit(static_cast<int>(code)); };
  return a;
}

bool send_to_window(WindowRun& run, UiMsg message) { return !run.sender.send(std::move(message)).has_value(); }

namespace {

// Tries the remembered node first and checks it again on each call, since the tree may have
// changed; otherwise it goes through the slots and remembers the match. An empty result means the
// status line is not in the tree.
std::optional<tolvui::NodeId> status_line_node(WindowRun& run, const tolvui::NodeTree& tree) {
  const auto holds_status = [&](tolvui::NodeId id) {
    const tolvui::Node* n = tree.node(id);
    // The null test matters: without it a node that has no widget would match a status_widget that
    // was never set.
    return n && run.status_widget && n->widget.get() == run.status_widget;
  };
  if (run.status_node && holds_status(*run.status_node)) return run.status_node;
  run.status_node.reset();
  for (uint32_t i = 0; i < tree.slots.size(); ++i) {
    const tolvui::NodeId id{i, tree.slots[i].generation};
    if (tree.slots[i].node && holds_status(id)) return run.status_node = id;
  }
  return std::nullopt;
}

}  // namespace

// Empties the channel in one go, so of several status texts waiting for the same frame only the
// last is seen. Called from the frame hook with the tree; without a tree the signals are still
// set, but no smaller repaint area is given.
tolvui::EventOutcome drain_worker_messages(WindowRun& run, const tolvui::NodeTree* tree) {
  bool finished = false, status_changed = false;
  while (std::optional<UiMsg> message = run.receiver.try_recv()) {
    if (const auto* status = std::get_if<UiStatus>(&*message)) {
      run.s.status_text.set(status->text);
      status_changed = true;
    } else if (const auto* done = std::get_if<UiFinished>(&*message)) {
      run.s.clean.set(done->clean);
      run.s.reboot.set(done->reboot);
      run.findings = done->findings;
      if (!done->clean) run.s.summary.set(done->summary);
      // Set after the result signals, so that the finish page already has its values when it
      // becomes visible.
      run.s.page.set(2);
      finished = true;
    }
  }
  // Waits until the loop is done, because finish_uninstall needs the findings and the signals just
  // set. The exchange clears the request, so it is carried out once.
  if (finished && std::exchange(run.close_pending, false)) finish_uninstall(run);
  tolvui::EventOutcome outcome;
  if (status_changed && !finished && tree) {
    // Only the status line changed: the next frame repaints its box alone. A page change keeps
    // the full frame the page's signal gives.
    if (std::optional<tolvui::NodeId> node = status_line_node(run, *tree); node && tree->is_shown(*node)) {
      outcome.repaint_rect = tree->absolute_rect(*node);
    }
  }
  return outcome;
}

UninstallWindow build_uninstall_window(WindowInputs in) {
  const AppManifest& m = meta::manifest();
  UninstallWindow w;
  w.size = clamp_window_size(m.ui.uninstall_win, in.scale);
  w.texts = window_texts(in.install_dir, in.data_dir);
  w.palette = palette_of(m.theme);

  WindowSignals& s = w.signals;
  // These are the choices a user gets without touching anything: caches cleared, user data kept.
  // The start button stays disabled until `confirmed` is ticked.
  s.page = tolvui::Signal<size_t>::make(0);
  s.delete_user_data = tolvui::Signal<bool>::make(false);
  s.clear_cache = tolvui::Signal<bool>::make(true);
  s.backup_first = tolvui::Signal<bool>::make(true);
  s.confirmed = tolvui::Signal<bool>::make(false);
  s.overlay_open = tolvui::Signal<bool>::make(false);
  s.status_text = tolvui::Signal<std::string>::make("正在准备卸载...");
  s.clean = tolvui::Signal<bool>::make(false);
  s.reboot = tolvui::Signal<bool>::make(false);
  s.summary = tolvui::Signal<std::string>::make("");
  s.install_dir_text = tolvui::Signal<fs::path>::make(in.install_dir);

  auto channel = tolvui::make_ui_channel<UiMsg>();
  w.waker = channel.waker;
  // Filled by position, so the first five fields of WindowRun must keep their order; the others
  // take their defaults. in.actions is spent after this, while in.logo is still needed below.
  w.run = std::make_shared<WindowRun>(
      WindowRun{s, std::move(in.actions), std::move(channel.sender), std::move(channel.receiver), in.data_dir});
  // The hook keeps the run alive through its own shared_ptr, and is the one place here where the
  // worker's messages are read.
  tolvui::add_frame_hook(
      [run = w.run](tolvui::NodeTree& tree, tolvui::NodeId) { return drain_worker_messages(*run, &tree); });

  const Palette& p = w.palette;
  Element bar = tolvui::row().with_width(Length::fill()).with_height(Length::Px(36)).cross_align(Align::Center)
                    .background(p.bg_primary).caption();
  bar.push(tolvui::plain().with_width(Length::Px(14)));
  bar.push(text_label(w.texts.title, 12, p.text_muted));
  bar.push(spacer_flex());
  bar.push(tolvui::CaptionButton::make(tolvui::CaptionButton::Kind::Minimize).text_colour(p.text_secondary));
  bar.push(tolvui::CaptionButton::make(tolvui::CaptionButton::Kind::Close).text_colour(p.text_secondary));

  Element header = tolvui::column().with_width(Length::fill()).with_gap(8).cross_align(Align::Center)
                       .with_padding({0, 18, 0, 18});
  header.push(tolvui::ImageView::make(logo_for_window(in.logo)).with_width(Length::Px(52)).with_height(Length::Px(52)));
  header.push(text_label(meta::display_name(), 17, p.text_primary));
  header.push(text_label(w.texts.version, 11, p.text_muted));

  const auto width = uint32_t(w.size.w), height = uint32_t(w.size.h);
  Element column = tolvui::column().with_width(Length::Px(width)).with_height(Length::Px(height)).background(p.bg_primary);
  column.push(std::move(bar));
  column.push(std::move(header));
  // The pages scroll when the work area cannot hold them (fit_window_height).
  Element pages = tolvui::scroll_column().with_flex(1).with_width(Length::fill()).clip();
  pages.push(confirmation_page(w.run, w.texts, p));
  pages.push(progress_page(w.run, p));
  pages.push(finish_page(w.run, w.texts, p));
  // fit_window_height finds the pages as the last child of this column, so nothing may be pushed
  // after them.
  column.push(std::move(pages));

  w.root = tolvui::stack().with_width(Length::Px(width)).with_height(Length::Px(height));
  // The column must come first: fit_window_height takes the root's first child for it, and the
  // card's layer has to lie above it.
  w.root.push(std::move(column));
  w.root.push(delete_card_layer(s, w.texts, p));

  w.options.resizable = false;
  w.options.own_caption = true;
  w.options.background = p.bg_primary;
  w.options.follows_theme_background = false;
  // The answer says whether the window may close. On the finish page a close does the same as the
  // button there.
  w.on_close = [run = w.run](tolvui::EventContext&) {
    switch (run->s.page.get()) {
      case 0: return true;  // nothing changed: the run loop ends and the entry releases the lock
      case 1: run->close_pending = true; return false;  // the steps must not stop half-way
      default: finish_uninstall(*run); return true;
    }
  };
  return w;
}

// The work area comes in device pixels and the size in logical ones. A 1920 by 1080 area at scale
// 1.5 holds 1280 by 720, so a window of 480 by 800 becomes 480 by 720. An area without width or
// height leaves the size as it is.
WinSize fit_to_work_area(WinSize size, float scale, WinSize work) {
  if (work.w <= 0 || work.h <= 0) return size;
  const double s = std::isfinite(scale) && scale > 0 ? double(scale) : 1.0;
  const auto most = [s](int32_t device) { return std::max(1, int32_t(std::floor(device / s))); };
  return {std::min(size.w, most(work.w)), std::min(size.h, most(work.h))};
}

// Grows the window to its content and never shrinks it for having little; only the limits can make
// it smaller. It relies on the tree's shape from build_uninstall_window and returns the size
// unchanged if the root or the column has no children.
WinSize fit_window_height(UninstallWindow& w, tolvui::WindowState& window, float scale, std::optional<WinSize> work) {
  tolvui::NodeTree& tree = window.tree();
  const tolvui::Node* root = tree.root ? tree.node(*tree.root) : nullptr;
  if (root == nullptr || root->children.empty()) return w.size;
  const tolvui::NodeId root_id = *tree.root, column_id = root->children.front();
  const tolvui::Node* column = tree.node(column_id);
  if (column == nullptr || column->children.empty()) return w.size;
  const tolvui::NodeId pages_id = column->children.back();
  // Measured as the window will draw it: text at another scale rounds to other heights, and a
  // page fitted to them overflows by a pixel or two and shows a scroll bar.
  window.set_scale(scale);
  // Unbounded, the flexible spacers take nothing: what is left is the pages' content.
  const tolvui::TextExtent content =
      tolvui::measure_node(tree, column_id, {w.size.w, tolvui::AxisMode::Exact}, {0, tolvui::AxisMode::Unbounded}, window.text());
  WinSize fitted = w.size;
  // Clamped again, since the measured height has not been through the pixmap limits; the work area
  // then has the last word.
  if (content.height > fitted.h) fitted = clamp_window_size({w.size.w, content.height}, scale);
  if (work) fitted = fit_to_work_area(fitted, scale, *work);
  // Both carry fixed pixel sizes from the build, so changing only one would leave the other at the
  // old size.
  for (const tolvui::NodeId id : {root_id, column_id}) {
    if (tolvui::Node* n = tree.node(id)) {
      n->width = Length::Px(uint32_t(fitted.w));
      n->height = Length::Px(uint32_t(fitted.h));
    }
  }
  // Each page fills the height left under the header, or scrolls when its content needs more.
  tolvui::layout_window(tree, fitted.w, fitted.h, window.text());
  const tolvui::Node* pages = tree.node(pages_id);
  if (pages != nullptr) {
    const int32_t room = pages->rect.h, width = pages->rect.w;
    // A copy, so that the loop does not depend on the node's own list while the tree is measured
    // and changed.
    const std::vector<tolvui::NodeId> kids = pages->children;
    for (const tolvui::NodeId id : kids) {
      const tolvui::TextExtent need =
          tolvui::measure_node(tree, id, {width, tolvui::AxisMode::Exact}, {0, tolvui::AxisMode::Unbounded}, window.text());
      // With 400 of room, a page needing 300 is stretched to 400, which gives its flexible spacers
      // something to fill, and one needing 520 gets 520 and scrolls. `room` comes from the layout
      // just made, so that has to run first.
      if (tolvui::Node* n = tree.node(id)) n->height = Length::Px(uint32_t(std::max({room, need.height, 0})));
    }
  }
  w.size = fitted;
  return fitted;
}

void set_window_host(WindowHost host) { window_host() = std::move(host); }

void run_in_platform_window(WindowHostSpec app, UninstallWindow w) {
  auto text = tolvui::TextSystem::create();
  if (!text) {
    std::fprintf(stderr, "[uninstall] 无法创建文字系统: %s\n", text.error().message.c_str());
    return;
  }
  // The tree moves out of `w` here; from now on it is reached through the state, which is why
  // fit_window_height takes both.
  auto state = std::make_unique<tolvui::WindowState>(std::move(w.root), w.options, std::move(*text));
  state->set_close_callback(w.on_close);
  // Fitted to the work area it opens in: at 150 % a window grown to its content can be taller
  // than a small screen, and would sit under the taskbar with its buttons out of reach.
  const std::optional<tolvui::platform::PrimaryWorkArea> area = tolvui::platform::primary_work_area();
  // Without a known work area the window is fitted at scale 1 and limited by its own bounds alone.
  const float scale = area ? area->scale : 1.0f;
  const WinSize fitted =
      fit_window_height(w, *state, scale, area ? std::optional(WinSize{area->width, area->height}) : std::nullopt);
  // Replaces the size run_uninstall_ui entered, which was taken before the content had been
  // measured.
  app.window.width = fitted.w;
  app.window.height = fitted.h;
  // `w` keeps the signals and the run the tree's actions hold until the loop ends.
  tolvui::platform::run(std::move(app), tolvui::window_handler_over(std::move(state)), w.waker, std::nullopt);
}

void run_uninstall_ui(const std::vector<std::string>& args) {
  WindowInputs in;
  in.install_dir = meta::install_dir();
  in.data_dir = meta::data_dir();
  in.logo = meta::logo_bytes();
  UninstallWindow w = build_uninstall_window(std::move(in));
  WindowHostSpec spec;
  spec.window.title = w.texts.title;
  spec.window.width = w.size.w;
  spec.window.height = w.size.h;
  spec.window.background = w.palette.bg_primary;
  spec.window.resizable = false;
  spec.window.custom_frame = true;
  spec.renderer = choose_renderer(args, env_text("TOLV_SOFT_RENDER"));
  // The host must have been set with set_window_host before this; with none, the window just built
  // is dropped and nothing opens.
  if (window_host()) window_host()(std::move(spec), std::move(w));
}

}  // namespace kavelune::uninstall
