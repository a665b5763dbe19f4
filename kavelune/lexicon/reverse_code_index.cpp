#include "kavelune/lexicon/reverse_code_index.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "kavelune/base/text_hash.h"

namespace kavelune::lexicon {

void ReverseCodeIndex::Builder::add(std::string_view word, std::string_view code, int32_t weight) {
  if (words_.size() + word.size() > UINT32_MAX || codes_.size() + code.size() > UINT32_MAX) return;
  triples_.push_back({static_cast<uint32_t>(words_.size()), static_cast<uint32_t>(word.size()),
                      static_cast<uint32_t>(codes_.size()), static_cast<uint32_t>(code.size()), weight});
  words_ += word;
  codes_ += code;
}

ReverseCodeIndex ReverseCodeIndex::Builder::build() && {
  // Stable: of a word's duplicate codes the first added counts.
  std::stable_sort(triples_.begin(), triples_.end(), [&](const Triple& a, const Triple& b) {
    if (const auto order = word_of(a) <=> word_of(b); order != 0) return order < 0;
    if (a.code_size != b.code_size) return a.code_size < b.code_size;
    return code_of(a) < code_of(b);
  });
  ReverseCodeIndex index;
  const Triple* previous = nullptr;
  for (const Triple& t : triples_) {
    const std::string_view word = word_of(t), code = code_of(t);
    const bool same_word = previous && word_of(*previous) == word;
    if (same_word && code_of(*previous) == code) continue;
    if (!same_word) {
      const auto start = static_cast<uint32_t>(index.key_pool_.size());
      index.key_pool_ += word;
      index.keys_.push_back({start, static_cast<uint32_t>(index.key_pool_.size()), 0, INT32_MIN});
    }
    index.code_pool_ += code;
    index.code_ends_.push_back(static_cast<uint32_t>(index.code_pool_.size()));
    KeyRecord& record = index.keys_.back();
    record.codes_end = static_cast<uint32_t>(index.code_ends_.size());
    record.weight = std::max(record.weight, t.weight);
    previous = &t;
  }
  triples_ = {};
  words_ = {};
  codes_ = {};
  if (!index.keys_.empty()) {
    const size_t mask = std::bit_ceil(2 * index.keys_.size()) - 1;
    index.slots_.assign(mask + 1, 0);
    for (size_t k = 0; k < index.keys_.size(); ++k) {
      size_t at = text_hash(index.word_of(index.keys_[k])) & mask;
      while (index.slots_[at] != 0) at = (at + 1) & mask;
      index.slots_[at] = static_cast<uint32_t>(k + 1);
    }
  }
  return index;
}

std::optional<std::pair<uint32_t, uint32_t>> ReverseCodeIndex::find(std::string_view word) const {
  if (!slots_.empty()) {
    const size_t mask = slots_.size() - 1;
    for (size_t at = text_hash(word) & mask; slots_[at] != 0; at = (at + 1) & mask) {
      const uint32_t k = slots_[at] - 1;
      if (word_of(keys_[k]) != word) continue;
      return std::pair{k == 0 ? 0 : keys_[k - 1].codes_end, keys_[k].codes_end};
    }
    return std::nullopt;
  }
  const auto it = std::upper_bound(keys_.begin(), keys_.end(), word,
                                   [&](std::string_view w, const KeyRecord& r) { return w < word_of(r); });
  if (it == keys_.begin() || word_of(*(it - 1)) != word) return std::nullopt;
  const uint32_t first = it - 1 == keys_.begin() ? 0 : (it - 2)->codes_end;
  return std::pair{first, (it - 1)->codes_end};
}

std::string_view ReverseCodeIndex::value_at(uint32_t code_index) const {
  if (code_index >= code_ends_.size()) return {};
  const uint32_t begin = code_index == 0 ? 0 : code_ends_[code_index - 1];
  return std::string_view(code_pool_).substr(begin, code_ends_[code_index] - begin);
}

std::vector<AssociationSuggestion> ReverseIndexAssocSource::suggest(std::string_view prefix, size_t limit) const {
  if (limit == 0 || scheme_id_.empty() || prefix.empty() || !index_of_) return {};
  const auto index = index_of_(scheme_id_);
  if (!index) return {};
  const auto& keys = index->keys();
  auto it = std::lower_bound(keys.begin(), keys.end(), prefix,
                             [&](const ReverseCodeIndex::KeyRecord& r, std::string_view p) { return index->word_of(r) < p; });
  std::vector<std::pair<std::string_view, int32_t>> taken;
  for (; it != keys.end(); ++it) {
    const std::string_view word = index->word_of(*it);
    if (!word.starts_with(prefix)) break;
    if (word.size() != prefix.size()) taken.emplace_back(word, it->weight);
  }
  std::stable_sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
    return a.first < b.first;
  });
  if (taken.size() > limit) taken.resize(limit);
  std::vector<AssociationSuggestion> out;
  out.reserve(taken.size());
  for (const auto& [word, weight] : taken) {
    out.push_back({std::string(word), std::string(word.substr(prefix.size())), weight, kReverseIndexAssocOrigin});
  }
  return out;
}

}  // namespace kavelune::lexicon
