// kavelune/coordinator/common_chars.h: the commonly used Chinese characters that the candidate
// filter can restrict candidates to, loaded once at start-up from `common_chars.txt`.
#pragma once

#include <bitset>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <unordered_set>

namespace kavelune::coordinator {

// The Chinese-script blocks: radicals, strokes and the unified and compatibility ideographs.
bool is_chinese_script(char32_t c);

class CommonChars {
 public:
  // One entry per line (LF, an optional CR), trimmed; empty lines and lines beginning with "#"
  // are skipped, and every Chinese-script character of a line is taken. A file that cannot be
  // read as UTF-8 gives the empty set.
  static CommonChars load(const std::filesystem::path& path);
  static CommonChars from_text(std::string_view text);

  // Whether every Chinese-script (or private-use) character of a non-empty text is in the set;
  // other characters do not count. Never covered: the empty text, a text with a private-use
  // character, and a text with any Chinese character while the set is empty.
  bool covers(std::string_view text) const;

  bool empty() const { return chars_.empty(); }
  size_t size() const { return chars_.size(); }

 private:
  std::unordered_set<char32_t> chars_;
  // The same set for the Basic Multilingual Plane, where nearly every listed character lies:
  // asked for every candidate of every key.
  std::bitset<0x10000> bmp_;
};

}  // namespace kavelune::coordinator
