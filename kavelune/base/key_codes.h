// kavelune/base/key_codes.h: the Windows virtual-key numbers and modifier bits that key events
// carry on every platform (the POSIX build receives the same numbers over the bridge).
#pragma once

#include <cstdint>

namespace kavelune {

// Modifier bits of a key event and of a hotkey.
inline constexpr uint32_t kModShift = 1;
inline constexpr uint32_t kModCtrl = 2;
inline constexpr uint32_t kModAlt = 4;
inline constexpr uint32_t kModWin = 8;

namespace vk {

inline constexpr uint32_t kBackspace = 0x08;
inline constexpr uint32_t kTab = 0x09;
inline constexpr uint32_t kEnter = 0x0D;
inline constexpr uint32_t kShift = 0x10;
inline constexpr uint32_t kControl = 0x11;
inline constexpr uint32_t kAlt = 0x12;
inline constexpr uint32_t kCapsLock = 0x14;
inline constexpr uint32_t kEscape = 0x1B;
inline constexpr uint32_t kSpace = 0x20;
inline constexpr uint32_t kPageUp = 0x21;
inline constexpr uint32_t kPageDown = 0x22;
inline constexpr uint32_t kEnd = 0x23;
inline constexpr uint32_t kHome = 0x24;
inline constexpr uint32_t kLeft = 0x25;
inline constexpr uint32_t kUp = 0x26;
inline constexpr uint32_t kRight = 0x27;
inline constexpr uint32_t kDown = 0x28;
inline constexpr uint32_t kDelete = 0x2E;
inline constexpr uint32_t kLeftWin = 0x5B;
inline constexpr uint32_t kRightWin = 0x5C;

// The keypad: its digits, then its operators.
inline constexpr uint32_t kNumpad0 = 0x60;
inline constexpr uint32_t kNumpad9 = 0x69;
inline constexpr uint32_t kNumpadMultiply = 0x6A;
inline constexpr uint32_t kNumpadAdd = 0x6B;
inline constexpr uint32_t kNumpadSeparator = 0x6C;
inline constexpr uint32_t kNumpadSubtract = 0x6D;
inline constexpr uint32_t kNumpadDecimal = 0x6E;
inline constexpr uint32_t kNumpadDivide = 0x6F;

inline constexpr uint32_t kF1 = 0x70;
inline constexpr uint32_t kF24 = 0x87;

inline constexpr uint32_t kLeftShift = 0xA0;
inline constexpr uint32_t kRightShift = 0xA1;
inline constexpr uint32_t kLeftCtrl = 0xA2;
inline constexpr uint32_t kRightCtrl = 0xA3;
inline constexpr uint32_t kLeftAlt = 0xA4;
inline constexpr uint32_t kRightAlt = 0xA5;

// The punctuation keys, named by what they type on a US layout without Shift.
inline constexpr uint32_t kOemSemicolon = 0xBA;     // ;
inline constexpr uint32_t kOemEquals = 0xBB;        // =
inline constexpr uint32_t kOemComma = 0xBC;         // ,
inline constexpr uint32_t kOemMinus = 0xBD;         // -
inline constexpr uint32_t kOemPeriod = 0xBE;        // .
inline constexpr uint32_t kOemSlash = 0xBF;         // /
inline constexpr uint32_t kOemBacktick = 0xC0;      // `
inline constexpr uint32_t kOemLeftBracket = 0xDB;   // [
inline constexpr uint32_t kOemBackslash = 0xDC;     // the backslash
inline constexpr uint32_t kOemRightBracket = 0xDD;  // ]
inline constexpr uint32_t kOemQuote = 0xDE;         // '
inline constexpr uint32_t kOem8 = 0xDF;             // a layout's own extra key, no US character

}  // namespace vk
}  // namespace kavelune
