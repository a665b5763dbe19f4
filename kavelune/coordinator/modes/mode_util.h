// kavelune/coordinator/modes/mode_util.h: small helpers the mode handlers share.
#pragma once

#include <string>
#include <string_view>

#include "kavelune/base/utf8.h"
#include "kavelune/bridge/handler.h"
#include "kavelune/coordinator/key_classify.h"

namespace kavelune::coordinator::modes {

inline bool has_ctrl_alt_win(const bridge::KeyEvent& ev) { return (ev.modifiers & (kModCtrl | kModAlt | kModWin)) != 0; }
inline bool has_shift(const bridge::KeyEvent& ev) { return (ev.modifiers & kModShift) != 0; }

// Keeps a caret inside its buffer and on the first byte of a character.
inline void clamp_caret_to(const std::string& text, size_t& caret) {
  if (caret > text.size()) caret = text.size();
  caret = utf8_char_start(text, caret);
}

// A row that consumed only the front of `buffer`, up to a character boundary: a partial selection.
inline bool takes_part_of(std::string_view buffer, size_t consumed_len) {
  return consumed_len != 0 && consumed_len < buffer.size() &&
         (static_cast<unsigned char>(buffer[consumed_len]) & 0xC0) != 0x80;
}

// A commit of the exclusive modes: no new composition, Chinese mode on.
inline bridge::InsertText plain_commit(std::string text) {
  return bridge::InsertText{std::move(text), std::nullopt, false, true, false};
}

}  // namespace kavelune::coordinator::modes
