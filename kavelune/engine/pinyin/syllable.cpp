// kavelune/engine/pinyin/syllable.cpp
#include "kavelune/engine/pinyin/syllable.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace kavelune::engine::pinyin {

// Holds the syllable table and builds everything else from it: a hash set for whole-syllable tests
// and a letter trie for finding syllables inside typed text. The trie gives the syllable lengths
// at an offset, the splitters chain those into the longest covered prefix, and masks, initials and
// apostrophe-aware ranges come from the splits. In a mask, bit i means that a syllable starts at
// byte i, so only the first 64 bytes can be described. Entries must be lowercase a to z, and
// kSyllableCount must match the list: with too few entries the array is padded with empty views,
// and the empty text would count as a syllable.
const std::array<std::string_view, kSyllableCount> PINYIN_SYLLABLES = {
    "a",      "ai",    "an",    "ang",  "ao",   "ba",    "bai",   "ban",   "bang",   "bao",  "bei",   "ben",
    "beng",   "bi",    "bian",  "biao", "bie",  "bin",   "bing",  "bo",    "bu",     "ca",   "cai",   "can",
    "cang",   "cao",   "ce",    "cen",  "ceng", "cha",   "chai",  "chan",  "chang",  "chao", "che",   "chen",
    "cheng",  "chi",   "chong", "chou", "chu",  "chua",  "chuai", "chuan", "chuang", "chui", "chun",  "chuo",
    "ci",     "cong",  "cou",   "cu",   "cuan", "cui",   "cun",   "cuo",   "da",     "dai",  "dan",   "dang",
    "dao",    "de",    "dei",   "den",  "deng", "di",    "dian",  "diao",  "die",    "ding", "diu",   "dong",
    "dou",    "du",    "duan",  "dui",  "dun",  "duo",   "e",     "ei",    "en",     "eng",  "er",    "fa",
    "fan",    "fang",  "fei",   "fen",  "feng", "fo",    "fou",   "fu",    "ga",     "gai",  "gan",   "gang",
    "gao",    "ge",    "gei",   "gen",  "geng", "gong",  "gou",   "gu",    "gua",    "guai", "guan",  "guang",
    "gui",    "gun",   "guo",   "ha",   "hai",  "han",   "hang",  "hao",   "he",     "hei",  "hen",   "heng",
    "hong",   "hou",   "hu",    "hua",  "huai", "huan",  "huang", "hui",   "hun",    "huo",  "ji",    "jia",
    "jian",   "jiang", "jiao",  "jie",  "jin",  "jing",  "jiong", "jiu",   "ju",     "juan", "jue",   "jun",
    "ka",     "kai",   "kan",   "kang", "kao",  "ke",    "ken",   "keng",  "kong",   "kou",  "ku",    "kua",
    "kuai",   "kuan",  "kuang", "kui",  "kun",  "kuo",   "la",    "lai",   "lan",    "lang", "lao",   "le",
    "lei",    "leng",  "li",    "lia",  "lian", "liang", "liao",  "lie",   "lin",    "ling", "liu",   "lo",
    "long",   "lou",   "lu",    "luan", "lun",  "luo",   "lv",    "lve",   "ma",     "mai",  "man",   "mang",
    "mao",    "me",    "mei",   "men",  "meng", "mi",    "mian",  "miao",  "mie",    "min",  "ming",  "miu",
    "mo",     "mou",   "mu",    "na",   "nai",  "nan",   "nang",  "nao",   "ne",     "nei",  "nen",   "neng",
    "ni",     "nian",  "niang", "niao", "nie",  "nin",   "ning",  "niu",   "nong",   "nou",  "nu",    "nuan",
    "nuo",    "nv",    "nve",   "o",    "ou",   "pa",    "pai",   "pan",   "pang",   "pao",  "pei",   "pen",
    "peng",   "pi",    "pian",  "piao", "pie",  "pin",   "ping",  "po",    "pou",    "pu",   "qi",    "qia",
    "qian",   "qiang", "qiao",  "qie",  "qin",  "qing",  "qiong", "qiu",   "qu",     "quan", "que",   "qun",
    "ran",    "rang",  "rao",   "re",   "ren",  "reng",  "ri",    "rong",  "rou",    "ru",   "ruan",  "rui",
    "run",    "ruo",   "sa",    "sai",  "san",  "sang",  "sao",   "se",    "sen",    "seng", "sha",   "shai",
    "shan",   "shang", "shao",  "she",  "shen", "sheng", "shi",   "shou",  "shu",    "shua", "shuai", "shuan",
    "shuang", "shui",  "shun",  "shuo", "si",   "song",  "sou",   "su",    "suan",   "sui",  "sun",   "suo",
    "ta",     "tai",   "tan",   "tang", "tao",  "te",    "teng",  "ti",    "tian",   "tiao", "tie",   "ting",
    "tong",   "tou",   "tu",    "tuan", "tui",  "tun",   "tuo",   "wa",    "wai",    "wan",  "wang",  "wei",
    "wen",    "weng",  "wo",    "wu",   "xi",   "xia",   "xian",  "xiang", "xiao",   "xie",  "xin",   "xing",
    "xiong",  "xiu",   "xu",    "xuan", "xue",  "xun",   "ya",    "yan",   "yang",   "yao",  "ye",    "yi",
    "yin",    "ying",  "yong",  "you",  "yu",   "yuan",  "yue",   "yun",   "za",     "zai",  "zan",   "zang",
    "zao",    "ze",    "zei",   "zen",  "zeng", "zha",   "zhai",  "zhan",  "zhang",  "zhao", "zhe",   "zhen",
    "zheng",  "zhi",   "zhong", "zhou", "zhu",  "zhua",  "zhuai", "zhuan", "zhuang", "zhui", "zhun",  "zhuo",
    "zi",     "zong",  "zou",   "zu",   "zuan", "zui",   "zun",   "zuo",   "kei",    "tei",  "zhei",  "shei",
    "nun",    "rua",   "yo",    "lue",  "nue",
};

// The set stores views, not copies. They refer to string literals, which last as long as the
// program.
bool is_syllable(std::string_view text) {
  // Built once on first use; C++ guarantees the initialisation runs exactly once.
  static const std::unordered_set<std::string_view> set(PINYIN_SYLLABLES.begin(), PINYIN_SYLLABLES.end());
  return set.contains(text);
}

namespace {

// The letter that stands for ü at `i` (after l or n, before e), so that it may be written the
// other way; with `open_end`, also at the end of the code, where an e may still follow.
bool u_letter_at(std::string_view code, size_t i, bool open_end) {
  // The test for i == 0 has to come first, because code[i - 1] is read after it.
  if (i == 0 || (code[i] != 'u' && code[i] != 'v') || (code[i - 1] != 'l' && code[i - 1] != 'n')) return false;
  // In "lue" the u at 1 qualifies and in "lun" it does not. In "lu" it qualifies only with
  // open_end.
  return i + 1 < code.size() ? code[i + 1] == 'e' : open_end;
}

}  // namespace

bool holds_u_spelling(std::string_view code, bool open_end) {
  for (size_t i = 1; i < code.size(); ++i) {
    if (u_letter_at(code, i, open_end)) return true;
  }
  return false;
}

// The copy is made at the first match, so a code without such a letter returns none rather than
// itself. With 'u', "lvenue" becomes "luenue".
std::optional<std::string> u_spelling(std::string_view code, char letter, bool open_end) {
  std::optional<std::string> out;
  for (size_t i = 1; i < code.size(); ++i) {
    if (!u_letter_at(code, i, open_end)) continue;
    if (!out) out.emplace(code);
    (*out)[i] = letter;
  }
  return out;
}

std::vector<std::string> u_spellings(std::string_view code, bool open_end) {
  std::vector<std::string> out;
  if (!holds_u_spelling(code, open_end)) return out;
  // Both calls hold a value here, since the check above used the same code and open_end. "lve"
  // gives "lve" and "lue"; the mixed "lvenue" gives "lvenve", "luenue" and then itself.
  out.push_back(*u_spelling(code, 'v', open_end));
  out.push_back(*u_spelling(code, 'u', open_end));
  if (code != out[0] && code != out[1]) out.emplace_back(code);
  return out;
}

bool starts_with_either_u(std::string_view text, std::string_view code) {
  if (code.size() > text.size()) return false;
  // Cutting the text to the code's length makes both sides end at the same place. Code "lve"
  // matches a text beginning "lue", but "lv" does not, because its v has no e after it.
  const std::string_view head = text.substr(0, code.size());
  for (size_t i = 0; i < code.size(); ++i) {
    if (head[i] != code[i] && !(u_letter_at(code, i, false) && u_letter_at(head, i, false))) return false;
  }
  return true;
}

// Expects an entry that was found for the typed letters, so that the two can differ only in the
// spelling of ü. Only the length they share is compared, from byte 1 on.
bool reads_u_where_changed(std::string_view typed, std::string_view code, uint64_t mask) {
  // The end of the code counts as a boundary, and so does any offset the mask cannot hold. With a
  // non-zero mask, a changed letter at offset 63 or later is therefore refused.
  const auto starts = [&](size_t at) { return at >= 64 || at == code.size() || (mask >> at) & 1; };
  for (size_t i = 1; i < typed.size() && i < code.size(); ++i) {
    if (typed[i] == code[i]) continue;
    // The letters before i - 1 agree, so i - 1 is an l or n; the e must follow, and the three
    // letters be one syllable.
    if (i + 1 >= code.size() || code[i + 1] != 'e') return false;
    // For "lue" with mask 1, a syllable starts at 0, none at 1 or 2, and the code ends at 3, so it
    // passes. "nver" with mask 0b101 has a start at its e, so it is refused for "nuer". A mask of
    // 0 skips this test.
    if (mask != 0 && (!starts(i - 1) || starts(i) || starts(i + 1) || !starts(i + 2))) return false;
  }
  return true;
}

// A node only says that the text begins some syllable: "zh" has one without being a syllable, and
// empty text gives the root. Ask terminal() for a whole syllable.
std::optional<uint16_t> SyllableTrie::walk(std::string_view text) const {
  uint16_t node = kRoot;
  for (char c : text) {
    auto next = child(node, c);
    if (!next) return std::nullopt;
    node = *next;
  }
  return node;
}

SyllableTrie build_syllable_trie() {
  SyllableTrie trie;
  // The root must be the first node, because index 0 also means "no child" in the rows.
  trie.nodes_.emplace_back();
  for (std::string_view syllable : PINYIN_SYLLABLES) {
    uint16_t node = SyllableTrie::kRoot;
    for (char c : syllable) {
      auto slot = static_cast<size_t>(c - 'a');
      if (trie.nodes_[node].children[slot] == 0) {
        // The new node's index is the current size, so it must be stored before the node is
        // appended. Appending may move the vector, which is why nodes are reached by index and no
        // reference is kept. At most 413 * 6 + 1 = 2479 nodes can arise, well within 16 bits.
        trie.nodes_[node].children[slot] = static_cast<uint16_t>(trie.nodes_.size());
        trie.nodes_.emplace_back();
      }
      node = trie.nodes_[node].children[slot];
    }
    trie.nodes_[node].terminal = true;
  }
  return trie;
}

size_t syllable_lengths_at(const SyllableTrie& trie, std::string_view input, size_t pos,
                           std::array<uint8_t, kMaxSyllableLength>& lengths) {
  size_t found = 0;
  uint16_t node = SyllableTrie::kRoot;
  for (size_t i = pos; i < input.size(); ++i) {
    auto next = trie.child(node, input[i]);
    if (!next) break;
    node = *next;
    // Lengths turn up shortest first: "xiang" yields 2, 3, 4, 5 and is reversed to 5, 4, 3, 2
    // below. Slots past the returned count keep their old contents, so callers must read only that
    // many.
    if (trie.terminal(node) && found < lengths.size()) lengths[found++] = static_cast<uint8_t>(i + 1 - pos);
  }
  std::reverse(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(found));
  return found;
}

std::vector<std::string> syllables_at(const SyllableTrie& trie, std::string_view input, size_t pos) {
  std::array<uint8_t, kMaxSyllableLength> lengths{};
  size_t count = syllable_lengths_at(trie, input, pos, lengths);
  std::vector<std::string> out;
  out.reserve(count);
  // With pos past the end the count is 0, so substr, which would throw there, is not reached.
  for (size_t i = 0; i < count; ++i) out.emplace_back(input.substr(pos, lengths[i]));
  return out;
}

SyllableEdges build_syllable_edges(std::string_view input, const SyllableTrie& trie) {
  SyllableEdges result;
  result.input = std::string(input);
  result.edges.resize(input.size());
  std::array<uint8_t, kMaxSyllableLength> lengths{};
  // Edges are listed for every offset, even those no split can reach. A byte outside a to z gets
  // an empty list, and no edge crosses it.
  for (size_t i = 0; i < input.size(); ++i) {
    size_t count = syllable_lengths_at(trie, input, i, lengths);
    auto& list = result.edges[i];
    list.reserve(count);
    for (size_t k = 0; k < count; ++k) {
      list.push_back({std::string(input.substr(i, lengths[k])), static_cast<uint32_t>(i),
                      static_cast<uint32_t>(i + lengths[k])});
    }
  }
  return result;
}

std::vector<std::string> best_split(const SyllableEdges& edges) {
  const size_t n = edges.input.size();
  std::vector<int64_t> coverage(n + 1, -1);
  std::vector<size_t> prev(n + 1, 0);
  // These point into the caller's edges; the texts are copied only when the result is built.
  std::vector<const std::string*> text(n + 1, nullptr);
  coverage[0] = 0;
  // Edges only lead forward, so by the time c is visited every way of reaching it has been tried.
  for (size_t c = 0; c < n; ++c) {
    if (coverage[c] < 0) continue;
    for (const auto& edge : edges.edges[c]) {
      int64_t value = coverage[c] + static_cast<int64_t>(edge.end - c);
      // The strict comparison keeps the first arrival. In "xian" the whole syllable reaches 4 from
      // offset 0, and "an" from offset 2 cannot replace it. In "fangan", "gan" from 3 arrives
      // before "an" from 4, giving "fan" and "gan".
      if (value > coverage[edge.end]) {
        coverage[edge.end] = value;
        prev[edge.end] = c;
        text[edge.end] = &edge.text;
      }
    }
  }
  // Falls back to the furthest offset a split reaches, so "xianq" gives just "xian". Offset 0 is
  // always reachable, and stopping there returns an empty split.
  size_t p = n;
  while (p > 0 && coverage[p] < 0) --p;
  std::vector<std::string> out;
  while (p > 0) {
    out.push_back(*text[p]);
    p = prev[p];
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<std::string> best_split(std::string_view input, const SyllableTrie& trie) {
  // The walk of best_split(edges) without the edge list: a reachable offset's coverage is the
  // offset itself, so the first syllable to reach an end (earliest start, longest first) keeps
  // it, and the split runs back from the furthest end reached.
  const size_t n = input.size();
  std::vector<uint8_t> reached(n + 1, 0);
  std::vector<size_t> prev(n + 1, 0);
  reached[0] = 1;
  std::array<uint8_t, kMaxSyllableLength> lengths{};
  for (size_t c = 0; c < n; ++c) {
    if (!reached[c]) continue;
    const size_t count = syllable_lengths_at(trie, input, c, lengths);
    for (size_t k = 0; k < count; ++k) {
      const size_t end = c + lengths[k];
      if (reached[end]) continue;
      reached[end] = 1;
      prev[end] = c;
    }
  }
  size_t p = n;
  while (p > 0 && !reached[p]) --p;
  // The links run from the end to the start. Counting them first lets the next loop fill the
  // result from its last slot, with no reversal.
  size_t count = 0;
  for (size_t q = p; q > 0; q = prev[q]) ++count;
  std::vector<std::string> out(count);
  for (size_t q = p; q > 0; q = prev[q]) out[--count] = std::string(input.substr(prev[q], q - prev[q]));
  return out;
}

namespace {

// A split has no gaps and starts at 0, so this sum is also the offset where coverage stops.
size_t covered_length(const std::vector<std::string>& split) {
  size_t total = 0;
  for (const auto& s : split) total += s.size();
  return total;
}

}  // namespace

bool looks_like_initials(std::string_view input, const SyllableTrie& trie) {
  if (input.size() < 2) return false;
  for (char c : input) {
    // One byte that starts no syllable settles it: i, u, v and the apostrophe all answer false
    // here.
    if (!trie.child(SyllableTrie::kRoot, c)) return false;
  }
  auto split = best_split(input, trie);
  // Partial coverage counts too: "nihm" is covered only as far as "ni", so it reads as initials,
  // while "xian" is covered fully and does not.
  return split.empty() || covered_length(split) < input.size();
}

std::vector<DecodedSyllable> split_explicit(std::string_view input, const SyllableTrie& trie) {
  std::vector<DecodedSyllable> out;
  size_t raw = 0;
  size_t plain = 0;
  size_t piece_start = 0;
  // Runs once for each piece between apostrophes, and once for input without any. For "xi'an",
  // "xi" gets keys 0 to 2 and pinyin 0 to 2, then "an" gets keys 3 to 5 and pinyin 2 to 4. Empty
  // pieces add nothing.
  while (true) {
    size_t apostrophe = input.find('\'', piece_start);
    std::string_view piece = input.substr(piece_start, apostrophe == std::string_view::npos
                                                           ? std::string_view::npos
                                                           : apostrophe - piece_start);
    raw = piece_start;
    size_t piece_plain = plain;
    for (auto& syllable : best_split(piece, trie)) {
      // The length is read before the text is moved out, as a moved-from string no longer has a
      // dependable size.
      size_t len = syllable.size();
      out.push_back({std::move(syllable), raw, raw + len, plain, plain + len});
      raw += len;
      plain += len;
    }
    // Letters left uncovered still count in the apostrophe-free text.
    plain = piece_plain + piece.size();
    if (apostrophe == std::string_view::npos) break;
    piece_start = apostrophe + 1;
  }
  return out;
}

uint64_t syllable_mask_of(std::string_view code, uint64_t mask, const SyllableTrie& trie) {
  if (mask != 0) return mask;
  uint64_t result = 0;
  size_t offset = 0;
  for (const auto& syllable : best_split(code, trie)) {
    if (offset >= code.size()) break;
    // A start that does not fit gives up the whole mask instead of returning one that lacks its
    // later syllables.
    if (offset >= 64) return 0;
    // "women" splits into "wo" and "men", which sets bits 0 and 2, or 0b101. Letters after the
    // covered prefix set no bit.
    result |= uint64_t{1} << offset;
    offset += syllable.size();
  }
  return result;
}

std::optional<std::string> initials_of(const SyllableTrie& trie, std::string_view code, uint64_t mask) {
  std::string out;
  if (mask != 0) {
    for (size_t i = 0; i < code.size() && i < 64; ++i) {
      // Takes one byte per syllable: "zhongguo" with bits 0 and 5 gives "zg", so zh contributes
      // only its z. Bits beyond the code are ignored.
      if (mask & (uint64_t{1} << i)) out.push_back(code[i]);
    }
    return out;
  }
  auto split = split_explicit(code, trie);
  size_t total = 0;
  for (const auto& s : split) total += s.text.size();
  // A partly covered code would give too few initials, so it returns none. An empty code passes
  // and gives an empty string.
  if (total != code.size()) return std::nullopt;
  for (const auto& s : split) out.push_back(s.text[0]);
  return out;
}

}  // namespace kavelune::engine::pinyin
