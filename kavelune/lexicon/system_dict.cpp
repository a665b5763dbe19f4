#include "kavelune/lexicon/system_dict.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <unordered_map>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/text_slots.h"

namespace kavelune::lexicon {

std::vector<DictEntry> top_completions(const MemDict& dict, std::string_view prefix, uint32_t limit) {
  std::vector<DictEntry> out;
  if (limit == 0) return out;
  struct Found {
    int32_t weight;
    uint32_t order;
    uint64_t key;
    uint32_t position;
    const std::string* code;
    const CodeTableEntry* entry;
  };
  const auto better = [](const Found& a, const Found& b) {
    if (a.weight != b.weight) return a.weight > b.weight;
    if (a.order != b.order) return a.order < b.order;
    if (a.key != b.key) return a.key < b.key;
    return a.position < b.position;
  };
  std::vector<Found> heap;
  uint64_t key = 0;
  for (auto it = dict.codes().lower_bound(prefix); it != dict.codes().end() && it->first.starts_with(prefix);
       ++it, ++key) {
    for (uint32_t p = 0; p < it->second.size(); ++p) {
      const CodeTableEntry& e = it->second[p];
      // The compiled file marks "nothing below" with the smallest weight, so it can never return
      // such an entry from a prefix search; skip it here too so both forms answer alike.
      if (e.weight == kNoWeight) continue;
      const Found found{e.weight, e.order, key, p, &it->first, &e};
      if (heap.size() < limit) {
        heap.push_back(found);
        std::push_heap(heap.begin(), heap.end(), better);
      } else if (better(found, heap.front())) {
        std::pop_heap(heap.begin(), heap.end(), better);
        heap.back() = found;
        std::push_heap(heap.begin(), heap.end(), better);
      }
    }
  }
  std::sort(heap.begin(), heap.end(), better);
  out.reserve(heap.size());
  for (const Found& f : heap) {
    out.push_back(DictEntry{*f.code, f.entry->text, f.entry->syllable_mask, f.entry->weight, f.entry->order});
  }
  return out;
}

SystemDict::SystemDict(std::string name, int32_t order, LoadedDictionary dict, WeightNormalization weights,
                       bool enabled)
    : name_(std::move(name)), order_(order), dict_(std::move(dict)), weights_(weights), enabled_(enabled) {
  const bool log_scale = weights_.mode == WeightMode::log;
  scaled_median_ = log_scale ? std::log(weights_.median + 1) : weights_.median;
  scaled_max_ = log_scale ? std::log(weights_.max + 1) : weights_.max;
}

int32_t SystemDict::normalize_weight(int32_t stored) const {
  if (weights_.fixed_weight) return *weights_.fixed_weight;
  if (weights_.mode == WeightMode::none) {
    if (stored > kWeightLimit) {
      bool expected = false;
      if (warned_.compare_exchange_strong(expected, true, std::memory_order_relaxed)) {
        log::warn(kManagerLogTarget,
                  "词库 {} 出现越界权重 {}（约定值域 0~{}），且所属方案未配 [weight_spec]。短语权重在 0~{} 轴上，"
                  "与之同场比较会被压到底。请跑 `kavelune_input dict weight-check` 体检并按建议配置方案级 [weight_spec]。",
                  name_, stored, kWeightLimit, kWeightLimit);
      }
    }
    return stored;
  }
  if (stored <= 0) return stored;
  const auto key = static_cast<uint32_t>(stored);
  std::atomic<uint64_t>& slot = normalized_[(key * 0x9E3779B1u) >> (32 - kNormalizedBits)];
  if (const uint64_t seen = slot.load(std::memory_order_relaxed); seen != 0 && (seen >> 32) == key) {
    return static_cast<int32_t>(static_cast<uint32_t>(seen));
  }
  const bool log_scale = weights_.mode == WeightMode::log;
  const double x = log_scale ? std::log(static_cast<double>(stored) + 1) : static_cast<double>(stored);
  const double m = scaled_median_;
  const double big = scaled_max_;
  const double target = weights_.target;
  const double y = x <= m ? x * target / m
                          : (x - m) * (kWeightLimit - target) / std::max(big - m, std::numeric_limits<double>::epsilon()) +
                                target;
  double rounded = std::round(y);
  int32_t value = 0;
  if (std::isnan(rounded)) {
    value = 0;
  } else if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    value = std::numeric_limits<int32_t>::max();
  } else if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    value = std::numeric_limits<int32_t>::min();
  } else {
    value = static_cast<int32_t>(rounded);
  }
  if (value < 2) value = 1;
  if (value >= kWeightLimit) value = kWeightLimit;
  slot.store((uint64_t{key} << 32) | static_cast<uint32_t>(value), std::memory_order_relaxed);
  return value;
}

std::vector<Candidate> SystemDict::answer_of(const std::vector<DictEntry>& entries, const std::vector<int32_t>* weights,
                                             uint32_t limit, std::optional<LookupMode> merge, bool stamp_entries) const {
  std::vector<int32_t> normalized;
  if (!weights) {
    normalized.reserve(entries.size());
    for (const DictEntry& e : entries) normalized.push_back(normalize_weight(e.weight));
    weights = &normalized;
  }
  // candidate_order over what a candidate of an entry holds (dict_order and consumed_len are the
  // same for all), worked out on the entries so that every candidate is built where it stays.
  std::vector<uint32_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0u);
  const auto before = [&](uint32_t a, uint32_t b) {
    const DictEntry& x = entries[a];
    const DictEntry& y = entries[b];
    if ((*weights)[a] != (*weights)[b]) return (*weights)[a] > (*weights)[b];
    if (x.order != y.order) return static_cast<int32_t>(x.order) < static_cast<int32_t>(y.order);
    if (const int c = x.code.compare(y.code); c != 0) return c < 0;
    return x.text < y.text;
  };
  // The entries come in stored-weight order, and a normalisation keeps that order save for
  // ties, so the order is usually wrong only inside runs of one normalised weight: each run is
  // sorted on its own then. Weights that rise anywhere are sorted as a whole.
  const bool weights_fall = std::is_sorted(weights->begin(), weights->end(), std::greater<>());
  if (!weights_fall) {
    std::stable_sort(order.begin(), order.end(), before);
  } else {
    for (size_t run = 0; run < order.size();) {
      size_t end = run + 1;
      while (end < order.size() && (*weights)[end] == (*weights)[run]) ++end;
      const auto first = order.begin() + static_cast<std::ptrdiff_t>(run);
      const auto last = order.begin() + static_cast<std::ptrdiff_t>(end);
      if (end - run > 1 && !std::is_sorted(first, last, before)) std::stable_sort(first, last, before);
      run = end;
    }
  }
  if (limit != 0 && order.size() > limit) order.resize(limit);

  const auto fill = [&](Candidate& c, uint32_t i) {
    const DictEntry& entry = entries[i];
    c.text = entry.text;
    c.code = entry.code;
    c.raw_weight = entry.weight;
    c.weight = (*weights)[i];
    c.syllable_mask = entry.syllable_mask;
    c.entry_order = static_cast<int32_t>(entry.order);
    if (stamp_entries) c.stamp = i;
  };
  std::vector<Candidate> out;
  if (!merge) {
    out.resize(order.size());
    for (size_t k = 0; k < order.size(); ++k) fill(out[k], order[k]);
    return out;
  }
  // A repeated text merges into the first candidate of it as merge_same_texts would; only the
  // first ones are listed.
  out.reserve(order.size());
  TextSlots listed(order.size());
  for (const uint32_t i : order) {
    if (const auto first = listed.find_or_add(out, entries[i].text, out.size())) {
      Candidate later;
      fill(later, i);
      merge_candidate(out[*first], later, *merge);
      continue;
    }
    fill(out.emplace_back(), i);
  }
  sort_and_limit(out, limit);
  return out;
}

std::vector<DictEntry> SystemDict::exact_entries(std::string_view code) const {
  return std::visit(
      [&](const auto& d) -> std::vector<DictEntry> {
        if constexpr (std::is_same_v<std::decay_t<decltype(d)>, Mapped>) {
          return d.file ? d.file->lookup_exact(d.file->main_trie(), code) : std::vector<DictEntry>{};
        } else {
          return d.dict ? d.dict->get(code) : std::vector<DictEntry>{};
        }
      },
      dict_);
}

std::vector<Candidate> SystemDict::lookup(std::string_view code, uint32_t limit) const {
  return answer_of(exact_entries(code), nullptr, limit, std::nullopt);
}

namespace {

// Codes of up to two bytes (every one- and two-letter code of a scheme) with the gather limits
// the engines and the core use; the answer cap only guards against a caller that probes odd
// byte pairs. The core asks a code table for 100 candidates of one letter and 300 of two (a mixed
// scheme for 300 of each of its tables): a two-letter search at 300 reads most of a few hundred
// entries, the slowest search of a typed code, so those are kept too once asked. The engines'
// own limit (50) is worked out for every pair when the scheme is built; the larger ones only for
// the pairs typed, since together they would hold most of the table.
constexpr size_t kCachedCodeBytes = 2;
constexpr uint32_t kCachedLimit = 300;
constexpr uint32_t kWarmedLimit = 64;
constexpr size_t kCachedAnswers = 2048;

bool answer_kept(std::string_view code, uint32_t limit) {
  return code.size() <= kCachedCodeBytes && limit <= kCachedLimit;
}

}  // namespace

std::vector<Candidate> SystemDict::lookup_prefix(std::string_view code, uint32_t limit) const {
  if (!answer_kept(code, limit)) return answer_of(search_prefix(code, limit), nullptr, limit, std::nullopt);
  CachedPrefix spare;
  const CachedPrefix& kept = kept_prefix(code, limit, spare);
  return answer_of(kept.entries, &kept.weights, limit, std::nullopt);
}

const SystemDict::CachedPrefix& SystemDict::kept_prefix(std::string_view code, uint32_t limit,
                                                        CachedPrefix& spare) const {
  std::pair<std::string, uint32_t> key{std::string(code), limit};
  {
    // Kept answers are never changed or dropped, so a reference to one outlives the lock.
    std::shared_lock lock(prefix_cache_mutex_);
    if (const auto it = prefix_cache_.find(key); it != prefix_cache_.end()) return it->second;
  }
  spare.entries = search_prefix(code, limit);
  spare.weights.clear();
  spare.weights.reserve(spare.entries.size());
  for (const DictEntry& e : spare.entries) spare.weights.push_back(normalize_weight(e.weight));
  merge_kept(spare, limit);
  std::unique_lock lock(prefix_cache_mutex_);
  if (prefix_cache_.size() >= kCachedAnswers) return spare;
  return prefix_cache_.try_emplace(std::move(key), std::move(spare)).first->second;
}

std::vector<Candidate> SystemDict::lookup_merged(std::string_view code, uint32_t limit, LookupMode mode) const {
  if (mode == LookupMode::exact) return answer_of(exact_entries(code), nullptr, limit, mode);
  if (mode != LookupMode::prefix) return Dictionary::lookup_merged(code, limit, mode);
  if (!answer_kept(code, limit)) return answer_of(search_prefix(code, limit), nullptr, limit, mode);
  CachedPrefix spare;
  return from_merged(kept_prefix(code, limit, spare));
}

void SystemDict::merge_kept(CachedPrefix& kept, uint32_t limit) const {
  static_assert(kCachedLimit <= UINT16_MAX, "entry positions are kept in 16 bits");
  const std::vector<DictEntry>& entries = kept.entries;
  // Each merged candidate carries the position of the entry it was first made from.
  const std::vector<Candidate> merged = answer_of(entries, &kept.weights, limit, LookupMode::prefix, true);
  // Every code a merge hands around is some entry's; the first entry of each code stands for it.
  // Looked up by hash: a kept one-letter answer has hundreds of entries.
  std::unordered_map<std::string_view, uint16_t> first_with_code;
  first_with_code.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) first_with_code.try_emplace(entries[i].code, static_cast<uint16_t>(i));
  const auto entry_with_code = [&](const std::string& code) {
    const auto it = first_with_code.find(code);
    return it == first_with_code.end() ? static_cast<uint16_t>(entries.size()) : it->second;
  };
  kept.merged.clear();
  kept.other_codes.clear();
  kept.merged.reserve(merged.size());
  for (const Candidate& c : merged) {
    CachedPrefix::Merged m;
    m.text_at = static_cast<uint16_t>(c.stamp);
    m.code_at = entry_with_code(c.code);
    m.others_from = static_cast<uint16_t>(kept.other_codes.size());
    m.others_count = static_cast<uint16_t>(c.other_codes.size());
    for (const std::string& other : c.other_codes) kept.other_codes.push_back(entry_with_code(other));
    m.weight = c.weight;
    m.raw_weight = c.raw_weight;
    m.entry_order = c.entry_order;
    m.syllable_mask = c.syllable_mask;
    kept.merged.push_back(m);
  }
}

std::vector<Candidate> SystemDict::from_merged(const CachedPrefix& kept) const {
  std::vector<Candidate> out(kept.merged.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const CachedPrefix::Merged& m = kept.merged[i];
    Candidate& c = out[i];
    c.text = kept.entries[m.text_at].text;
    c.code = kept.entries[m.code_at].code;
    if (m.others_count != 0) {
      c.other_codes.reserve(m.others_count);
      for (uint16_t k = 0; k < m.others_count; ++k) {
        c.other_codes.push_back(kept.entries[kept.other_codes[m.others_from + k]].code);
      }
    }
    c.weight = m.weight;
    c.raw_weight = m.raw_weight;
    c.entry_order = m.entry_order;
    c.syllable_mask = m.syllable_mask;
  }
  return out;
}

void SystemDict::warm_prefix_answers(std::string_view first, std::string_view second, uint32_t limit) const {
  // A code set too large to keep every pair would only push later answers out.
  if (limit > kWarmedLimit || first.size() * (second.size() + 1) > kCachedAnswers / 2) return;
  std::string code;
  CachedPrefix spare;
  for (const char a : first) {
    code.assign(1, a);
    (void)kept_prefix(code, limit, spare);
    if (!has_longer_code(code)) continue;
    for (const char b : second) {
      code.resize(1);
      code.push_back(b);
      (void)kept_prefix(code, limit, spare);
    }
  }
}

std::vector<DictEntry> SystemDict::search_prefix(std::string_view code, uint32_t limit) const {
  return std::visit(
      [&](const auto& d) -> std::vector<DictEntry> {
        if constexpr (std::is_same_v<std::decay_t<decltype(d)>, Mapped>) {
          return d.file ? d.file->top_completions(code, limit).entries : std::vector<DictEntry>{};
        } else {
          return d.dict ? top_completions(*d.dict, code, limit) : std::vector<DictEntry>{};
        }
      },
      dict_);
}

bool SystemDict::has_longer_code(std::string_view code) const {
  if (const auto* mapped = std::get_if<Mapped>(&dict_)) {
    if (!mapped->file) return false;
    const auto node = mapped->file->walk(mapped->file->main_trie(), code);
    return node && mapped->file->has_child(mapped->file->main_trie(), *node);
  }
  const auto& memory = std::get<InMemory>(dict_);
  if (!memory.dict) return false;
  for (auto it = memory.dict->codes().lower_bound(code); it != memory.dict->codes().end(); ++it) {
    if (!it->first.starts_with(code)) return false;
    if (it->first.size() > code.size()) return true;
  }
  return false;
}

void SystemDict::for_each_entry(
    const std::function<void(std::string_view code, std::string_view text, int32_t weight)>& visit) const {
  if (const auto* mapped = std::get_if<Mapped>(&dict_)) {
    if (mapped->file) mapped->file->for_each_entry(visit);
    return;
  }
  const auto& memory = std::get<InMemory>(dict_);
  if (!memory.dict) return;
  for (const auto& [code, entries] : memory.dict->codes()) {
    for (const CodeTableEntry& e : entries) visit(code, e.text, e.weight);
  }
}

}  // namespace kavelune::lexicon
