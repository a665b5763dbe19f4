// kavelune/coordinator/punct_rules.h: what a punctuation key produces in Chinese mode, and the
// stack of auto-paired brackets that the caret can jump out of.
//
// Everything here is a pure function of its arguments except `PairStack`, which the core keeps
// behind its own mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/config/config_input.h"

namespace kavelune::coordinator {

// Whether the next ASCII quote of each kind opens; both open after every Chinese/English switch
// and each produced quote flips its own flag. The core keeps it behind a small mutex.
struct QuoteState {
  bool single_opens = true;
  bool double_opens = true;

  // Flips the flag of the double quote for '"', of the single quote for '\'', nothing otherwise.
  void flip(char32_t key);
  friend bool operator==(const QuoteState&, const QuoteState&) = default;
};

// Whether `key` stays ASCII because it follows an ASCII digit: only with `smart_after_digit`
// on, and only for the characters of `smart_list` ("," and "." when that is empty).
bool keeps_ascii_after_digit(const config::PunctConfig& punct, char32_t key, char32_t previous);

// The built-in Chinese form of an ASCII punctuation key; quotes are not in it.
std::optional<std::string_view> default_chinese_punct(char32_t key);

// The user's text for `key` in column `index` of `custom_mappings` (0 Chinese half width,
// 1 ASCII full width, 2 Chinese full width, 3 ASCII half width). The quotes are looked up as
// the quote followed by 1 when it opens, 2 when it closes. None unless `custom_enabled`, and
// none for an absent column or an empty text in it.
std::optional<std::string> lookup_punct_output(const QuoteState& quotes, const config::PunctConfig& punct,
                                               char32_t key, size_t index);

bool text_contains_char(std::string_view text, char32_t c);
bool text_is_char(std::string_view text, char32_t c);

// The brackets typed with auto-pairing whose closing part is still ahead of the caret. The core
// keeps it behind its `pairs` mutex.
struct PairStack {
  using Clock = std::chrono::steady_clock;

  struct Row {
    std::string open;
    std::string close;
    int32_t jump = 0;  // positions the caret moves right when jumping over the closing part
    friend bool operator==(const Row&, const Row&) = default;
  };

  std::vector<Row> rows;             // in push order
  std::optional<Clock::time_point> stamp;  // of the last push; none after a clear
  uint64_t owner = 0;                // the client token the pairs belong to, set with the first row

  void push(std::string open, std::string close, int32_t jump, Clock::time_point now = Clock::now());
  void clear();
  // True when rows exist and at least `ttl_secs` whole seconds have passed since the stamp;
  // never with a ttl of 0. A stamp in the future counts as no time.
  bool is_stale(uint32_t ttl_secs, Clock::time_point now = Clock::now()) const;
};

}  // namespace kavelune::coordinator
