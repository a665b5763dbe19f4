// kavelune/engine/pinyin/shuangpin_candidates.cpp: the double-pinyin stages of the query: drop
// words whose syllables disagree with the decoded keys, and read the keys as full pinyin too.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "kavelune/base/utf8.h"
#include "kavelune/engine/pinyin/query_p.h"

namespace kavelune::engine::pinyin {

namespace {

constexpr size_t kGreedyLimit = 24;

uint64_t low_bits(size_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

}  // namespace

void filter_by_decoded_segments(Query& q) {
  const DecodedKeys& keys = *q.keys;
  const uint64_t built = decoded_start_mask(keys);
  std::erase_if(q.candidates, [&](const Gathered& c) {
    const PinyinFlags f = pinyin_flags(c);
    if (f.is_abbrev || f.from_greedy_split || c.syllable_mask == 0) return false;
    const size_t n = std::min(keys.plain.size(), c.code.size());
    if (n == 0) return false;
    return ((c.syllable_mask ^ built) & low_bits(n)) != 0;
  });
  q.texts.reset();
}

void add_full_pinyin_reading(Query& q) {
  const GreedySplit split = greedy_syllable_split(q.trie(), q.typed);
  if (split.syllables.size() < 2 || split.syllables[0].size() < 2) return;
  const std::string_view rest = std::string_view(q.typed).substr(split.covered);
  if (!rest.empty() && !q.trie().walk(rest)) return;

  const auto& S = split.syllables;
  const std::string J = join(S, S.size());
  const uint32_t n = static_cast<uint32_t>(S.size()) + (rest.empty() ? 0 : 1);
  const size_t base = q.candidates.size();
  const size_t typed_len = q.typed.size();
  const auto& fuzzy = q.options().fuzzy;
  auto add = [&](std::string_view text, std::string_view code, int32_t weight, uint32_t order, uint64_t mask,
                 bool completion, uint64_t consumed, bool is_fuzzy) {
    add_greedy_candidate(typed_len, base, q.candidates, q.pool, text, code, weight, order, mask, completion, consumed,
                         is_fuzzy);
  };

  for (auto& hit : lookup_words_fuzzy(q.dict(), fuzzy, J, S)) {
    add(hit.text, J, hit.weight, hit.order, hit.mask, false, J.size(), hit.fuzzy);
  }
  const size_t last = std::min<size_t>(S.size(), 6);
  for (size_t k = 1; k < last; ++k) {
    const std::string joined = join(S, k);
    auto hits = lookup_words_fuzzy(q.dict(), fuzzy, joined, std::span<const std::string>(S.data(), k));
    if (hits.size() > 4) hits.resize(4);
    for (auto& hit : hits) add(hit.text, joined, hit.weight, hit.order, hit.mask, false, joined.size(), hit.fuzzy);
  }
  const PinyinEngineOptions& o = q.options();
  const uint32_t bound = n < o.min_syllables ? n : saturating_add(n, o.max_extra_syllables);
  for (auto& e : q.dict().lookup_prefix(q.typed, kGreedyLimit, bound)) {
    add(e.text, e.code, e.weight, e.order, e.syllable_mask, true, typed_len, false);
  }
  std::vector<std::string> user_texts;
  if (const auto& users = q.engine.user_dicts()) {
    for (auto& u : users->lookup(J, kGreedyLimit, lexicon::LookupMode::exact)) {
      add(u.text, J, u.weight, static_cast<uint32_t>(u.entry_order), u.syllable_mask, false, J.size(), false);
    }
    for (auto& u : users->lookup(q.typed, kGreedyLimit, lexicon::LookupMode::prefix)) {
      user_texts.push_back(u.text);
      add(u.text, u.code, u.weight, static_cast<uint32_t>(u.entry_order), u.syllable_mask, true,
          typed_len, false);
    }
  }
  if (o.smart_compose) {
    const DecodeResult path = decode_sentence(q.engine, J);
    std::string text;
    for (const auto& w : path.words) text += w;
    const double chars = static_cast<double>(std::max<size_t>(decode_utf8(text).size(), 1));
    if (path.words.size() >= 2 && !text.empty() && std::isfinite(path.score) && path.score / chars >= -8.0 &&
        !contains_text(q.candidates, text)) {
      int32_t weight = sentence_weight(path.score, path.words.size());
      std::optional<int32_t> best;
      for (size_t i = base; i < q.candidates.size(); ++i) {
        const Gathered& c = q.candidates[i];
        const PinyinFlags f = pinyin_flags(c);
        if (f.is_completion || f.is_partial || c.code != J) continue;
        if (!best || c.weight > *best) best = c.weight;
      }
      if (best && *best != std::numeric_limits<int32_t>::min()) weight = std::min(weight, *best - 1);
      const size_t before = q.candidates.size();
      add(text, J, weight, 0, path.mask, false, J.size(), false);
      if (q.candidates.size() > before) {
        Gathered& c = q.candidates.back();
        c.sentence = true;
        c.synthesized = true;
      }
    }
  }
  for (size_t i = base; i < q.candidates.size(); ++i) {
    Gathered& c = q.candidates[i];
    PinyinFlags f = pinyin_flags(c);
    if (!f.is_completion || c.syllable_mask == 0) continue;
    const uint32_t p = static_cast<uint32_t>(std::popcount(c.syllable_mask));
    const uint32_t extra = p > n ? p - n : 0;
    set_extra_syllables(c, extra);
    if (!f.completion_trusted && extra <= o.max_extra_syllables &&
        std::find(user_texts.begin(), user_texts.end(), c.text) != user_texts.end()) {
      f.completion_trusted = true;
      set_pinyin_flags(c, f);
    }
  }
}

}  // namespace kavelune::engine::pinyin
