// libFuzzer target for `common_chars.txt`, which a user may replace.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target common_chars_fuzz
//   build/fuzz/kavelune/coordinator/common_chars_fuzz -max_total_time=600 /tmp/common-chars-corpus kavelune/coordinator/fuzz/common_chars_seeds
//
// Checked beyond "no crash": every Chinese character of a line that is not a comment is covered
// afterwards, text without Chinese characters is covered once the set is not empty, and the
// empty text never is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/common_chars.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kavelune::coordinator::CommonChars;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const CommonChars chars = CommonChars::from_text(text);
  if (chars.covers("")) std::abort();
  if (!chars.empty() && !chars.covers("abc")) std::abort();
  if (!kavelune::is_valid_utf8(text)) return 0;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = kavelune::trim(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line.starts_with('#')) continue;
    if (chars.covers(line) == false) {
      // A line may hold private-use characters, which never count as covered.
      bool private_use = false;
      for (const char32_t c : kavelune::decode_utf8(line)) private_use |= (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
      if (!private_use) std::abort();
    }
  }
  return 0;
}
