// kavelune/engine/pinyin/grammar_scorer.cpp
#include "kavelune/engine/pinyin/grammar_scorer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kavelune/base/utf8.h"

namespace kavelune::engine::pinyin {

namespace {

std::atomic<uint64_t> next_generation{1};

// Encoded form of one code point, at most 5 bytes.
size_t encode_char(char32_t cp, std::array<uint8_t, 5>& out) {
  if (cp == 0) {
    out[0] = 0xE0;
    return 1;
  }
  if (cp < 0x80) {
    out[0] = static_cast<uint8_t>(cp);
    return 1;
  }
  if (cp >= 0x4000 && cp <= 0x9FFF) {
    const auto high = static_cast<uint8_t>((cp >> 8) + 0x40);
    const auto low = static_cast<uint8_t>(cp & 0xFF);
    if (low == 0) {
      out[0] = 0xE1;
      out[1] = high;
    } else {
      out[0] = high;
      out[1] = low;
    }
    return 2;
  }
  size_t groups = 0;
  size_t bits = 0;
  if (cp < 0x800) {
    out[0] = 0xE2;
    groups = 2;
    bits = 11;
  } else if (cp < 0x40000) {
    out[0] = 0xE3;
    groups = 3;
    bits = 18;
  } else {
    out[0] = 0xE4;
    groups = 4;
    bits = 21;
  }
  // The code point's bits left-aligned in the groups, the last one padded with zeros.
  const uint64_t v = static_cast<uint64_t>(cp) << (groups * 7 - bits);
  for (size_t g = 0; g < groups; ++g) out[1 + g] = static_cast<uint8_t>(0x80 | ((v >> (7 * (groups - 1 - g))) & 0x7F));
  return 1 + groups;
}

// Characters whose encoding lies wholly inside the first `bytes` bytes of `key`.
size_t chars_in(std::string_view key, size_t bytes) {
  size_t count = 0;
  size_t i = 0;
  bytes = std::min(bytes, key.size());
  while (i < bytes) {
    const size_t len = gram_char_length(static_cast<uint8_t>(key[i]));
    if (i + len > bytes) break;
    i += len;
    ++count;
  }
  return count;
}

struct ContextEntry {
  uint32_t node = 0;
  size_t chars = 0;
  size_t offset = 0;
};

struct CachedContext {
  std::string context;
  std::vector<ContextEntry> entries;
};

struct ScorerCache {
  uint64_t owner = 0;
  bool has_word = false;
  std::string word;
  std::string word_key;
  bool word_fits = false;
  std::array<CachedContext, 8> contexts;
  std::array<bool, 8> used{};
  size_t slot = 0;

  void reset(uint64_t generation) {
    owner = generation;
    has_word = false;
    used.fill(false);
    slot = 0;
  }
};

thread_local ScorerCache cache;

// Code points as decode_utf8 counts them.
size_t char_count(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) i += code_point_at(text, i).length;
  return n;
}

// The last `k` characters of `text`.
std::string_view tail_chars(std::string_view text, size_t k) {
  size_t i = text.size();
  size_t count = 0;
  while (i > 0 && count < k) {
    --i;
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
  }
  return text.substr(i);
}

}  // namespace

size_t gram_char_length(uint8_t first) {
  if (first < 0x80) return 1;
  if (first >= 0xE0 && first <= 0xEF) return (first & 0x0F) + 1u;
  return 2;
}

size_t encode_gram_key(std::string_view text, size_t limit, std::string& key) {
  size_t walked = 0;
  std::array<uint8_t, 5> buf{};
  bool full = false;
  for (size_t i = 0; i < text.size() && walked < limit;) {
    const CodePointAt cp = code_point_at(text, i);
    i += cp.length;
    ++walked;
    if (full) continue;
    const size_t len = encode_char(cp.value, buf);
    // The first character that no longer fits whole ends the key: it never ends inside a
    // character, and no later, shorter one slips in behind a gap.
    if (key.size() + len > kGramKeyLimit) {
      full = true;
      continue;
    }
    key.append(reinterpret_cast<const char*>(buf.data()), len);
  }
  return walked;
}

OctagramScorer::OctagramScorer(std::shared_ptr<const lexicon::GramDb> db, double weight)
    : db_(std::move(db)), weight_(weight), generation_(next_generation.fetch_add(1)) {}

double OctagramScorer::score(std::string_view context, std::string_view word, bool is_end) const {
  if (weight_ == 0) return 0;
  const double floor = weight_ * (0 - base_penalty);
  const size_t k = std::min<uint64_t>(max_collocation - 1, 8);
  if (max_collocation < 2 || context.empty() || !db_) return floor;

  ScorerCache& c = cache;
  if (c.owner != generation_) c.reset(generation_);

  if (!c.has_word || c.word != word) {
    c.word.assign(word);
    c.word_key.clear();
    encode_gram_key(word, k, c.word_key);
    c.word_fits = char_count(word) <= k;
    c.has_word = true;
  }
  const std::string& word_key = c.word_key;
  if (word_key.empty()) return floor;
  const bool word_fits = c.word_fits;

  const std::vector<ContextEntry>* entries = nullptr;
  for (size_t i = 0; i < c.contexts.size(); ++i) {
    if (c.used[i] && c.contexts[i].context == context) {
      entries = &c.contexts[i].entries;
      break;
    }
  }
  if (!entries) {
    CachedContext& slot = c.contexts[c.slot];
    c.used[c.slot] = true;
    c.slot = (c.slot + 1) % c.contexts.size();
    slot.context.assign(context);
    slot.entries.clear();
    std::string key;
    encode_gram_key(tail_chars(context, k), k, key);
    const size_t total_chars = chars_in(key, key.size());
    size_t offset = 0;
    size_t index = 0;
    while (offset < key.size()) {
      if (auto node = db_->exact_match(std::string_view(key).substr(offset))) {
        slot.entries.push_back({*node, total_chars - index, offset});
      }
      offset += gram_char_length(static_cast<uint8_t>(key[offset]));
      ++index;
    }
    entries = &slot.entries;
  }

  double best = 0;
  std::array<lexicon::GramMatch, lexicon::kGramMaxMatches> matches{};
  for (const auto& entry : *entries) {
    const size_t found = db_->common_prefix_search(word_key, entry.node, matches);
    for (size_t i = 0; i < found; ++i) {
      const size_t covered = std::min<size_t>(matches[i].length, word_key.size());
      const size_t chars = chars_in(word_key, covered);
      const double value = matches[i].value / 10000.0;
      const bool weak = chars + entry.chars < min_collocation;
      const bool penalised = weak && (entry.offset != 0 || covered < word_key.size());
      best = std::max(best, penalised ? value - weak_penalty : value);
    }
  }
  if (is_end && word_fits) {
    if (auto node = db_->exact_match(word_key)) {
      if (db_->common_prefix_search("$", *node, matches) > 0) {
        best = std::max(best, matches[0].value / 10000.0 - rear_penalty);
      }
    }
  }
  return weight_ * (best - base_penalty);
}

}  // namespace kavelune::engine::pinyin
