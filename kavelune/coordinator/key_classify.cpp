/*
 * Answers questions about virtual keys from the arguments passed in, without touching the input
 * state. One group walks the compiled key table, where the first fitting row decides, and turns
 * its action into a navigation step or a 0-based list row. Another maps a key to its US-layout
 * character, the wider functions falling back on oem_key_char and keypad_char, and tests
 * characters against the scheme's code tables. The separator question joins engine and table: it
 * asks about the active scheme and may look up how the quote key is bound.
 */
#include "kavelune/coordinator/key_classify.h"

#include <algorithm>

#include "kavelune/base/key_codes.h"
#include "kavelune/engine/engine.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/pinyin/display_layout.h"

namespace kavelune::coordinator {
namespace {

using Tag = config::BoundKeyAction::Tag;

// Key-table rows hold their action as a plain byte, so tags are converted before they are
// compared.
constexpr uint8_t tag_byte(Tag tag) { return static_cast<uint8_t>(tag); }

// The first row of `vk` without the Shift prefix.
const KeyBinding* first_unshifted_row(const ConfigBundle& bundle, uint32_t vk) {
  // Row order matters: with two unshifted rows for one key, the later one is never reached.
  for (const KeyBinding& row : bundle.key_table) {
    if (row.vk == vk && row.shift == 0) return &row;
  }
  return nullptr;
}

bool is_letter_vk(uint32_t vk) { return vk >= 'A' && vk <= 'Z'; }
bool is_digit_vk(uint32_t vk) { return vk >= '0' && vk <= '9'; }

// The range test has to come first, as it keeps a character above 127 from indexing past the
// table.
bool in_table(const config::CharTable& table, char32_t c) { return c < 128 && table[static_cast<size_t>(c)]; }

}  // namespace

NavStep classify_nav_key(const ConfigBundle& bundle, const bridge::KeyEvent& event, bool include_symbol_keys,
                         const NavContext& context) {
  const uint8_t shift = (event.modifiers & kModShift) ? 1 : 0;
  const KeyBinding* found = nullptr;
  for (const KeyBinding& row : bundle.key_table) {
    if (row.vk != event.vk || row.shift != shift) continue;
    // Passing over a symbol row doesn't end the search, so a later row for the same key can still
    // decide.
    if (!include_symbol_keys && row.symbol_key) continue;
    found = &row;
    break;
  }
  if (!found) return NavStep::NotMine;
  // Handled ahead of the candidate test below, so that typed input without a list can still be
  // cancelled.
  if (found->action == tag_byte(Tag::Cancel)) return context.has_input ? NavStep::Cancel : NavStep::NotMine;
  // Relies on the paging and highlight tags lying between PagePrev and HighlightDown in `Tag`. A
  // tag added between them would pass here and end in the default case.
  if (found->action < tag_byte(Tag::PagePrev) || found->action > tag_byte(Tag::HighlightDown)) return NavStep::NotMine;
  if (!context.has_candidates) return NavStep::NotMine;
  switch (static_cast<Tag>(found->action)) {
    case Tag::PagePrev: return NavStep::PagePrevious;
    case Tag::PageNext: return NavStep::PageNext;
    // In a flipped list the next candidate is drawn above the current one, so the up key has to
    // move forward through the list.
    case Tag::HighlightUp: return context.list_flipped ? NavStep::HighlightNext : NavStep::HighlightPrevious;
    case Tag::HighlightDown: return context.list_flipped ? NavStep::HighlightPrevious : NavStep::HighlightNext;
    default: return NavStep::NotMine;
  }
}

std::optional<size_t> select_key_index(const ConfigBundle& bundle, uint32_t vk) {
  const KeyBinding* row = first_unshifted_row(bundle, vk);
  // Rows count from 1 and 0 stands for no row. Without the test, 0 - 1 would become a huge index.
  if (!row || row->action != tag_byte(Tag::SelectChar) || row->index == 0) return std::nullopt;
  return row->index - 1;
}

std::optional<size_t> lookup_compiled_key(const ConfigBundle& bundle, uint32_t vk) {
  const KeyBinding* row = first_unshifted_row(bundle, vk);
  if (!row || row->action != tag_byte(Tag::SelectCandidate) || row->index == 0) return std::nullopt;
  return row->index - 1;
}

std::optional<char32_t> oem_key_char(uint32_t vk, bool shift) {
  if (is_digit_vk(vk)) {
    // Ordered by digit, so `vk - '0'` is the index: Shift with 2 gives '@', and with 0 gives ')'.
    static constexpr char32_t kShiftedDigits[] = U")!@#$%^&*(";
    return shift ? kShiftedDigits[vk - '0'] : static_cast<char32_t>(vk);
  }
  struct Oem {
    uint32_t vk;
    char32_t plain, shifted;
  };
  static constexpr Oem kOem[] = {
      {vk::kOemSemicolon, U';', U':'},    {vk::kOemEquals, U'=', U'+'},      {vk::kOemComma, U',', U'<'},
      {vk::kOemMinus, U'-', U'_'},        {vk::kOemPeriod, U'.', U'>'},      {vk::kOemSlash, U'/', U'?'},
      {vk::kOemBacktick, U'`', U'~'},     {vk::kOemLeftBracket, U'[', U'{'}, {vk::kOemBackslash, U'\\', U'|'},
      {vk::kOemRightBracket, U']', U'}'}, {vk::kOemQuote, U'\'', U'"'}};
  for (const Oem& oem : kOem) {
    if (oem.vk == vk) return shift ? oem.shifted : oem.plain;
  }
  return std::nullopt;
}

std::optional<char32_t> vk_to_char(uint32_t vk, bool shift) {
  if (is_letter_vk(vk)) return shift ? static_cast<char32_t>(vk) : static_cast<char32_t>(vk - 'A' + 'a');
  if (is_digit_vk(vk) && !shift) return static_cast<char32_t>(vk);
  // Shifted digits arrive here too, as the line above takes them only without Shift.
  return oem_key_char(vk, shift);
}

std::optional<char32_t> keypad_char(uint32_t vk) {
  // Key 105 lies 9 above kNumpad0, so it gives '9'.
  if (vk >= vk::kNumpad0 && vk <= vk::kNumpad9) return static_cast<char32_t>(U'0' + (vk - vk::kNumpad0));
  switch (vk) {
    case vk::kNumpadMultiply: return U'*';
    case vk::kNumpadAdd: return U'+';
    case vk::kNumpadSubtract: return U'-';
    case vk::kNumpadDecimal: return U'.';
    case vk::kNumpadDivide: return U'/';
    default: return std::nullopt;
  }
}

std::optional<char32_t> key_char(uint32_t vk, bool flag) {
  if (vk == vk::kSpace) return U' ';
  if (is_letter_vk(vk)) return flag ? static_cast<char32_t>(vk) : static_cast<char32_t>(vk - 'A' + 'a');
  if (is_digit_vk(vk) && !flag) return static_cast<char32_t>(vk);
  if (const auto c = oem_key_char(vk, flag)) return c;
  return keypad_char(vk);
}

std::optional<char32_t> url_key_char(std::optional<char32_t> character, uint32_t vk) {
  if (character) return character;
  return keypad_char(vk);
}

bool accepts_letter(const config::CodeCharset* chars, bool composing, char32_t letter) {
  if (letter >= 128) return false;
  if (!chars) return letter >= U'a' && letter <= U'z';
  // With an input set of a to z and a leading set of a to y, "z" can continue a code but not start
  // one.
  return in_table(composing ? chars->input : chars->leading, letter);
}

std::optional<char32_t> code_char_of_key(bool has_engine, const config::CodeCharset* chars, bool composing,
                                     uint32_t vk, uint32_t modifiers) {
  if (modifiers & (kModCtrl | kModAlt | kModWin)) return std::nullopt;
  if (is_letter_vk(vk)) return std::nullopt;  // letters take the letter road
  const bool shift = modifiers & kModShift;
  // Shift+1 is looked up as '!', so a scheme that takes '1' doesn't thereby take the shifted key.
  const std::optional<char32_t> c = (is_digit_vk(vk) && !shift) ? std::optional<char32_t>(static_cast<char32_t>(vk))
                                                             : oem_key_char(vk, shift);
  if (!c || !has_engine || !chars) return std::nullopt;
  if (!in_table(composing ? chars->input : chars->leading, *c)) return std::nullopt;
  return c;
}

bool is_separator_key(engine::EngineManager& engines, const ConfigBundle& bundle, uint32_t vk) {
  if (vk != vk::kOemBacktick && vk != vk::kOemQuote) return false;
  if (engines.current_engine_kind() != static_cast<uint8_t>(engine::EngineKind::pinyin)) return false;
  if (engine::pinyin::display_shuangpin_layout(engines)) return false;
  const std::string& separator = bundle.config.schema.pinyin.separator;
  if (separator == "backtick") return vk == vk::kOemBacktick;
  if (separator == "quote") return vk == vk::kOemQuote;
  if (separator == "none") return false;
  // Reached for any other setting, such as "auto". Quote is preferred, but when it already selects
  // a candidate the separator moves to backtick, so one key doesn't get two jobs.
  const uint32_t quote_or_backtick = lookup_compiled_key(bundle, vk::kOemQuote) ? vk::kOemBacktick : vk::kOemQuote;
  return vk == quote_or_backtick;
}

bool is_url_prefix(const config::Config& config, std::string_view text) {
  return std::ranges::find(config.input.url.prefixes, text) != config.input.url.prefixes.end();
}

}  // namespace kavelune::coordinator
