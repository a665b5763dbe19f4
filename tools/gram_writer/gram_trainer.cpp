/*
 * Tunes the stored values of a grammar model until the pinyin decoder picks the right text for
 * given key sequences, and reads, prunes, overlays and prints such values. Training works as an
 * averaged perceptron: it decodes a clause, compares the word pairs of that path with those of the
 * best path spelling the right text, raises what the right path lacked and lowers what scored the
 * wrong one. The trie is built once, with the keys the right paths need under the starting values;
 * after that, just leaf values change, in the file the decoder has mapped. So writes must be
 * flushed, and a fresh scorer made, before the next decode.
 */
#include "tools/gram_writer/gram_trainer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <unordered_map>

#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/engine/pinyin/gram_key.h"
#include "kavelune/engine/pinyin/grammar_scorer.h"
#include "kavelune/engine/pinyin/segment_graph.h"
#include "kavelune/engine/pinyin/viterbi.h"
#include "kavelune/lexicon/gram_db.h"
#include "tools/gram_writer/gram_writer.h"

namespace kavelune::tools {
namespace {

namespace fs = std::filesystem;
using engine::pinyin::DecodeResult;
using engine::pinyin::OctagramScorer;
using engine::pinyin::PinyinEngine;
using engine::pinyin::ScorerSlot;
using engine::pinyin::WordLattice;

constexpr size_t kTrainerHeader = 44;
// A leaf unit keeps its value in the low 31 bits, so the largest int32_t is also the largest value
// that fits beside the mark in the top bit.
constexpr int32_t kTrainerMaxValue = std::numeric_limits<int32_t>::max();

// The offset sits above bit 10; bit 9 marks a wide one, counted in steps of 256. The mask and
// shift turn bit 9 into a shift of 8 or 0, so a raw offset of 3 means 3 without the bit and 768
// with it.
uint32_t trainer_offset(uint32_t unit) { return (unit >> 10) << ((unit & (1u << 9)) >> 6); }
// The top bit is kept with the label byte because it marks a value unit: such a unit then compares
// unequal to every byte from 0 to 255, and a walk cannot take a value for a child.
uint32_t trainer_label(uint32_t unit) { return unit & 0x800000FFu; }
bool trainer_has_leaf(uint32_t unit) { return (unit >> 8) & 1u; }

// The units of a model file: the header's count and position, checked as GramDb checks them.
Result<std::vector<uint32_t>> trainer_units(std::string_view file) {
  if (file.size() < kTrainerHeader) return fail("grammar model too small");
  const auto u32 = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  const uint32_t count = u32(36);
  const int64_t at = 40 + static_cast<int32_t>(u32(40));
  if (at < 0 || static_cast<uint64_t>(at) + 4ull * count != file.size()) return fail("grammar model units out of range");
  std::vector<uint32_t> units(count);
  std::memcpy(units.data(), file.data() + at, 4ull * count);
  return units;
}

// The leaf unit of `key`, or npos.
constexpr size_t kNoLeaf = SIZE_MAX;
// Walks the double array as the model's reader does: a child's index is the node's index XOR its
// offset XOR the byte. Slots of different nodes are interleaved, so a landing place counts as a
// child when its label is the byte asked for. The value unit is the child for byte 0, hence the
// index without a byte mixed in at the end.
size_t leaf_of(std::span<const uint32_t> units, std::string_view key) {
  if (units.empty()) return kNoLeaf;
  uint32_t node = 0;
  uint32_t unit = units[0];
  for (const unsigned char c : key) {
    node ^= trainer_offset(unit) ^ c;
    if (node >= units.size()) return kNoLeaf;
    unit = units[node];
    if (trainer_label(unit) != c) return kNoLeaf;
  }
  if (!trainer_has_leaf(unit)) return kNoLeaf;
  const size_t leaf = node ^ trainer_offset(unit);
  return leaf < units.size() ? leaf : kNoLeaf;
}

using engine::pinyin::gram_key_chars;
using engine::pinyin::gram_text_chars;
using engine::pinyin::gram_text_tail;

// One scored pair of a path, as the decoder asks for it.
struct Pair {
  std::string context;
  std::string word;
  bool is_end = false;
  std::string last;  // the context's last word
  // Order and equality leave out `last`, as the scorer is given just the joined context. The
  // context 我是 may come from the words 我 and 是 or from one word 我是; the two pairs compare equal,
  // cancel in the set differences of training and cause no update.
  auto operator<=>(const Pair& o) const { return std::tie(context, word, is_end) <=> std::tie(o.context, o.word, o.is_end); }
  bool operator==(const Pair& o) const { return context == o.context && word == o.word && is_end == o.is_end; }
};

// Gives one pair per word, in path order. The context joins up to two words before it, so the
// first pair has an empty context and the second has just one word in it.
std::vector<Pair> pairs_of(const DecodeResult& path) {
  std::vector<Pair> out;
  const auto& w = path.words;
  for (size_t i = 0; i < w.size(); ++i) {
    Pair p;
    if (i >= 1) p.last = w[i - 1];
    if (i >= 2) p.context = w[i - 2];
    p.context += p.last;
    p.word = w[i];
    p.is_end = i + 1 == w.size();
    out.push_back(std::move(p));
  }
  return out;
}

// Which stored value a pair's score came from: the scorer's best-of, step by step, keeping the
// key that won. `best` is in value units (stored / 10000), 0 when nothing counted.
struct Active {
  double best = 0;
  std::string key;  // empty when no stored value counted
};

// Has to stay in step with OctagramScorer: training lowers the key named here, so a differing rule
// would punish a value that did not decide the score. A word without context gets no key, not even
// for its end marker.
Active active_of(const lexicon::GramDb& db, const Pair& p) {
  Active out;
  constexpr size_t k = OctagramScorer::max_collocation - 1;
  if (p.context.empty()) return out;
  std::string word_key;
  engine::pinyin::encode_gram_key(p.word, k, word_key);
  if (word_key.empty()) return out;
  std::string key;
  engine::pinyin::encode_gram_key(gram_text_tail(p.context, k), k, key);
  const size_t total = gram_key_chars(key, key.size());
  std::array<lexicon::GramMatch, lexicon::kGramMaxMatches> matches{};
  size_t index = 0;
  // Goes from the longest context suffix to the shortest. `index` counts the characters dropped so
  // far, so total - index is the length of the suffix in characters, while `offset` moves in bytes
  // of the encoded key.
  for (size_t offset = 0; offset < key.size(); ++index) {
    const std::string_view suffix = std::string_view(key).substr(offset);
    if (auto node = db.exact_match(suffix)) {
      const size_t found = db.common_prefix_search(word_key, *node, matches);
      for (size_t i = 0; i < found; ++i) {
        const size_t covered = std::min<size_t>(matches[i].length, word_key.size());
        const double value = matches[i].value / 10000.0;
        // A match is weak when suffix and matched word prefix together have fewer than
        // min_collocation characters. It is spared the penalty if it takes in the whole context
        // tail and the whole word key, since no longer match was possible there.
        const bool weak = gram_key_chars(word_key, covered) + (total - index) < OctagramScorer::min_collocation;
        const bool penalised = weak && (offset != 0 || covered < word_key.size());
        const double v = penalised ? value - OctagramScorer::weak_penalty : value;
        // The comparison is strict, so on a tie the key found first, with the longer suffix,
        // stays. With `best` starting at 0, a stored 0 or a value the penalty brings to 0 or below
        // leaves the key empty.
        if (v > out.best) {
          out.best = v;
          out.key = std::string(suffix) + word_key.substr(0, matches[i].length);
        }
      }
    }
    offset += engine::pinyin::gram_char_length(static_cast<uint8_t>(key[offset]));
  }
  // The end marker competes with the collocations found above and replaces them if it is larger
  // after its penalty. A word of more than k characters is left out because its key holds just its
  // beginning.
  if (p.is_end && gram_text_chars(p.word) <= k) {
    if (auto node = db.exact_match(word_key)) {
      if (db.common_prefix_search("$", *node, matches) > 0) {
        const double v = matches[0].value / 10000.0 - OctagramScorer::rear_penalty;
        if (v > out.best) {
          out.best = v;
          out.key = word_key + "$";
        }
      }
    }
  }
  return out;
}

// The key a right pair raises: its last word's last characters and the word's prefix. Empty for
// the first word, which the scorer never looks up.
std::string own_key(const Pair& p) {
  constexpr size_t k = OctagramScorer::max_collocation - 1;
  if (p.last.empty()) return {};
  std::string key;
  engine::pinyin::encode_gram_key(gram_text_tail(p.last, k), k, key);
  const size_t context_bytes = key.size();
  engine::pinyin::encode_gram_key(p.word, k, key);
  return key.size() > context_bytes ? key : std::string();
}

std::string joined(const DecodeResult& r) {
  std::string s;
  for (const auto& w : r.words) s += w;
  return s;
}

// Uses the engine's own width, dictionary and fuzzy options, so that training corrects the decoder
// against the candidates these settings produce.
WordLattice lattice_of(const PinyinEngine& engine, std::string_view keys) {
  const auto graph = engine::pinyin::graph_from_input(keys, engine.syllables());
  return engine::pinyin::build_lattice(engine.options().lattice_width, keys, graph, engine.dict(),
                                       engine.options().fuzzy, true);
}

// The nodes of `lattice` that can stand on a path spelling `text`: each placed at a character
// position a path from the start reaches. A path of them may still spell something else (a word
// placed where it also fits elsewhere): the caller checks the decoded text.
WordLattice spelling_lattice(const WordLattice& lattice, std::string_view text) {
  std::vector<size_t> char_at;  // byte offset of each character, and the end
  for (size_t i = 0; i < text.size(); i += code_point_at(text, i).length) char_at.push_back(i);
  char_at.push_back(text.size());
  const size_t chars = char_at.size() - 1;
  const uint32_t n = lattice.len();
  // reach[pos] holds the character positions a kept path reaches at byte `pos` of the input.
  std::vector<std::vector<uint32_t>> reach(n + 1);
  // Byte 0 of the input is reached with no character spelled. Ends are then taken in ascending
  // order, so reach[node.start] is complete before a node starting there is looked at.
  reach[0].push_back(0);
  WordLattice out(n);
  for (uint32_t end = 1; end <= n; ++end) {
    for (const auto& node : lattice.ending_at(end)) {
      const std::string_view word = lattice.text(node);
      const size_t len = gram_text_chars(word);
      bool kept = false;
      for (const uint32_t c : reach[node.start]) {
        // This bound comes before the slice below, which would otherwise index past the end of
        // char_at.
        if (c + len > chars) continue;
        if (text.substr(char_at[c], char_at[c + len] - char_at[c]) != word) continue;
        kept = true;
        auto& r = reach[end];
        // One byte position can be reached with several character counts, as different words can
        // cover the same keys. Each count is kept once, however many nodes lead to it.
        if (std::find(r.begin(), r.end(), c + len) == r.end()) r.push_back(static_cast<uint32_t>(c + len));
      }
      // A node is staged once even if it fits at several character positions. The pass runs
      // forward only, so a kept node may still be a dead end from which no path reaches the end of
      // the input.
      if (kept) out.stage(word, node.start, node.end, node.mask, node.score);
    }
  }
  out.commit();
  return out;
}

// The model file the decoder maps, changed in place: values are written through the file, which
// the mapping shares. Each key's leaf unit is found once.
class LiveValues {
 public:
  Result<void> open(const fs::path& path) {
    auto text = read_file(path);
    if (!text) return fail(text.error());
    auto units = trainer_units(*text);
    if (!units) return fail(units.error());
    units_ = std::move(*units);
    // Reading four bytes at 40 is within bounds here because trainer_units has already refused a
    // file shorter than the header.
    const uint32_t rel = [&] {
      uint32_t v = 0;
      std::memcpy(&v, text->data() + 40, 4);
      return v;
    }();
    units_at_ = 40 + static_cast<int64_t>(static_cast<int32_t>(rel));
    file_.open(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file_) return fail("cannot open {} for writing", path.string());
    return {};
  }
  // The stored value of `key`, or -1 when the model has no such key.
  int32_t get(const std::string& key) {
    const size_t leaf = leaf_index(key);
    return leaf == kNoLeaf ? -1 : static_cast<int32_t>(units_[leaf] & 0x7FFFFFFFu);
  }
  // The value must not be negative, as its top bit would merge with the leaf mark. Both the copy
  // in memory and the file change, so get() sees the new value at once, while the decoder can
  // count on it after flush(). A key without a leaf is ignored.
  void set(const std::string& key, int32_t value) {
    const size_t leaf = leaf_index(key);
    if (leaf == kNoLeaf) return;
    units_[leaf] = 0x80000000u | static_cast<uint32_t>(value);
    file_.seekp(units_at_ + 4 * static_cast<int64_t>(leaf));
    file_.write(reinterpret_cast<const char*>(&units_[leaf]), 4);
  }
  Result<void> flush() {
    file_.flush();
    if (!file_) return fail("cannot write the grammar model being trained");
    return {};
  }

 private:
  size_t leaf_index(const std::string& key) {
    // Misses are remembered as well as hits. That holds for the life of the object because set()
    // replaces values in place and leaves the shape of the trie alone.
    auto [it, added] = leaves_.try_emplace(key, kNoLeaf);
    if (added) it->second = leaf_of(units_, key);
    return it->second;
  }
  std::vector<uint32_t> units_;
  int64_t units_at_ = 0;
  std::fstream file_;
  std::unordered_map<std::string, size_t> leaves_;
};

// Lazily averaged values: the mean of each value over every clause visited.
struct Averaged {
  struct Slot {
    int64_t value = 0;
    double weighted = 0;  // Σ time × change
  };
  std::unordered_map<std::string, Slot> slots;
  int64_t time = 1;
};

}  // namespace

Result<GramEntries> read_gram_entries(const fs::path& model) {
  auto text = read_file(model);
  if (!text) return fail(text.error());
  auto units = trainer_units(*text);
  if (!units) return fail(units.error());
  const auto& u = *units;
  GramEntries out;
  if (u.empty()) return out;
  // Depth-first from the root, labels in ascending order, so keys come out sorted.
  struct Frame {
    uint32_t node;
    uint32_t next_label;
  };
  // An explicit stack takes the place of recursion, and `key` holds the bytes on the way to the
  // top frame. next_label 0 means the node's own value is still to be emitted, which puts a key
  // before its extensions.
  std::vector<Frame> stack{{0, 0}};
  std::string key;
  while (!stack.empty()) {
    Frame& f = stack.back();
    const uint32_t unit = u[f.node];
    const uint32_t base = f.node ^ trainer_offset(unit);
    if (f.next_label == 0) {
      if (trainer_has_leaf(unit) && base < u.size()) out.emplace_back(key, static_cast<int32_t>(u[base] & 0x7FFFFFFFu));
      f.next_label = 1;
    }
    bool descended = false;
    while (f.next_label < 256) {
      const uint32_t c = f.next_label++;
      const uint32_t child = base ^ c;
      if (child < u.size() && trainer_label(u[child]) == c) {
        key.push_back(static_cast<char>(c));
        // The push may reallocate the stack and leave `f` dangling, so the loop is left at once
        // and `f` is bound anew on the next round.
        stack.push_back({child, 0});
        descended = true;
        break;
      }
    }
    if (!descended) {
      stack.pop_back();
      // The root has no byte of its own, so the key is already empty when its frame goes.
      if (!key.empty()) key.pop_back();
    }
  }
  return out;
}

// Turns an encoded key back into UTF-8. A character cut off at the end of the key, or an unknown
// lead byte, empties the whole result, so callers get no half-decoded text.
std::string decode_gram_key(std::string_view key) {
  std::string out;
  for (size_t i = 0; i < key.size();) {
    const auto b = static_cast<uint8_t>(key[i]);
    const size_t len = engine::pinyin::gram_char_length(b);
    if (i + len > key.size()) return {};
    char32_t cp = 0;
    if (b < 0x80) {
      cp = b;
    } else if (b == 0xE0) {
      cp = 0;
    } else if (b == 0xE1) {
      // Covers code points whose low byte is zero: the bytes E1 8E give (0x8E − 0x40) << 8 =
      // U+4E00.
      cp = static_cast<char32_t>((static_cast<uint8_t>(key[i + 1]) - 0x40) << 8);
    } else if (b >= 0xE2 && b <= 0xE4) {
      const size_t groups = len - 1;
      const size_t bits = b == 0xE2 ? 11 : b == 0xE3 ? 18 : 21;
      uint64_t v = 0;
      for (size_t g = 0; g < groups; ++g) v = (v << 7) | (static_cast<uint8_t>(key[i + 1 + g]) & 0x7F);
      // The payload is aligned to the left of its 7-bit groups, so the surplus low bits are
      // shifted out. With two bytes after 0xE2, 14 bits arrive for an 11-bit code point: E2 8E C8
      // gives 0x748, and 0x748 >> 3 = U+00E9.
      cp = static_cast<char32_t>(v >> (groups * 7 - bits));
    } else if (b >= 0x80 && b < 0xE0) {
      // The common two-byte form, for U+4000 to U+9FFF: the bytes 8E 2D give (0x4E << 8) | 0x2D =
      // U+4E2D, 中.
      cp = static_cast<char32_t>(((b - 0x40) << 8) | static_cast<uint8_t>(key[i + 1]));
    } else {
      return {};
    }
    append_utf8(out, cp);
    i += len;
  }
  return out;
}

// Reads "text<TAB>keys" lines and ignores anything after a second tab. Just the letters a to z of
// the keys are kept, so zhong'guo becomes zhongguo. Lines without a tab, without text or without a
// usable key are skipped without an error.
std::vector<TrainingClause> parse_clauses(std::string_view text) {
  std::vector<TrainingClause> out;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) continue;
    TrainingClause c;
    c.text = line.substr(0, tab);
    for (const char ch : line.substr(tab + 1)) {
      if (ch == '\t') break;
      if (ch >= 'a' && ch <= 'z') c.keys += ch;
    }
    if (!c.keys.empty()) out.push_back(std::move(c));
  }
  return out;
}

Result<GramEntries> train_values(const PinyinEngine& engine, double weight, const fs::path& start, const fs::path& work,
                                 std::span<const TrainingClause> clauses, const TrainOptions& options,
                                 TrainReport& report) {
  report = {};
  report.clauses = clauses.size();
  auto start_db = lexicon::GramDb::open(start);
  if (!start_db) return fail(start_db.error());
  auto start_entries = read_gram_entries(start);
  if (!start_entries) return start_entries;
  // Each call makes a new scorer, and with it an empty value memo; this is how later steps get to
  // see changed values.
  const auto slot_over = [&](std::shared_ptr<const lexicon::GramDb> db) {
    ScorerSlot slot;
    slot.scorer = std::make_shared<OctagramScorer>(std::move(db), weight);
    return slot;
  };

  // The right paths under the starting values, for the own keys they need and the count of
  // clauses right before training. Lattices of the right spelling are kept: they are small.
  std::vector<WordLattice> spelled(clauses.size());
  std::vector<bool> usable(clauses.size(), false);
  std::map<std::string, int32_t> added;
  {
    const ScorerSlot slot = slot_over(*start_db);
    std::unordered_map<std::string, bool> known;
    for (size_t i = 0; i < clauses.size(); ++i) {
      const auto& c = clauses[i];
      const WordLattice full = lattice_of(engine, c.keys);
      const auto n = static_cast<uint32_t>(c.keys.size());
      // Counted on the full lattice and for every clause, usable or not, so that the figure
      // compares with right_after.
      if (joined(engine::pinyin::viterbi_decode(slot, full, n)) == c.text) ++report.right_before;
      spelled[i] = spelling_lattice(full, c.text);
      const DecodeResult right = engine::pinyin::viterbi_decode(slot, spelled[i], n);
      // A clause whose text the lattice cannot spell, or where the restricted decode spells
      // something else, gives no right path to learn from. It stays unusable for the whole run.
      if (!std::isfinite(right.score) || joined(right) != c.text) continue;
      usable[i] = true;
      ++report.reachable;
      for (const auto& p : pairs_of(right)) {
        const std::string key = own_key(p);
        if (key.empty()) continue;
        auto [it, fresh] = known.try_emplace(key, false);
        if (fresh) {
          std::array<lexicon::GramMatch, lexicon::kGramMaxMatches> m{};
          bool present = false;
          // A key is present when the walk reaches a value at its full length.
          const size_t found = (*start_db)->common_prefix_search(key, 0, m);
          for (size_t j = 0; j < found; ++j) present = present || m[j].length == key.size();
          it->second = present;
          // The key joins the model at 0, which active_of does not pick, so it waits there without
          // effect until an update raises it. It has to exist before the image is built, because
          // LiveValues cannot add keys.
          if (!present) added.emplace(key, 0);
        }
      }
    }
  }
  report.added_keys = added.size();

  GramEntries entries = *start_entries;
  for (const auto& [key, value] : added) entries.emplace_back(key, value);
  auto image = build_gram_image(entries);
  if (!image) return fail(image.error());
  // The file must be complete before the database and LiveValues open it: both have to refer to
  // the same file for written values to reach the decoder.
  if (auto written = replace_file(work, *image); !written) return fail(written.error());
  image->clear();
  image->shrink_to_fit();
  auto db = lexicon::GramDb::open(work);
  if (!db) return fail(db.error());
  LiveValues live;
  if (auto opened = live.open(work); !opened) return fail(opened.error());

  Averaged avg;
  // The change is recorded as it turned out after clamping: 300 lowered by 1000 ends at 0 and
  // counts as −300, otherwise the mean would drift from the values really used. A right path that
  // shifts during training can ask for a key that was not added at the start; it is remembered as
  // −1 and passed over.
  const auto change = [&](const std::string& key, int64_t delta) {
    auto [it, fresh] = avg.slots.try_emplace(key);
    if (fresh) it->second.value = live.get(key);
    if (it->second.value < 0) return;  // not in the model
    const int64_t before = it->second.value;
    const int64_t after = std::clamp<int64_t>(before + delta, 0, kTrainerMaxValue);
    it->second.value = after;
    it->second.weighted += static_cast<double>(avg.time) * static_cast<double>(after - before);
    live.set(key, static_cast<int32_t>(after));
  };

  std::vector<size_t> order;
  for (size_t i = 0; i < clauses.size(); ++i) {
    const bool is_long = gram_text_chars(clauses[i].text) >= options.long_chars;
    // Long clauses are listed long_visits times and so visited that often per epoch; the lower
    // limit of 1 keeps a setting of 0 from dropping them.
    order.insert(order.end(), is_long ? std::max<size_t>(options.long_visits, 1) : 1, i);
  }
  std::mt19937_64 random(options.seed);
  ScorerSlot slot = slot_over(*db);
  for (size_t epoch = 0; epoch < options.epochs; ++epoch) {
    std::shuffle(order.begin(), order.end(), random);
    size_t wrong = 0, visits = 0;
    for (const size_t i : order) {
      // Time moves on for unusable and correctly decoded clauses too, so a value that survives
      // many visits unchanged weighs more in the mean.
      ++avg.time;
      if (!usable[i]) continue;
      ++visits;
      const auto& c = clauses[i];
      const auto n = static_cast<uint32_t>(c.keys.size());
      const DecodeResult got = engine::pinyin::viterbi_decode(slot, lattice_of(engine, c.keys), n);
      if (joined(got) == c.text) continue;
      ++wrong;
      // The right path is decoded again because its best segmentation depends on the current
      // values. A changed value can also make a misspelling win in the restricted lattice, in
      // which case the clause is counted as wrong but not learned from.
      const DecodeResult right = engine::pinyin::viterbi_decode(slot, spelled[i], n);
      if (joined(right) != c.text) continue;
      auto good = pairs_of(right);
      auto bad = pairs_of(got);
      // std::set_difference needs both ranges sorted by the same order. Pairs the two paths share
      // drop out, as changing them would move both scores alike.
      std::sort(good.begin(), good.end());
      std::sort(bad.begin(), bad.end());
      std::vector<Pair> only_good, only_bad;
      std::set_difference(good.begin(), good.end(), bad.begin(), bad.end(), std::back_inserter(only_good));
      std::set_difference(bad.begin(), bad.end(), good.begin(), good.end(), std::back_inserter(only_bad));
      // Actives are read before any change, so that both sides see the values the decoder saw.
      std::vector<std::pair<std::string, int64_t>> changes;
      for (const auto& p : only_good) {
        const std::string key = own_key(p);
        if (key.empty()) continue;
        const Active a = active_of(**db, p);
        int64_t delta = options.step;
        if (a.key != key) {
          const int32_t own = live.get(key);
          const auto best = static_cast<int64_t>(a.best * 10000.0 + 0.5);
          // If another key decided the score, a plain step could leave the own key hidden below
          // it. The own value is therefore lifted to that score plus one step: with own 12000,
          // best 1.5 and step 500, delta is 500 + 3000 and the new value 15500.
          if (own >= 0 && best > own) delta += best - own;
        }
        changes.emplace_back(key, delta);
      }
      for (const auto& p : only_bad) {
        const Active a = active_of(**db, p);
        // Lowers the key that gave the wrong pair its score. A pair that scored nothing from the
        // model has no value to lower.
        if (!a.key.empty()) changes.emplace_back(a.key, -static_cast<int64_t>(options.step));
      }
      if (changes.empty()) continue;
      // A key listed several times gets the sum of its deltas, apart from clamping, since each was
      // worked out before the first was applied.
      for (const auto& [key, delta] : changes) change(key, delta);
      if (auto flushed = live.flush(); !flushed) return fail(flushed.error());
      slot = slot_over(*db);  // a fresh scorer: its value memo would hold the old values
    }
    if (options.progress) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "epoch %zu: %zu of %zu visits of usable clauses wrong before their update, %zu values touched",
                    epoch + 1, wrong, visits, avg.slots.size());
      options.progress(line);
    }
  }

  // The averaged values go into the work model; the changed ones are the result.
  std::map<std::string, int32_t> trained;
  for (const auto& [key, slot_value] : avg.slots) {
    if (slot_value.value < 0) continue;
    const double mean = static_cast<double>(slot_value.value) - slot_value.weighted / static_cast<double>(avg.time);
    const auto v = static_cast<int32_t>(std::clamp(std::llround(mean), 0ll, static_cast<long long>(kTrainerMaxValue)));
    live.set(key, v);
    trained.emplace(key, v);
  }
  if (auto flushed = live.flush(); !flushed) return fail(flushed.error());
  GramEntries changed;
  {
    std::unordered_map<std::string, int32_t> before(start_entries->begin(), start_entries->end());
    for (const auto& [key, v] : trained) {
      const auto it = before.find(key);
      // An added key counts as 0 before training, so one whose mean rounds to 0 is not reported. A
      // key of the starting model lowered to 0 is reported, so that an overlay also takes its old
      // value away.
      const int32_t was = it == before.end() ? 0 : it->second;
      if (v != was) changed.emplace_back(key, v);
    }
  }
  report.changed_keys = changed.size();

  slot = slot_over(*db);
  // Also reports unchanged values that the right paths read, so that they survive when the result
  // is laid over a model lacking those keys. They are gathered apart and appended after the loop,
  // because `changed` must stay sorted while it is searched.
  if (options.keep_read) {
    std::map<std::string, int32_t> read;
    for (size_t i = 0; i < clauses.size(); ++i) {
      if (!usable[i]) continue;
      const DecodeResult right =
          engine::pinyin::viterbi_decode(slot, spelled[i], static_cast<uint32_t>(clauses[i].keys.size()));
      if (joined(right) != clauses[i].text) continue;
      for (const auto& p : pairs_of(right)) {
        const Active a = active_of(**db, p);
        const auto listed =
            std::lower_bound(changed.begin(), changed.end(), a.key,
                             [](const auto& entry, const std::string& key) { return entry.first < key; });
        if (a.key.empty() || (listed != changed.end() && listed->first == a.key)) continue;
        if (const int32_t v = live.get(a.key); v > 0) read.emplace(a.key, v);
      }
    }
    report.read_keys = read.size();
    changed.insert(changed.end(), read.begin(), read.end());
    std::sort(changed.begin(), changed.end());
  }
  for (size_t i = 0; i < clauses.size(); ++i) {
    const auto& c = clauses[i];
    if (joined(engine::pinyin::viterbi_decode(slot, lattice_of(engine, c.keys), static_cast<uint32_t>(c.keys.size()))) ==
        c.text) {
      ++report.right_after;
    }
  }
  return changed;
}

std::string format_trained_values(const GramEntries& entries) {
  std::string out =
      "# Grammar-model values trained against the pinyin decoder by tools/train-grammar-model, laid over\n"
      "# the converted model by kv_gram_writer --trained: collocation text<TAB>stored value (10000 a unit).\n";
  for (const auto& [key, value] : entries) {
    const std::string text = decode_gram_key(key);
    // Leaves out a key that does not decode, as its line could not be read back.
    if (text.empty()) continue;
    out += text;
    out += '\t';
    out += std::to_string(value);
    out += '\n';
  }
  return out;
}

// Reads what format_trained_values writes, skipping empty lines and those starting with '#',
// though they count towards the line number. One bad line fails the whole text. Negative numbers
// are refused because a stored value has no room for a sign.
Result<GramEntries> parse_trained_values(std::string_view text) {
  GramEntries out;
  size_t line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const size_t eol = text.find('\n');
    const std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (line.empty() || line.front() == '#') continue;
    const size_t tab = line.rfind('\t');
    int32_t value = 0;
    const std::string_view number = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (tab == 0 || tab == std::string_view::npos || ec != std::errc() || end != number.data() + number.size() ||
        value < 0) {
      return fail("trained values line {}: expected key<TAB>value", line_no);
    }
    std::string key;
    engine::pinyin::encode_gram_key(line.substr(0, tab), SIZE_MAX, key);
    out.emplace_back(std::move(key), value);
  }
  return out;
}

GramEntries prune_unread_entries(GramEntries entries) {
  constexpr size_t k = OctagramScorer::max_collocation - 1;
  // The views point into the strings of `entries`, so no entry may be moved or changed until the
  // checking loop is done.
  std::unordered_map<std::string_view, int32_t> value_of;
  value_of.reserve(entries.size());
  for (const auto& [key, value] : entries) value_of.emplace(key, value);
  std::vector<bool> keep(entries.size(), true);
  std::vector<size_t> bounds;  // byte offset of each character, and the end
  for (size_t e = 0; e < entries.size(); ++e) {
    const std::string_view key = entries[e].first;
    const int32_t value = entries[e].second;
    // End-marker keys are kept untested, as they are read by a lookup of their own.
    if (key.empty() || key.back() == '$') continue;
    bounds.clear();
    size_t at = 0;
    for (; at < key.size(); at += engine::pinyin::gram_char_length(static_cast<uint8_t>(key[at]))) bounds.push_back(at);
    if (at != key.size()) continue;  // not whole characters: leave it be
    bounds.push_back(key.size());
    const size_t n = bounds.size() - 1;
    bool read = false;
    // A key does not show where its context ends, so each split with at most k characters on
    // either side is tried, and one undominated split is enough to keep it. With k = 3, a larger
    // 是中国 covers 我是中国 at the splits after 是 and 中, but not after 我, where 是 belongs to the word. A
    // key with no such split, such as a single character, is dropped.
    for (size_t split = 1; split < n && !read; ++split) {
      if (split > k || n - split > k) continue;
      // Read under this split unless a key of a suffix of the context part and a prefix of the
      // word part, other than the key itself, holds at least as much.
      bool dominated = false;
      for (size_t from = 0; from < split && !dominated; ++from) {
        for (size_t to = split + 1; to <= n && !dominated; ++to) {
          if (from == 0 && to == n) continue;
          const auto it = value_of.find(key.substr(bounds[from], bounds[to] - bounds[from]));
          // An equal value is enough to dominate. Dominating keys are strictly shorter, so two
          // entries cannot knock each other out.
          dominated = it != value_of.end() && it->second >= value;
        }
      }
      read = !dominated;
    }
    keep[e] = read;
  }
  GramEntries out;
  out.reserve(entries.size());
  for (size_t e = 0; e < entries.size(); ++e) {
    if (keep[e]) out.push_back(std::move(entries[e]));
  }
  return out;
}

// Trained values replace those of the model, a 0 included, and new keys are added. Added keys
// enter the index too, so a key listed twice in `trained` ends with its later value and one entry.
// The final sort restores key order after the appends.
GramEntries apply_trained_values(GramEntries entries, const GramEntries& trained) {
  std::unordered_map<std::string, size_t> at;
  at.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) at.emplace(entries[i].first, i);
  for (const auto& [key, value] : trained) {
    if (const auto it = at.find(key); it != at.end()) {
      entries[it->second].second = value;
    } else {
      at.emplace(key, entries.size());
      entries.emplace_back(key, value);
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace kavelune::tools
