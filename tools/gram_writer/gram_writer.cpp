#include "tools/gram_writer/gram_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

#include "kavelune/engine/pinyin/gram_key.h"
#include "kavelune/lexicon/gram_db.h"

namespace kavelune::tools {
namespace {

constexpr uint32_t kLeafBit = 1u << 31;

class Builder {
 public:
  explicit Builder(const std::vector<std::pair<std::string, int32_t>>& keys) : keys_(keys) {
    grow(256);
    mark(0);
  }

  Result<std::vector<uint32_t>> run() {
    if (auto r = place(0, 0, keys_.size(), 0); !r) return fail(r.error());
    size_t end = units_.size();
    while (end > 1 && !used_[end - 1]) --end;
    units_.resize(end);
    return std::move(units_);
  }

 private:
  // Places the children of `node`, which stands for the keys [begin, end) sharing `depth` bytes.
  Result<void> place(uint32_t node, size_t begin, size_t end, size_t depth) {
    std::vector<uint32_t> labels;
    bool leaf = false;
    for (size_t i = begin; i < end; ++i) {
      const std::string& key = keys_[i].first;
      if (key.size() == depth) {
        leaf = true;
        continue;
      }
      const uint32_t c = static_cast<uint8_t>(key[depth]);
      if (labels.empty() || labels.back() != c) labels.push_back(c);
    }
    std::vector<uint32_t> slots = labels;
    if (leaf) slots.insert(slots.begin(), 0);
    const uint32_t base = find_base(node, slots);
    const uint32_t offset = node ^ base;
    if (offset < (1u << 21)) {
      units_[node] |= offset << 10;
    } else if ((offset & 0xFF) == 0 && offset < (1u << 29)) {
      units_[node] |= ((offset >> 8) << 10) | (1u << 9);
    } else {
      return fail("double array too large");
    }
    if (base >= is_base_.size()) grow((static_cast<size_t>(base) | 0xFF) + 1);
    is_base_[base] = true;
    for (const uint32_t c : slots) mark(base ^ c);
    if (leaf) {
      units_[node] |= 1u << 8;
      units_[base] = kLeafBit | static_cast<uint32_t>(keys_[begin].second);
    }
    size_t i = begin + (leaf ? 1 : 0);
    for (const uint32_t c : labels) {
      size_t j = i;
      while (j < end && static_cast<uint8_t>(keys_[j].first[depth]) == c) ++j;
      const uint32_t child = base ^ c;
      units_[child] |= c;
      if (auto r = place(child, i, j, depth + 1); !r) return r;
      i = j;
    }
    return {};
  }

  // A block base not used by another node whose slots for `slots` are all free. A base must
  // belong to one node only: a label check cannot tell two nodes' children apart otherwise.
  // Candidates come from the list of free slots (the first label's slot); a free slot that has
  // failed kMaxFailures searches leaves the list for good and stays unused, so a large model does
  // not scan the same crowded front again for every node. After kMaxTries candidates the node
  // goes to a fresh block at the end.
  uint32_t find_base(uint32_t node, const std::vector<uint32_t>& slots) {
    const uint32_t first = slots.front();
    size_t tries = 0;
    for (uint32_t p = head_; p != kNone && tries < kMaxTries; ++tries) {
      const uint32_t next = next_free_[p];
      const uint32_t base = p ^ first;
      if (fits(node, base, slots)) return base;
      if (++failures_[p] >= kMaxFailures) unlink(p);
      p = next;
    }
    // A fresh block; the base's low byte is the node's, so that the offset is a whole number
    // of blocks however far away it lands.
    for (uint32_t base = (static_cast<uint32_t>(used_.size()) & ~0xFFu) | (node & 0xFF);; base += 0x100) {
      if (fits(node, base, slots)) return base;
    }
  }

  bool fits(uint32_t node, uint32_t base, const std::vector<uint32_t>& slots) const {
    if (base < is_base_.size() && is_base_[base]) return false;
    const uint32_t offset = node ^ base;
    if (offset >= (1u << 21) && (offset & 0xFF) != 0) return false;
    for (const uint32_t c : slots) {
      const uint32_t slot = base ^ c;
      if (slot < used_.size() && used_[slot]) return false;
    }
    return true;
  }

  void grow(size_t size) {
    const size_t old = used_.size();
    if (size <= old) return;
    used_.resize(size, false);
    units_.resize(size, 0);
    is_base_.resize(size, false);
    failures_.resize(size, 0);
    next_free_.resize(size, kNone);
    prev_free_.resize(size, kNone);
    for (size_t i = old; i < size; ++i) {
      const auto slot = static_cast<uint32_t>(i);
      prev_free_[slot] = tail_;
      if (tail_ == kNone) {
        head_ = slot;
      } else {
        next_free_[tail_] = slot;
      }
      tail_ = slot;
    }
  }

  void unlink(uint32_t slot) {
    const uint32_t prev = prev_free_[slot], next = next_free_[slot];
    if (prev == kNone) {
      head_ = next;
    } else {
      next_free_[prev] = next;
    }
    if (next == kNone) {
      tail_ = prev;
    } else {
      prev_free_[next] = prev;
    }
    prev_free_[slot] = next_free_[slot] = kInvalid;
  }

  void mark(uint32_t slot) {
    if (slot >= used_.size()) grow((static_cast<size_t>(slot) | 0xFF) + 1);
    if (used_[slot]) return;
    used_[slot] = true;
    if (prev_free_[slot] != kInvalid) unlink(slot);
  }

  static constexpr uint32_t kNone = 0xFFFFFFFFu;     // end of the free list
  static constexpr uint32_t kInvalid = 0xFFFFFFFEu;  // not in the free list
  static constexpr size_t kMaxTries = 256;
  static constexpr uint8_t kMaxFailures = 16;

  const std::vector<std::pair<std::string, int32_t>>& keys_;
  std::vector<uint32_t> units_;
  std::vector<bool> used_;
  std::vector<bool> is_base_;
  std::vector<uint8_t> failures_;
  std::vector<uint32_t> next_free_, prev_free_;  // the free slots, ascending
  uint32_t head_ = kNone, tail_ = kNone;
};

}  // namespace

Result<std::vector<uint32_t>> build_double_array(std::vector<std::pair<std::string, int32_t>> entries,
                                                std::vector<std::pair<std::string, int32_t>>* kept) {
  for (const auto& [key, value] : entries) {
    if (key.empty() || key.find('\0') != std::string::npos) return fail("unusable key: [{}]", key);
    if (value < 0) return fail("negative value for key {}: {}", key, value);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The last of equal keys wins.
  std::vector<std::pair<std::string, int32_t>> keys;
  for (auto& entry : entries) {
    if (!keys.empty() && keys.back().first == entry.first) {
      keys.back().second = entry.second;
    } else {
      keys.push_back(std::move(entry));
    }
  }
  auto units = Builder(keys).run();
  if (units && kept) *kept = std::move(keys);
  return units;
}

namespace {

template <typename T>
void put_le(std::string& out, size_t at, T v) {
  std::memcpy(out.data() + at, &v, sizeof v);
}

// Every key is cut into its characters: a character after the first is one a scorer may read
// the key for as the first of a word (the characters before it standing for the context), and a
// key ending with the end marker is read for the word it starts with. A key that does not cut
// into whole characters could be read for any word.
std::string bounds_image(const std::vector<std::pair<std::string, int32_t>>& entries,
                         std::span<const uint32_t> units) {
  std::map<uint64_t, lexicon::GramCharBound> chars;
  int32_t any = 0;
  std::vector<size_t> starts;
  for (const auto& [key, value] : entries) {
    starts.clear();
    size_t at = 0;
    while (at < key.size()) {
      starts.push_back(at);
      at += engine::pinyin::gram_char_length(static_cast<uint8_t>(key[at]));
    }
    if (at != key.size() || std::any_of(starts.begin(), starts.end(), [&](size_t s) {
          return engine::pinyin::gram_char_length(static_cast<uint8_t>(key[s])) > 8;
        })) {
      any = std::max(any, value);
      continue;
    }
    const auto char_at = [&](size_t i) {
      const size_t end = i + 1 < starts.size() ? starts[i + 1] : key.size();
      return lexicon::pack_gram_char(std::string_view(key).substr(starts[i], end - starts[i]));
    };
    for (size_t i = 1; i < starts.size(); ++i) {
      int32_t& inner = chars[char_at(i)].inner;
      inner = std::max(inner, value);
    }
    if (key.size() > 1 && key.back() == '$') {
      int32_t& end = chars[char_at(0)].end;
      end = std::max(end, value);
    }
  }
  std::string out(lexicon::kGramBoundsHeader + lexicon::kGramBoundsRecord * chars.size(), '\0');
  std::memcpy(out.data(), lexicon::kGramBoundsMagic.data(), lexicon::kGramBoundsMagic.size());
  put_le(out, 16, static_cast<uint32_t>(units.size()));
  put_le(out, 20, static_cast<uint32_t>(chars.size()));
  put_le(out, 24, lexicon::gram_units_hash(units));
  put_le(out, 32, any);
  size_t at = lexicon::kGramBoundsHeader;
  for (const auto& [packed, bound] : chars) {
    put_le(out, at, packed);
    put_le(out, at + 8, bound.inner);
    put_le(out, at + 12, bound.end);
    at += lexicon::kGramBoundsRecord;
  }
  return out;
}

}  // namespace

Result<GramFiles> build_gram_files(std::vector<std::pair<std::string, int32_t>> entries, std::string_view format) {
  if (format.size() > 32) return fail("format string longer than 32 bytes: {}", format);
  // The values that stand after the last of equal keys wins are taken from the units' keys.
  std::vector<std::pair<std::string, int32_t>> kept;
  auto units = build_double_array(std::move(entries), &kept);
  if (!units) return fail(units.error());
  GramFiles files;
  std::string& out = files.model;
  out.assign(44 + 4 * units->size(), '\0');
  std::memcpy(out.data(), format.data(), format.size());
  put_le(out, 36, static_cast<uint32_t>(units->size()));
  put_le(out, 40, uint32_t{4});  // the units follow the header
  for (size_t i = 0; i < units->size(); ++i) put_le(out, 44 + 4 * i, (*units)[i]);
  files.bounds = bounds_image(kept, *units);
  return files;
}

Result<std::string> build_gram_image(std::vector<std::pair<std::string, int32_t>> entries, std::string_view format) {
  auto files = build_gram_files(std::move(entries), format);
  if (!files) return fail(files.error());
  return std::move(files->model);
}

Result<std::vector<std::pair<std::string, int32_t>>> parse_ngram_list(std::string_view text) {
  std::vector<std::pair<std::string, int32_t>> out;
  size_t line_no = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos) return fail("line {}: no tab", line_no);
    int32_t value = 0;
    const std::string_view number = line.substr(tab + 1);
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc{} || ptr != number.data() + number.size()) return fail("line {}: bad value {}", line_no, number);
    out.emplace_back(std::string(line.substr(0, tab)), value);
  }
  return out;
}

}  // namespace kavelune::tools
