#include "kavelune/coordinator/mode_presentation.h"

#include <algorithm>

#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/input_state.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::coordinator {
namespace {

std::string first_char(std::string_view text) {
  if (text.empty()) return {};
  return std::string(text.substr(0, code_point_at(text, 0).length));
}

const config::MixModeConfig* mix_row_at(const config::Config& config, size_t index) {
  const auto& rows = config.schema.mix_modes;
  return index < rows.size() ? &rows[index] : nullptr;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_expression_char(char c) { return (c >= '0' && c <= '9') || std::string_view("()*+-./^").find(c) != std::string_view::npos; }

struct Forms {
  std::string full;
  std::string brief;
};

// How one mode shows.
struct ModeShow {
  // The label's two forms; none when the mode's scheme or row is missing.
  std::optional<Forms> (*label)(const config::Config& config, engine::EngineManager& engines, const ModeView& view);
  // The mode's own candidate_layout setting.
  config::CandidateLayout (*layout)(const config::Config& config, const ModeView& view);
  // The texts the preedit caret is measured in.
  ModePreedit (*preedit)(const ModeView& view);
  ModeComments (*comments)(const ModeView& view);
};

// The modes with partial selection show what was picked after the lead, and the buffer as their
// scheme spells it.
ModePreedit preedit_after_choices(const ModeView& v) {
  return ModePreedit{std::string(v.lead) + std::string(v.mode_text), v.buffer, v.display, v.cursor};
}
ModePreedit preedit_after_lead(const ModeView& v) {
  return ModePreedit{std::string(v.lead), v.buffer, v.buffer, v.cursor};
}
ModePreedit preedit_as_typed(const ModeView& v) { return ModePreedit{"", v.buffer, v.buffer, v.cursor}; }

// In the order of `ExclusiveMode`.
constexpr ModeShow kShows[] = {
    // Temporary pinyin.
    {.label = [](const config::Config&, engine::EngineManager&, const ModeView& v) -> std::optional<Forms> {
       const std::string name = scheme_short_name(v.temp_pinyin_scheme);
       return Forms{"临时" + name, first_char(name)};
     },
     .layout = [](const config::Config& c, const ModeView&) { return c.input.temp_pinyin.candidate_layout; },
     .preedit = preedit_after_choices,
     .comments = [](const ModeView&) { return ModeComments{.slot = 1, .code_hints = true}; }},
    // Temporary English.
    {.label = [](const config::Config&, engine::EngineManager&, const ModeView&) -> std::optional<Forms> {
       return Forms{"临时英文", "英"};
     },
     .layout = [](const config::Config& c, const ModeView&) { return c.input.temp_english.candidate_layout; },
     .preedit = preedit_after_lead,
     .comments = [](const ModeView&) { return ModeComments{.slot = 2}; }},
    // URL.
    {.label = [](const config::Config&, engine::EngineManager&, const ModeView&) -> std::optional<Forms> {
       return Forms{"网址输入", "网址"};
     },
     .layout = [](const config::Config& c, const ModeView&) { return c.input.url.candidate_layout; },
     .preedit = preedit_as_typed,
     .comments = [](const ModeView&) { return ModeComments{.slot = 3}; }},
    // Special: the borrowed scheme's name, icon, layout and templates.
    {.label = [](const config::Config&, engine::EngineManager& engines, const ModeView& v) -> std::optional<Forms> {
       const auto entry = engines.schema_entry(v.exclusive_index);
       if (!entry) return std::nullopt;
       return Forms{entry->name, entry->icon.empty() ? first_char(entry->name) : entry->icon};
     },
     .layout = [](const config::Config&,
                  const ModeView& v) { return static_cast<config::CandidateLayout>(v.special_layout.value_or(0)); },
     .preedit = preedit_after_lead,
     .comments = [](const ModeView& v) { return ModeComments{.own = v.special_comment_templates}; }},
    // Mix: the row's name, layout and templates.
    {.label = [](const config::Config& c, engine::EngineManager&, const ModeView& v) -> std::optional<Forms> {
       const config::MixModeConfig* row = mix_row_at(c, v.exclusive_index);
       if (!row) return std::nullopt;
       const std::string name = row->name.empty() ? "快捷" : row->name;
       const std::string brief = short_label(row->short_name, name, true);
       if (classify_mix_input(c, v) == MixInputClass::FreeText) return Forms{name + "·自由", "字"};
       return Forms{name, brief};
     },
     .layout =
         [](const config::Config& c, const ModeView& v) {
           const config::MixModeConfig* row = mix_row_at(c, v.exclusive_index);
           return row ? row->candidate_layout : config::CandidateLayout::follow;
         },
     .preedit = preedit_after_choices,
     .comments = [](const ModeView& v) { return ModeComments{.mix_row = v.exclusive_index, .code_hints = true}; }},
};

// The row of an active mode; none for `None`.
const ModeShow* show_of(ExclusiveMode mode) {
  const auto index = static_cast<size_t>(mode);
  return index < std::size(kShows) ? &kShows[index] : nullptr;
}

}  // namespace

std::optional<std::string> exclusive_mode_label(const config::Config& config, engine::EngineManager& engines,
                                                const ModeView& view) {
  const ModeShow* show = show_of(view.mode);
  if (!show) return std::nullopt;
  std::optional<Forms> forms = show->label(config, engines, view);
  if (!forms) return std::nullopt;
  const std::string_view style = trim(config.ui.mode_indicator.style);
  if (equals_ignoring_ascii_case(style, "full")) return std::move(forms->full);
  if (equals_ignoring_ascii_case(style, "none")) return std::nullopt;
  return std::move(forms->brief);
}

std::string short_label(std::string_view short_name, std::string_view full_name, bool allow_first_char) {
  const std::string_view trimmed = trim(short_name);
  if (!trimmed.empty()) return std::string(trimmed);
  return allow_first_char ? first_char(full_name) : std::string();
}

std::string scheme_short_name(std::string_view id) {
  if (id == "wubi86") return "五笔";
  if (id == "pinyin") return "拼音";
  if (id == "shuangpin") return "双拼";
  if (id == "wubi86_pinyin") return "五笔拼音";
  return std::string(id);
}

bool is_vertical_layout(const config::Config& config, bool vertical, const ModeView& view) {
  config::CandidateLayout layout = config::CandidateLayout::follow;
  if (view.addword_active) {
    layout = config.input.add_word.candidate_layout;
  } else if (const ModeShow* show = show_of(view.mode)) {
    layout = show->layout(config, view);
  }
  switch (layout) {
    case config::CandidateLayout::vertical: return true;
    case config::CandidateLayout::horizontal: return false;
    default: return vertical;
  }
}

bool sync_vertical_layout(bool& vertical_sent, bool vertical_now) {
  if (vertical_sent == vertical_now) return false;
  vertical_sent = vertical_now;
  return true;
}

bool mode_has_quick_input(const config::MixModeConfig& row) {
  return std::ranges::any_of(row.members, [](const std::string& m) {
    return m == "quick_input.number" || m == "quick_input.date" || m == "quick_input.calc";
  });
}

MixInputClass classify_mix_input(const config::Config& config, const ModeView& view) {
  const config::MixModeConfig* row = mix_row_at(config, view.exclusive_index);
  const config::FreeInputMode free = row ? row->free_input : config::FreeInputMode::off;
  if (free == config::FreeInputMode::always) return MixInputClass::FreeText;
  const std::string_view buffer = view.buffer;
  if (buffer.empty()) return MixInputClass::Code;
  const bool quick = row && mode_has_quick_input(*row);
  const bool automatic = free == config::FreeInputMode::auto_;
  if (!is_ascii_letter(buffer.front())) {
    if (!automatic) return quick ? MixInputClass::QuickInput : MixInputClass::Code;
    return (quick && std::ranges::all_of(buffer, is_expression_char)) ? MixInputClass::QuickInput
                                                                      : MixInputClass::FreeText;
  }
  if (!automatic) return MixInputClass::Code;
  return std::ranges::all_of(buffer, [](char c) { return c >= 'a' && c <= 'z'; }) ? MixInputClass::Code
                                                                                 : MixInputClass::FreeText;
}

std::optional<ModePreedit> mode_preedit_cursor(const ModeView& v) {
  const ModeShow* show = show_of(v.mode);
  if (!show) return std::nullopt;
  return show->preedit(v);
}

ModeComments mode_comments(const ModeView& v) {
  const ModeShow* show = show_of(v.mode);
  return show ? show->comments(v) : ModeComments{};
}

ModeView mode_view(const InputState& s) {
  return ModeView{.mode = s.exclusive_mode,
                  .exclusive_index = s.exclusive_index,
                  .addword_active = s.addword_active,
                  .special_layout = s.mode_input.special_layout,
                  .temp_pinyin_scheme = s.mode_input.scheme,
                  .mode_text = s.mode_text,
                  .buffer = s.mode_input.buffer,
                  .lead = s.mode_input.lead,
                  .display = s.mode_input.display,
                  .cursor = s.mode_input.cursor,
                  .special_comment_templates = &s.mode_input.special_comment_templates};
}

}  // namespace kavelune::coordinator
