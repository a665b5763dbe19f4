#include "kavelune/config/config.h"

#include <algorithm>
#include <cctype>

#include "kavelune/base/utf8.h"

namespace kavelune::config {

std::vector<MixModeConfig> default_mix_modes() {
  MixModeConfig quick;
  quick.id = "quick_mix";
  quick.name = "\u5FEB\u6377";  // 快捷
  quick.short_name = "\u5FEB";  // 快
  quick.trigger_keys = {"semicolon"};
  quick.members = {"quick_input.calc", "quick_input.number", "quick_input.date",
                   "quick_input.repeat", "$primary_pinyin", "english"};
  quick.candidate_layout = CandidateLayout::vertical;
  quick.free_input = FreeInputMode::auto_;
  quick.free_input_takes_select_keys = true;
  return {quick};
}

std::vector<std::string> default_chinese_pairs() {
  return {"\uFF08\uFF09", "\u3010\u3011", "\uFF5B\uFF5D", "\u300A\u300B", "\u3008\u3009",
          "\u300C\u300D", "\u300E\u300F", "\u201C\u201D", "\u2018\u2019"};
}

std::vector<std::string> default_english_pairs() { return {"()", "[]", "{}", "\"\"", "''"}; }

std::vector<std::string> default_url_prefixes() {
  return {"www.", "http", "https", "ftp.", "bbs."};
}

std::vector<std::string> default_toggle_mode_keys() { return {"lshift", "rshift"}; }
std::vector<std::string> default_page_keys() { return {"pageupdown", "minus_equal"}; }
std::vector<std::string> default_highlight_keys() { return {"arrows", "tab"}; }

std::vector<std::string> default_status_items() {
  return {"schema", "punct", "full_width", "s2t", "caps"};
}

namespace {

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

PreeditDisplay parse_preedit_display(std::string_view text) {
  const std::string_view t = trim(text);
  if (equals_ascii_nocase(t, "candidate_top")) return PreeditDisplay::candidate_top;
  if (equals_ascii_nocase(t, "candidate_inline")) return PreeditDisplay::candidate_inline;
  return PreeditDisplay::app_inline;
}

}  // namespace kavelune::config
