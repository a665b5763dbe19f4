// The popup menu's tree, built afresh each time from the input state, the schemes, the themes,
// the focused program's rule and the icon settings; and the small context menus of the
// candidate rows, the status tip, the content tip and the diagnostics window.
#include "kavelune/base/utf8.h"
#include "kavelune/config/variant.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/menu/candidate_ops.h"
#include "kavelune/coordinator/menu/menu_feature.h"
#include "kavelune/coordinator/resources/themes.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::menu {

namespace {

// Turns current state into plain MenuItem trees: each node carries a label, children, an action
// byte, a sub-index byte, and enabled and ticked flags. No action runs here; a choice is described
// entirely by its action and sub-index. The main builder copies each piece of shared state in its
// own short step, then assembles the branches from those copies and joins them in display order.
// The candidate menu likewise copies its row out of the input state before it consults the store
// or the quick-format adjustments. Because a tree is a snapshot, ticks and greying show the state
// at build time.
MenuItem item(std::string label, Action action, uint8_t sub = 0, bool ticked = false, bool enabled = true) {
  return MenuItem{std::move(label), {}, static_cast<uint8_t>(action), sub, enabled, ticked};
}
// A submenu entry is always enabled, so it can be opened even when every leaf inside it is greyed.
MenuItem submenu(std::string label, std::vector<MenuItem> children) {
  return MenuItem{std::move(label), std::move(children), static_cast<uint8_t>(Action::Submenu), 0, true, false};
}
MenuItem separator() { return MenuItem{{}, {}, static_cast<uint8_t>(Action::Separator), 0, false, false}; }
MenuItem label_item(std::string label) { return MenuItem{std::move(label), {}, static_cast<uint8_t>(Action::Label), 0, false, false}; }

// Menu positions travel as the item's sub-index byte.
uint8_t position_byte(size_t i) { return static_cast<uint8_t>(std::min<size_t>(i, 255)); }

}  // namespace

bool MenuFeature::dev_variant() const { return options_.dev_variant.value_or(config::is_dev_variant()); }

// Goes from the focused pid to its recorded name. The result is empty both when the pid is 0 and
// when no name is recorded for it; build_menu_model treats either as an unknown program. The first
// lock is released before the second is taken, so the two are never held together here.
std::string MenuFeature::focused_process_name() {
  host::HostState& h = CoreAccess::host(core_);
  uint32_t pid = 0;
  {
    std::lock_guard lock(h.rule_mutex);
    pid = h.rule.pid;
  }
  if (pid == 0) return {};
  std::lock_guard lock(h.pid_names_mutex);
  auto it = h.pid_names.find(pid);
  return it == h.pid_names.end() ? std::string() : it->second;
}

// Returns a copy taken under the icon's mutex, or nullopt when there is no icon state, which the
// menu shows as a single greyed line.
std::optional<IconSettings> MenuFeature::icon_badge_settings() {
  if (!icon_) return std::nullopt;
  std::lock_guard lock(icon_->mutex);
  return icon_->settings;
}

std::vector<MenuItem> MenuFeature::build_menu_model() {
  struct Flags {
    bool chinese, full_width, punct, s2t, toolbar;
    uint8_t filter;
  };
  // The flags are copied out in one call, so the ticks made from them agree with each other even
  // if the input state changes during the build.
  const Flags f = CoreAccess::with_input(core_, [](const InputState& s) {
    return Flags{s.chinese_mode, s.full_width, s.chinese_punct, s.s2t, s.toolbar_visible, s.filter_mode};
  });
  engine::EngineManager& engines = core_.engines();

  // English and the schemes behave as one choice: in English mode this entry is ticked and no
  // scheme is, even though the engine still has a current scheme.
  std::vector<MenuItem> schemes{item("英文", Action::SetEnglish, 0, !f.chinese)};
  const std::vector<std::string> ids = engines.available_schemas();
  if (!ids.empty()) {
    schemes.push_back(separator());
    const std::string active = engines.current_schema_id();
    for (size_t i = 0; i < ids.size(); ++i) {
      // The sub-index is the position in ids, not the row in the menu, which sits two lower
      // because of the English entry and the separator. The first scheme is row 2 with sub-index
      // 0.
      schemes.push_back(item(engines.schema_name(ids[i]), Action::SelectSchema, position_byte(i), f.chinese && ids[i] == active));
    }
  }

  // The sub-index follows menu order while the stored byte runs the other way: stored 2 ticks
  // sub-index 0, and stored 0 ticks sub-index 2. Code that handles the choice must not take the
  // sub-index for the stored byte.
  std::vector<MenuItem> filters{item("智能模式", Action::SetFilterMode, 0, f.filter == 2),
                                item("常用字", Action::SetFilterMode, 1, f.filter == 1),
                                item("全部字符", Action::SetFilterMode, 2, f.filter == 0)};

  std::vector<MenuItem> themes;
  const auto names = resources::list_theme_names(core_);
  const std::string current = resources::selected_theme_name(core_);
  for (size_t i = 0; i < names.size(); ++i) {
    // Each pair holds the name compared with the selection first and the text shown second.
    themes.push_back(item(names[i].second, Action::SelectTheme, position_byte(i), names[i].first == current));
  }
  if (!names.empty()) themes.push_back(separator());
  uint8_t appearance = 0;
  {
    CoreResources& res = core_.resources();
    std::lock_guard lock(res.appearance_mutex);
    appearance = res.appearance;
  }
  themes.push_back(item("跟随系统", Action::SetAppearance, 0, appearance == 0));
  themes.push_back(item("亮色", Action::SetAppearance, 1, appearance == 1));
  themes.push_back(item("暗色", Action::SetAppearance, 2, appearance == 2));

  // The focused program's rule.
  const std::string process = focused_process_name();
  const bool known = !process.empty();
  // 2 means "follow the global setting". It stands when the program is unknown, so the first entry
  // of both lists is ticked though greyed.
  uint8_t initial_mode = 2, initial_punct = 2;
  if (known) {
    host::HostState& h = CoreAccess::host(core_);
    std::lock_guard lock(h.app_rules_mutex);
    // The rule pointer is used only while the lock is held; just the two derived bytes leave this
    // block.
    const config::AppCompatRule* rule = h.app_rules.find_rule(process);
    initial_mode = host::initial_mode_of(rule);
    initial_punct = host::initial_punct_of(rule);
  }
  host::AppRuleState rule_state;
  {
    host::HostState& h = CoreAccess::host(core_);
    std::lock_guard lock(h.rule_mutex);
    rule_state = h.rule;
  }
  // Sub-index and stored mode differ here: 0 stands for mode 2 (global), 1 for mode 0 (English)
  // and 2 for mode 1 (Chinese). A rule that starts a program in English therefore ticks sub-index
  // 1.
  auto initial_items = [&](Action action, uint8_t m) {
    return std::vector<MenuItem>{item("跟随全局（默认）", action, 0, m == 2, known), item("英文", action, 1, m == 0, known),
                                 item("中文", action, 2, m == 1, known)};
  };
  // The first-show entries use the stored value itself as sub-index, though the list starts with
  // 1. The pairing entries do not: sub-index 0 is ticked for 2, 1 for 1, and 2 for 0.
  const uint8_t first = rule_state.first_show_mode, pair = rule_state.auto_pair;
  std::vector<MenuItem> per_app{
      label_item(known ? process : "当前应用未知"),
      separator(),
      submenu("初始输入模式", initial_items(Action::SetInitialMode, initial_mode)),
      submenu("初始标点模式", initial_items(Action::SetInitialPunct, initial_punct)),
      separator(),
      submenu("候选窗首显", {item("快速显示（默认）", Action::SetFirstShowMode, 1, first == 1, known),
                             item("等待精确坐标（较慢）", Action::SetFirstShowMode, 0, first == 0, known),
                             item("立即显示（最快，可能抖动）", Action::SetFirstShowMode, 2, first == 2, known)}),
      submenu("符号自动配对", {item("跟随全局", Action::SetAutoPairRule, 0, pair == 2, known),
                               item("启用", Action::SetAutoPairRule, 1, pair == 1, known),
                               item("禁用", Action::SetAutoPairRule, 2, pair == 0, known)}),
  };

  std::vector<MenuItem> tools{item("截图所有窗口到文件", Action::ScreenshotAllToFile),
                              item("截图候选窗口到剪贴板", Action::ScreenshotCandidateToClipboard),
                              separator(),
                              item("打开应用程序目录", Action::OpenAppDir),
                              item("打开用户数据目录", Action::OpenUserDataDir),
                              item("打开日志目录", Action::OpenLogDir),
                              separator(),
                              item("输入诊断 HUD", Action::ToggleDiagHud, 0, diag_on_.load()),
                              item("密码框强制英文", Action::TogglePasswordSuppress, 0,
                                   CoreAccess::password_suppress(core_).load())};
  const bool dev = dev_variant();
  if (dev) {
    tools.push_back(separator());
    std::vector<MenuItem> icon;
    if (const auto st = icon_badge_settings()) {
      icon.push_back(item("不显示角标", Action::SetBadgeStyle, 0, st->badge_style == 0));
      icon.push_back(separator());
      const char* labels[] = {"右下三角", "最外圈边框", "圆 / 方（已否决）", "环 / 点（已否决）", "底部横条"};
      // Style 0 has its own entry above, so styles 1 to 5 read labels 0 to 4. Adding a style means
      // extending both the array and the loop bound.
      for (uint8_t i = 1; i <= 5; ++i) icon.push_back(item(labels[i - 1], Action::SetBadgeStyle, i, st->badge_style == i));
      icon.push_back(separator());
      icon.push_back(item("全角标记（右上角）", Action::ToggleFullWidthMark, 0, st->full_width_mark));
      // Colour applies to a badge or to the full-width mark, so with style 0 and that mark off the
      // entry is greyed. Its tick still shows the stored setting.
      icon.push_back(item("彩色标记", Action::ToggleColoredMark, 0, st->colored, st->badge_style != 0 || st->full_width_mark));
      icon.push_back(item("烧尺寸档标记", Action::ToggleSizeTierMark, 0, st->size_marks));
      icon.push_back(separator());
      icon.push_back(item("演示动画（外圈跑马灯）", Action::ToggleIconDemo, 0, st->demo));
    } else {
      icon.push_back(label_item("图标共享内存不可用"));
    }
    tools.push_back(submenu("语言栏图标", std::move(icon)));
  }

  std::vector<MenuItem> top;
  top.push_back(submenu("输入方案", std::move(schemes)));
  top.push_back(item("全角", Action::ToggleWidth, 0, f.full_width));
  top.push_back(item("中文标点", Action::TogglePunct, 0, f.punct));
  top.push_back(item("简入繁出", Action::ToggleS2t, 0, f.s2t));
  top.push_back(submenu("检索范围", std::move(filters)));
  top.push_back(separator());
  top.push_back(item("显示工具栏", Action::ToggleToolbar, 0, f.toolbar));
  top.push_back(submenu("主题", std::move(themes)));
  top.push_back(separator());
  top.push_back(item("重载配置", Action::ReloadConfig));
  top.push_back(item("重启服务", Action::RestartService));
  top.push_back(separator());
  top.push_back(submenu("应用独立配置", std::move(per_app)));
  top.push_back(submenu("高级", std::move(tools)));
  top.push_back(separator());
  top.push_back(item("词库管理...", Action::OpenDictManager));
  top.push_back(item("设置...", Action::OpenSettings));
  top.push_back(separator());
  top.push_back(item("关于 v" + options_.version + (dev ? " (Dev)" : ""), Action::About));
  return top;
}

// The row counts from the top of the visible page. The returned index counts through the whole
// list: row 2 on a page starting at 5 gives 7. A row past the page or the list gives no menu at
// all.
std::optional<MenuFeature::ContextMenu> MenuFeature::candidate_context_menu(size_t row) {
  struct Picked {
    Candidate candidate;
    size_t index = 0;
    std::optional<CandidateOpTarget> target;
    std::optional<QuickFormatPlace> quick;
    bool first = false, last = false;
  };
  std::optional<Picked> picked =
      CoreAccess::with_input(core_, [&](InputState& s, const ConfigBundle& cfg) -> std::optional<Picked> {
        const auto [start, end] = CoreAccess::page_range(core_, s, cfg);
        const size_t at = start + row;
        if (s.candidates.empty() || at >= end || at >= s.candidates.size()) return std::nullopt;
        // Everything that depends on the live input state is gathered here by value, since the
        // code below runs after the callback has ended.
        return Picked{s.candidates[at],
                      at,
                      candidate_op_target(s),
                      candidate_quick_format(s, at),
                      at == 0,
                      at + 1 == s.candidates.size()};
      });
  if (!picked) return std::nullopt;
  const Candidate& c = picked->candidate;
  // Both lists below number their operations alike: 0 to the top, 1 up, 2 down, 3 hide or delete,
  // 4 reset. The sub-index carries that number, so reordering the rows is harmless but renumbering
  // them is not.
  const uint8_t op = static_cast<uint8_t>(Action::CandidateMenuOp);
  std::vector<MenuItem> items;
  // A quick format takes precedence over an ordinary target. With neither, the menu holds only the
  // copy entry, without a separator.
  if (picked->quick) {
    const quick::QuickAdjustments adjustments = quick_adjustments();
    auto it = adjustments.find(quick_kind_name_of(picked->quick->kind));
    // An entry whose moved and disabled lists are both empty counts as unadjusted, so reset stays
    // greyed.
    const bool adjusted = it != adjustments.end() && (!it->second.moved.empty() || !it->second.disabled.empty());
    const bool first_of_kind = picked->quick->ordinal == 0;
    items = {MenuItem{"置顶（同类型内）", {}, op, 0, !first_of_kind, false}, MenuItem{"上移", {}, op, 1, !first_of_kind, false},
             MenuItem{"下移", {}, op, 2, true, false}, MenuItem{"隐藏此格式", {}, op, 3, true, false},
             MenuItem{"恢复默认", {}, op, 4, adjusted, false}};
  } else if (picked->target) {
    const CandidateOpTarget& t = *picked->target;
    const bool array_text = is_array_phrase(c);
    bool reorder = !array_text;
    bool move = reorder;
    // On pinyin only command candidates can move step by step; other words can still go to the
    // top, because reorder is left as it was.
    if (t.engine_kind == static_cast<uint8_t>(engine::EngineKind::pinyin)) move = move && is_command(c);
    std::string del = "隐藏候选";
    bool del_enabled = true;
    // The order decides the wording when several flags are set: an array phrase wins and is
    // greyed, then phrase, user word and temporary word. Anything else is merely hidden.
    if (array_text) {
      del = "删除词条";
      del_enabled = false;
    } else if (c.phrase) {
      del = "禁用短语";
    } else if (c.user_word) {
      del = "删除用户词";
    } else if (c.temp_word) {
      del = "删除临时词";
    }
    bool pinned = false;
    // Without a store the candidate counts as unpinned, and reset is greyed.
    if (store::Store* store = CoreAccess::parts(core_).store.get()) {
      auto record = store->get_shadow(core_.engines().storage_schema_id(t.schema), t.code);
      // The outer test is for a successful read, the inner one for a record existing under this
      // code. A candidate with no id passes nullopt rather than an empty id.
      pinned = record && *record &&
               (*record)->has_pin(c.text, c.cand_id.empty() ? std::nullopt : std::optional<std::string_view>(c.cand_id.view()));
    }
    items = {MenuItem{"置顶", {}, op, 0, reorder && !picked->first, false},
             MenuItem{"前移", {}, op, 1, move && !picked->first, false},
             MenuItem{"后移", {}, op, 2, move && !picked->last, false},
             MenuItem{del, {}, op, 3, del_enabled, false},
             MenuItem{"恢复默认", {}, op, 4, pinned, false}};
  }
  if (!items.empty()) items.push_back(separator());
  items.push_back(item("复制", Action::CopyText));
  return ContextMenu{std::move(items), picked->index, c.text};
}

std::vector<MenuItem> MenuFeature::status_tip_menu() {
  // The snapshot has to stay in scope, as st refers into it.
  const auto cfg = core_.config_snapshot();
  const auto& st = cfg->config.ui.status;
  // With permanent display on, showing on focus change has no separate effect to choose, so that
  // entry is greyed while keeping its tick.
  const bool always = equals_ignoring_ascii_case(st.display_mode, "always");
  return {item("常驻显示", Action::ToggleStatusAlways, 0, always),
          item("焦点切换时显示", Action::ToggleStatusShowOnFocus, 0, st.show_on_focus, !always),
          item("固定位置", Action::ToggleStatusFixed, 0, equals_ignoring_ascii_case(st.position_mode, "fixed")),
          item("恢复默认位置", Action::ResetStatusPosition), item("截图此窗口", Action::ScreenshotStatusTip)};
}

std::vector<MenuItem> MenuFeature::tooltip_menu() {
  return {item("复制内容", Action::CopyTooltipText), item("截图此窗口", Action::ScreenshotTooltip)};
}

std::vector<MenuItem> MenuFeature::diag_hud_menu() {
  std::array<bool, 4> sections{};
  {
    std::lock_guard lock(sections_mutex_);
    // Copied under the lock so that the items are built without holding it. The loop below needs
    // one name for each of the four flags, in the same order.
    sections = sections_;
  }
  const char* names[] = {"输入态", "窗口", "TSF", "HostRender"};
  std::vector<MenuItem> shown;
  for (uint8_t i = 0; i < 4; ++i) shown.push_back(item(names[i], Action::ToggleHudSection, i, sections[i]));
  return {item("复制全部内容", Action::CopyHudText), separator(), submenu("显示分类", std::move(shown)), separator(),
          item("停止刷新", Action::ToggleHudFrozen, 0, diag_frozen_.load()),
          item("窗口置顶", Action::ToggleHudTopmost, 0, diag_topmost_.load()), separator(),
          item("关闭诊断 HUD", Action::ToggleDiagHud)};
}

}  // namespace kavelune::coordinator::menu
