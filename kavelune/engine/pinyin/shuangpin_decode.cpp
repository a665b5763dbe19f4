// kavelune/engine/pinyin/shuangpin_decode.cpp
#include "kavelune/engine/pinyin/shuangpin_decode.h"

#include <algorithm>
#include <array>

namespace kavelune::engine::pinyin {

namespace {

// Two-letter initials first, so that "zh" is stripped before "z".
constexpr std::array<std::string_view, 23> kStripInitials{"zh", "ch", "sh", "b", "p", "m", "f", "d",
                                                          "t",  "n",  "l",  "g", "k", "h", "j", "q",
                                                          "x",  "r",  "z",  "c", "s", "y", "w"};

std::string_view strip_initial(std::string_view syllable) {
  for (std::string_view initial : kStripInitials) {
    if (syllable.size() > initial.size() && syllable.starts_with(initial)) return syllable.substr(initial.size());
  }
  return syllable;
}

bool listed_shuangpin_decode(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// j, q, x and y never take ü as "v" in writing; after l and n it is written v, so that a layout
// whose key holds both "ue" and "ve" gives the one syllable once, as "lve" or "nve".
void respell_v(std::string& text) {
  if (text == "lue" || text == "nue") text[1] = 'v';
  if (text.empty() || (text[0] != 'j' && text[0] != 'q' && text[0] != 'x' && text[0] != 'y')) return;
  if (auto at = text.find("ve"); at != std::string::npos) text.replace(at, 2, "ue");
  if (auto at = text.find("vn"); at != std::string::npos) text.replace(at, 2, "un");
  std::replace(text.begin(), text.end(), 'v', 'u');
}

void gather(std::vector<std::string>& out, std::string text) {
  if (!listed_shuangpin_decode(out, text)) out.push_back(std::move(text));
}

std::vector<std::string> pair_syllables(const CompiledLayout& layout, char k1, char k2) {
  std::vector<std::string> out;
  const auto finals = layout.finals.find(k2);
  const std::vector<std::string>* finals_of_k2 = finals == layout.finals.end() ? nullptr : &finals->second;
  if (!layout.zero_pairs.empty()) {
    const auto it = layout.zero_pairs.find(std::string{k1, k2});
    if (it != layout.zero_pairs.end() && layout.valid(it->second)) gather(out, it->second);
  } else if (const auto zero = layout.zero_initials.find(k1); zero != layout.zero_initials.end()) {
    const auto& z_list = zero->second;
    if (finals_of_k2) {
      for (const auto& f : *finals_of_k2) {
        if (layout.valid(f) && listed_shuangpin_decode(z_list, f)) gather(out, f);
      }
    }
    const std::string both{k1, k2};
    if (out.empty() && listed_shuangpin_decode(z_list, both) && layout.valid(both)) gather(out, both);
    for (const auto& z : z_list) {
      if (finals_of_k2 && listed_shuangpin_decode(*finals_of_k2, strip_initial(z))) gather(out, z);
    }
  }
  if (const auto initial = layout.initials.find(k1); initial != layout.initials.end() && finals_of_k2) {
    std::vector<std::string> initials{initial->second};
    const std::string& i = initial->second;
    if (i == "zh" && layout.zh_z) initials.push_back("z");
    if (i == "ch" && layout.ch_c) initials.push_back("c");
    if (i == "sh" && layout.sh_s) initials.push_back("s");
    if (i == "c" && layout.ch_c) initials.push_back("ch");
    if (i == "s" && layout.sh_s) initials.push_back("sh");
    if (i == "z" && layout.zh_z) initials.push_back("zh");
    for (const auto& ini : initials) {
      for (const auto& f : *finals_of_k2) {
        std::string text = ini + f;
        respell_v(text);
        if (layout.valid(text)) gather(out, std::move(text));
      }
    }
  }
  if (layout.zero_pairs.empty() && k1 == k2) {
    const std::string one{k1};
    const auto zero = layout.zero_initials.find(k1);
    if (layout.valid(one) && zero != layout.zero_initials.end() && listed_shuangpin_decode(zero->second, one)) gather(out, one);
  }
  return out;
}

}  // namespace

bool CompiledLayout::valid(std::string_view text) const {
  if (text.empty()) return false;
  const auto node = trie.walk(text);
  return node && trie.terminal(*node);
}

CompiledLayout compile_layout(const ShuangpinLayout& layout, const FuzzySwitches& fuzzy) {
  CompiledLayout out;
  out.id = layout.meta.id;
  out.initials = layout.initials;
  out.finals = layout.finals;
  out.zero_initials = layout.zero_initials;
  out.zero_pairs = layout.zero_pairs;
  out.zh_z = fuzzy.zh_z;
  out.ch_c = fuzzy.ch_c;
  out.sh_s = fuzzy.sh_s;
  return out;
}

DecodedKeys decode_keys(const CompiledLayout& layout, std::string_view keys) {
  DecodedKeys out;
  size_t i = 0;
  for (; i + 1 < keys.size(); i += 2) {
    auto found = pair_syllables(layout, keys[i], keys[i + 1]);
    if (found.empty()) {
      out.plain.append(keys.substr(i, 2));
      out.key_of.push_back(i);
      out.key_of.push_back(i + 1);
      continue;
    }
    const std::string& text = found.front();
    const size_t start = out.plain.size();
    out.plain += text;
    out.syllables.push_back({text, i, i + 2, start, out.plain.size()});
    const size_t half = text.size() / 2;
    for (size_t b = 0; b < text.size(); ++b) out.key_of.push_back(b < half ? i : i + 1);
  }
  if (i < keys.size()) {
    const auto it = layout.initials.find(keys[i]);
    const std::string text = it != layout.initials.end() ? it->second : std::string(1, keys[i]);
    out.plain += text;
    out.key_of.insert(out.key_of.end(), text.size(), i);
  }
  return out;
}

std::vector<std::string> leading_segments(const DecodedKeys& decoded) {
  std::vector<std::string> out;
  size_t end = 0;
  for (const auto& s : decoded.syllables) {
    if (s.pinyin_start != end) break;
    out.push_back(s.text);
    end = s.pinyin_end;
  }
  return out;
}

std::string key_display(const DecodedKeys& decoded, std::string_view keys) {
  if (decoded.syllables.empty()) return std::string(keys);
  std::vector<std::string_view> pieces;
  size_t at = 0;
  for (const auto& s : decoded.syllables) {
    if (s.key_start > at) pieces.push_back(keys.substr(at, s.key_start - at));
    pieces.push_back(keys.substr(s.key_start, s.key_end - s.key_start));
    at = s.key_end;
  }
  if (at < keys.size()) pieces.push_back(keys.substr(at));
  std::string out;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (k) out.push_back('\'');
    out.append(pieces[k]);
  }
  return out;
}

uint64_t decoded_start_mask(const DecodedKeys& decoded) {
  uint64_t mask = 0;
  size_t p = 0;
  for (const auto& s : decoded.syllables) {
    if (p >= 64) break;
    if (p < s.pinyin_start) mask |= uint64_t{1} << p;
    if (s.pinyin_start >= 64) {
      p = s.pinyin_start;
      break;
    }
    mask |= uint64_t{1} << s.pinyin_start;
    p = s.pinyin_end;
  }
  if (p < 64 && p < decoded.plain.size()) mask |= uint64_t{1} << p;
  return mask;
}

uint64_t keys_for_pinyin_length(const DecodedKeys& decoded, size_t pinyin_len) {
  size_t sum = 0;
  for (const auto& s : decoded.syllables) {
    sum += s.text.size();
    if (sum >= pinyin_len) return s.key_end;
  }
  if (pinyin_len == 0 || decoded.key_of.empty()) return 0;
  return decoded.key_of[std::min(pinyin_len, decoded.key_of.size()) - 1] + 1;
}

}  // namespace kavelune::engine::pinyin
