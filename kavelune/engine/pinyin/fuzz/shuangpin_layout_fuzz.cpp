// libFuzzer target for double-pinyin layout files and the key decoding over them.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target shuangpin_layout_fuzz
//   build/fuzz/kavelune/engine/pinyin/shuangpin_layout_fuzz -max_total_time=600 /tmp/sp-corpus kavelune/engine/pinyin/fuzz/seeds
//
// The input is a layout file, a NUL byte, then keys typed under it. Checked beyond "no crash":
// - a failed read carries a message; a layout that reads maps every letter to an initial, has
//   finals and only two-key zero-initial pairs;
// - the decoded keys account for every key and every pinyin byte, and the display of the keys
//   cut at the syllables is the keys again once the apostrophes are taken out;
// - the key set of an engine is sorted, without repeats, with "-" only at the end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/engine/pinyin/fuzzy.h"
#include "kavelune/engine/pinyin/shuangpin_decode.h"
#include "kavelune/engine/pinyin/shuangpin_layout.h"

namespace {

using namespace kavelune::engine::pinyin;

// A failed property names its line before the abort that libFuzzer reports.
using kavelune::fuzzing::check;

void check_layout(const ShuangpinLayout& layout) {
  for (char c = 'a'; c <= 'z'; ++c) check(layout.initials.contains(c));
  check(!layout.finals.empty());
  for (const auto& [pair, syllable] : layout.zero_pairs) check(pair.size() == 2);
}

void check_decode(const ShuangpinLayout& layout, std::string_view keys, uint8_t switches) {
  FuzzySwitches fuzzy;
  fuzzy.zh_z = switches & 1;
  fuzzy.ch_c = switches & 2;
  fuzzy.sh_s = switches & 4;
  const CompiledLayout compiled = compile_layout(layout, fuzzy);
  const DecodedKeys decoded = decode_keys(compiled, keys);
  check(decoded.key_of.size() == decoded.plain.size());
  for (size_t k : decoded.key_of) check(k < keys.size());
  size_t key_end = 0, pinyin_end = 0;
  for (const DecodedSyllable& s : decoded.syllables) {
    check(s.key_start >= key_end && s.key_start <= s.key_end && s.key_end <= keys.size());
    check(s.pinyin_start >= pinyin_end && s.pinyin_start <= s.pinyin_end && s.pinyin_end <= decoded.plain.size());
    check(decoded.plain.substr(s.pinyin_start, s.pinyin_end - s.pinyin_start) == s.text);
    key_end = s.key_end;
    pinyin_end = s.pinyin_end;
  }
  std::string shown = key_display(decoded, keys);
  std::erase(shown, '\'');
  check(shown == keys);
  (void)leading_segments(decoded);
  (void)decoded_start_mask(decoded);
  for (size_t len = 0; len <= decoded.plain.size(); ++len) (void)keys_for_pinyin_length(decoded, len);
}

void check_key_set(std::string_view keys) {
  const std::string set = layout_key_set(keys);
  check(set.starts_with("a-z"));
  std::string_view rest = std::string_view(set).substr(3);
  if (rest.ends_with('-')) rest.remove_suffix(1);
  check(rest.find('-') == std::string_view::npos);
  check(std::ranges::all_of(rest, [](char c) { return c >= '!' && c <= '~'; }));
  check(std::adjacent_find(rest.begin(), rest.end(), [](char a, char b) { return a >= b; }) == rest.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\0');
  const std::string_view text = bytes.substr(0, split);
  std::string keys = split == std::string_view::npos ? std::string() : std::string(bytes.substr(split + 1));
  std::erase(keys, '\'');  // the engine splits the keys at apostrophes before decoding
  check_key_set(keys);
  const auto layout = parse_shuangpin_layout(text);
  if (!layout) {
    check(!layout.error().message.empty());
    return 0;
  }
  check_layout(*layout);
  check_decode(*layout, keys, size > 0 ? data[size - 1] : 0);
  return 0;
}
