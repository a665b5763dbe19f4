// kavelune/coordinator/key_classify.h: the questions the key roads ask about a virtual key: is
// it a navigation or select key of the compiled key table, which character it types on a US
// keyboard, whether it types a code character of the active scheme, whether it inserts the
// pinyin syllable separator, whether it jumps out of an auto-pair.
//
// Nothing here reads or changes the input state: the core passes in what a question needs and
// acts on the answer itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kavelune/base/key_codes.h"
#include "kavelune/bridge/handler.h"
#include "kavelune/config/code_charset.h"
#include "kavelune/coordinator/config_bundle.h"

namespace kavelune::engine {
class EngineManager;
}

namespace kavelune::coordinator {

// What a navigation key of the key table asks for. `NotMine`: the key goes on down the road.
enum class NavStep : uint8_t {
  NotMine,
  Cancel,             // cancel_composition
  PagePrevious,       // hover -1; page - 1 with highlight 0, or Consumed on page 0
  PageNext,           // next_page
  HighlightPrevious,  // highlight_previous
  HighlightNext,      // highlight_next
};

// What the input state looks like to a navigation key.
struct NavContext {
  bool has_candidates = false;
  // An exclusive mode is active, or the composition, the candidates or the mode text is not empty.
  bool has_input = false;
  bool list_flipped = false;  // the window shows its rows bottom up: up and down swap
};

// The first key-table row for the event's key and Shift state decides (rows named as
// punctuation keys are passed over unless `include_symbol_keys`); a row of another action ends
// the search with `NotMine`. Cancel needs input, paging and highlight need candidates.
NavStep classify_nav_key(const ConfigBundle& bundle, const bridge::KeyEvent& event, bool include_symbol_keys,
                         const NavContext& context);

// The 0-based row of a select-character key (first unshifted row of the key), else none.
std::optional<size_t> select_key_index(const ConfigBundle& bundle, uint32_t vk);
// The 0-based row of a select-candidate key (first unshifted row of the key), else none.
std::optional<size_t> lookup_compiled_key(const ConfigBundle& bundle, uint32_t vk);

// US-layout character of the digit and OEM punctuation keys, shifted or not.
std::optional<char32_t> oem_key_char(uint32_t vk, bool shift);
// Letters (lower case, upper with Shift), unshifted digits, else oem_key_char.
std::optional<char32_t> vk_to_char(uint32_t vk, bool shift);
// "0" to "9" for the keypad digits and "*", "+", "-", ".", "/" for its operators (the
// separator key 108 has none).
std::optional<char32_t> keypad_char(uint32_t vk);
// The character of a key under Caps Lock in full width: space, letters (upper case when `flag`),
// digits without the flag, OEM characters, then the keypad.
std::optional<char32_t> key_char(uint32_t vk, bool flag);
// The character when there is one, else the keypad character of the key.
std::optional<char32_t> url_key_char(std::optional<char32_t> character, uint32_t vk);

// Whether the active engine's code characters take `letter`: the input set while composing,
// the leading set when not. Without an engine or a table only a to z; nothing above 127.
bool accepts_letter(const config::CodeCharset* chars, bool composing, char32_t letter);

// A non-letter key typed as a code character: the character the core hands to input_char, or
// none (Ctrl, Alt or Win held, no character, a letter, no engine, no table, or not a code
// character of the active scheme).
std::optional<char32_t> code_char_of_key(bool has_engine, const config::CodeCharset* chars, bool composing,
                                     uint32_t vk, uint32_t modifiers);

// Whether backtick (192) or quote (222) inserts the syllable separator of the active pinyin
// scheme: never with a double-pinyin layout; else by `schema.pinyin.separator`.
bool is_separator_key(engine::EngineManager& engines, const ConfigBundle& bundle, uint32_t vk);

inline bool is_jump_out_key(const ConfigBundle& bundle, uint32_t vk) { return bundle.is_jump_out_key(vk); }

// Whether `text` equals one of `input.url.prefixes` byte for byte.
bool is_url_prefix(const config::Config& config, std::string_view text);

}  // namespace kavelune::coordinator
