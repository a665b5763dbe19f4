#include "kavelune/lexicon/system_dict.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <unordered_map>

#include "kavelune/base/log.h"
#include "kavelune/base/text_hash.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/text_slots.h"

namespace kavelune::lexicon {

EntryViews top_completion_views(const MemDict& dict, std::string_view prefix, uint32_t limit) {
  EntryViews out;
  if (limit == 0) return out;
  struct Found {
    int32_t weight;
    uint32_t order;
    uint32_t key;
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
  uint32_t key = 0;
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
  out.entries.reserve(heap.size());
  for (const Found& f : heap) {
    out.entries.push_back({f.entry->text, f.entry->syllable_mask, f.entry->weight, f.entry->order, f.key,
                           out.add_code(*f.code), static_cast<uint32_t>(f.code->size())});
  }
  return out;
}

std::vector<DictEntry> top_completions(const MemDict& dict, std::string_view prefix, uint32_t limit) {
  const EntryViews views = top_completion_views(dict, prefix, limit);
  std::vector<DictEntry> out;
  out.reserve(views.entries.size());
  for (const EntryViews::Entry& e : views.entries) out.push_back(views.copy(e));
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

std::vector<int32_t> SystemDict::weights_of(const EntryViews& found) const {
  std::vector<int32_t> weights;
  weights.reserve(found.entries.size());
  // Answers come in stored-weight order, so a weight is most often the one before it, and a table
  // of word counts holds more distinct weights than normalize_weight keeps.
  int32_t last_stored = 0, last = 0;
  bool any = false;
  for (const EntryViews::Entry& e : found.entries) {
    if (!any || e.weight != last_stored) {
      last_stored = e.weight;
      last = normalize_weight(e.weight);
      any = true;
    }
    weights.push_back(last);
  }
  return weights;
}

SystemDict::Rows SystemDict::rows_of(const EntryViews& found, const std::vector<int32_t>& weights, uint32_t limit,
                                     std::optional<LookupMode> merge) {
  const std::vector<EntryViews::Entry>& entries = found.entries;
  // candidate_order over what a candidate of an entry holds (dict_order and consumed_len are the
  // same for all), worked out on the entries so that every candidate is built where it stays.
  std::vector<uint32_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0u);
  const auto before = [&](uint32_t a, uint32_t b) {
    const EntryViews::Entry& x = entries[a];
    const EntryViews::Entry& y = entries[b];
    if (weights[a] != weights[b]) return weights[a] > weights[b];
    if (x.order != y.order) return static_cast<int32_t>(x.order) < static_cast<int32_t>(y.order);
    if (const int c = found.code_of(x).compare(found.code_of(y)); c != 0) return c < 0;
    return x.text < y.text;
  };
  // The entries come in stored-weight order, and a normalisation keeps that order save for
  // ties, so the order is usually wrong only inside runs of one normalised weight: each run is
  // sorted on its own then. Weights that rise anywhere are sorted as a whole.
  const bool weights_fall = std::is_sorted(weights.begin(), weights.end(), std::greater<>());
  if (!weights_fall) {
    std::stable_sort(order.begin(), order.end(), before);
  } else {
    for (size_t run = 0; run < order.size();) {
      size_t end = run + 1;
      while (end < order.size() && weights[end] == weights[run]) ++end;
      const auto first = order.begin() + static_cast<std::ptrdiff_t>(run);
      const auto last = order.begin() + static_cast<std::ptrdiff_t>(end);
      if (end - run > 1 && !std::is_sorted(first, last, before)) std::stable_sort(first, last, before);
      run = end;
    }
  }
  if (limit != 0 && order.size() > limit) order.resize(limit);

  // The rows are written in place and the list cut once: growing it row by row costs more than
  // the rows themselves.
  Rows out;
  out.rows.resize(order.size());
  const auto row_of = [&](uint32_t i) {
    const EntryViews::Entry& e = entries[i];
    return Rows::Row{i, i, 0, 0, weights[i], e.weight, static_cast<int32_t>(e.order), e.syllable_mask};
  };
  if (!merge) {
    for (size_t r = 0; r < order.size(); ++r) out.rows[r] = row_of(order[r]);
    return out;
  }
  // A repeated text merges into the first row of it as merge_candidate merges candidates: the
  // larger weight, the later one's code among the other codes, and in prefix mode the shorter
  // code with its mask and the smaller entry order. A row's other codes are a chain through
  // `links` while merging (rare: most texts come once), its first and last link held in the
  // row's others_from and others_count; they are read out once the order is known.
  constexpr uint32_t kNone = UINT32_MAX;
  struct Link {
    uint32_t code_at;  // kNone once taken out
    uint32_t next;
  };
  std::vector<Link> links;
  const auto same_code = [&](uint32_t a, uint32_t b) { return entries[a].code_id == entries[b].code_id; };
  const auto add_code = [&](Rows::Row& row, uint32_t code_at) {
    if (entries[code_at].code_length == 0 || same_code(code_at, row.code_at)) return;
    for (uint32_t l = row.others_from; l != kNone; l = links[l].next) {
      if (links[l].code_at != kNone && same_code(links[l].code_at, code_at)) return;
    }
    const auto added = static_cast<uint32_t>(links.size());
    links.push_back({code_at, kNone});
    if (row.others_from == kNone) {
      row.others_from = added;
    } else {
      links[row.others_count].next = added;
    }
    row.others_count = added;
  };
  TextSlots listed(order.size());
  const auto text_at = [&](size_t row) { return entries[out.rows[row].text_at].text; };
  size_t rows = 0;
  for (const uint32_t i : order) {
    const std::string_view text = entries[i].text;
    if (const auto first = listed.find_or_add_at(text_at, text, text_hash(text), rows)) {
      Rows::Row& kept = out.rows[*first];
      kept.weight = std::max(kept.weight, weights[i]);
      add_code(kept, i);
      if (*merge == LookupMode::prefix && entries[i].code_length < entries[kept.code_at].code_length) {
        const uint32_t previous = kept.code_at;
        kept.code_at = i;
        kept.syllable_mask = entries[i].syllable_mask;
        kept.entry_order = std::min(kept.entry_order, static_cast<int32_t>(entries[i].order));
        add_code(kept, previous);
        for (uint32_t l = kept.others_from; l != kNone; l = links[l].next) {
          if (links[l].code_at != kNone && same_code(links[l].code_at, i)) links[l].code_at = kNone;
        }
      }
      continue;
    }
    Rows::Row& row = out.rows[rows++];
    row = row_of(i);
    row.others_from = kNone;
    row.others_count = kNone;
  }
  out.rows.resize(rows);
  // candidate_order over the rows, whose texts are unique now.
  const auto ranks_before = [&](const Rows::Row& x, const Rows::Row& y) {
    if (x.weight != y.weight) return x.weight > y.weight;
    if (x.entry_order != y.entry_order) return x.entry_order < y.entry_order;
    if (const int c = found.code_of(entries[x.code_at]).compare(found.code_of(entries[y.code_at])); c != 0) {
      return c < 0;
    }
    return entries[x.text_at].text < entries[y.text_at].text;
  };
  // The usual answer: the rows are in order already, and no text came twice.
  const bool in_order = std::is_sorted(out.rows.begin(), out.rows.end(), ranks_before);
  if (in_order && links.empty()) {
    if (limit != 0 && out.rows.size() > limit) out.rows.resize(limit);
    for (Rows::Row& row : out.rows) row.others_from = row.others_count = 0;
    return out;
  }
  std::vector<uint32_t> ranked(out.rows.size());
  std::iota(ranked.begin(), ranked.end(), 0u);
  if (!in_order) {
    std::sort(ranked.begin(), ranked.end(),
              [&](uint32_t a, uint32_t b) { return ranks_before(out.rows[a], out.rows[b]); });
  }
  if (limit != 0 && ranked.size() > limit) ranked.resize(limit);
  Rows sorted;
  sorted.rows.reserve(ranked.size());
  for (const uint32_t r : ranked) {
    Rows::Row row = out.rows[r];
    const uint32_t chain = row.others_from;
    row.others_from = static_cast<uint32_t>(sorted.other_codes.size());
    for (uint32_t l = chain; l != kNone; l = links[l].next) {
      if (links[l].code_at != kNone) sorted.other_codes.push_back(links[l].code_at);
    }
    row.others_count = static_cast<uint32_t>(sorted.other_codes.size()) - row.others_from;
    sorted.rows.push_back(row);
  }
  return sorted;
}

void SystemDict::mark_texts(const TextTest& test) {
  text_test_serial_ = test.serial;
  text_answers_.clear();
  constexpr uint8_t kShared = 3;  // two texts of one order: answered by neither
  // Orders count a source file's lines: one past this comes only from a damaged file, whose
  // texts are then asked on every query as before rather than sized into memory.
  constexpr uint32_t kLastOrder = uint32_t{1} << 24;
  const auto answer = [&](std::string_view text, uint32_t order) {
    if (order > kLastOrder) return;
    if (order >= text_answers_.size()) text_answers_.resize(size_t{order} + 1);
    uint8_t& slot = text_answers_[order];
    if (slot == kShared) return;
    const uint8_t now = text.size() > kMarkedTextBytes ? kShared : test.test(text) ? 2 : 1;
    slot = slot == 0 || slot == now ? now : kShared;
  };
  if (const auto* mapped = std::get_if<Mapped>(&dict_)) {
    if (mapped->file) {
      mapped->file->for_each_entry_ordered(
          [&](std::string_view, std::string_view text, int32_t, uint32_t order) { answer(text, order); });
    }
  } else if (const auto& memory = std::get<InMemory>(dict_); memory.dict) {
    for (const auto& [code, entries] : memory.dict->codes()) {
      for (const CodeTableEntry& e : entries) answer(e.text, e.order);
    }
  }
  for (uint8_t& slot : text_answers_) {
    if (slot == kShared) slot = 0;
  }
}

std::vector<Candidate> SystemDict::candidates_of(const EntryViews& found, const Rows& rows) const {
  std::vector<Candidate> out(rows.rows.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const Rows::Row& row = rows.rows[i];
    Candidate& c = out[i];
    const EntryViews::Entry& shown = found.entries[row.text_at];
    // Appended: the candidate's strings are empty, and assigning a view takes the general replace.
    c.text.append(shown.text);
    if (shown.order < text_answers_.size()) {
      if (const uint8_t answer = text_answers_[shown.order]; answer != 0) {
        c.text_mark = text_mark(quick_text_key(shown.text), text_test_serial_, answer == 2);
      }
    }
    c.code.append(found.code_of(found.entries[row.code_at]));
    if (row.others_count != 0) {
      c.other_codes.reserve(row.others_count);
      for (uint32_t k = 0; k < row.others_count; ++k) {
        c.other_codes.emplace_back(found.code_of(found.entries[rows.other_codes[row.others_from + k]]));
      }
    }
    c.weight = row.weight;
    c.raw_weight = row.raw_weight;
    c.entry_order = row.entry_order;
    c.syllable_mask = row.syllable_mask;
  }
  return out;
}

std::vector<Candidate> SystemDict::answer_of(const EntryViews& found, uint32_t limit,
                                             std::optional<LookupMode> merge) const {
  return candidates_of(found, rows_of(found, weights_of(found), limit, merge));
}

EntryViews SystemDict::exact_entries(std::string_view code) const {
  return std::visit(
      [&](const auto& d) -> EntryViews {
        EntryViews out;
        if constexpr (std::is_same_v<std::decay_t<decltype(d)>, Mapped>) {
          if (d.file) out = d.file->exact_views(code);
        } else if (d.dict) {
          const auto it = d.dict->codes().find(code);
          if (it == d.dict->codes().end()) return out;
          const uint32_t code_at = out.add_code(code);
          out.entries.reserve(it->second.size());
          for (const CodeTableEntry& e : it->second) {
            out.entries.push_back(
                {e.text, e.syllable_mask, e.weight, e.order, 0, code_at, static_cast<uint32_t>(code.size())});
          }
        }
        return out;
      },
      dict_);
}

std::vector<Candidate> SystemDict::lookup(std::string_view code, uint32_t limit) const {
  return answer_of(exact_entries(code), limit, std::nullopt);
}

namespace {

// Codes of up to two bytes (every one- and two-letter code of a scheme) with the gather limits
// the engines and the core use; the answer cap only guards against a caller that probes odd
// byte pairs. The core asks a code table for 100 candidates of one letter and 300 of two (a mixed
// scheme for 300 of each of its tables): a two-letter search at 300 reads most of a few hundred
// entries, the slowest search of a typed code, so those are kept too once asked. The engines'
// own limit (50) is worked out for every pair when the scheme is built, and the core's 100 for
// every letter; the larger ones only for the pairs typed, since together they would hold most of
// the table.
constexpr size_t kCachedCodeBytes = 2;
constexpr uint32_t kCachedLimit = 300;
// The most entries the answers worked out ahead of time may hold together: every letter pair
// of a 32-letter code set at 64 candidates.
constexpr size_t kWarmedEntries = size_t{32} * 33 * 64;
constexpr size_t kCachedAnswers = 2048;

bool answer_kept(std::string_view code, uint32_t limit) {
  return code.size() <= kCachedCodeBytes && limit <= kCachedLimit;
}

}  // namespace

std::vector<Candidate> SystemDict::lookup_prefix(std::string_view code, uint32_t limit) const {
  if (!answer_kept(code, limit)) return answer_of(search_prefix(code, limit), limit, std::nullopt);
  CachedPrefix spare;
  const CachedPrefix& kept = kept_prefix(code, limit, spare);
  return candidates_of(kept.found, rows_of(kept.found, kept.weights, limit, std::nullopt));
}

const SystemDict::CachedPrefix& SystemDict::kept_prefix(std::string_view code, uint32_t limit,
                                                        CachedPrefix& spare) const {
  std::pair<std::string, uint32_t> key{std::string(code), limit};
  {
    // Kept answers are never changed or dropped, so a reference to one outlives the lock.
    std::shared_lock lock(prefix_cache_mutex_);
    if (const auto it = prefix_cache_.find(key); it != prefix_cache_.end()) return it->second;
  }
  spare.found = search_prefix(code, limit);
  spare.weights = weights_of(spare.found);
  spare.merged = rows_of(spare.found, spare.weights, limit, LookupMode::prefix);
  std::unique_lock lock(prefix_cache_mutex_);
  if (prefix_cache_.size() >= kCachedAnswers) return spare;
  return prefix_cache_.try_emplace(std::move(key), std::move(spare)).first->second;
}

std::vector<Candidate> SystemDict::lookup_merged(std::string_view code, uint32_t limit, LookupMode mode) const {
  if (mode == LookupMode::exact) return answer_of(exact_entries(code), limit, mode);
  if (mode != LookupMode::prefix) return Dictionary::lookup_merged(code, limit, mode);
  if (!answer_kept(code, limit)) return answer_of(search_prefix(code, limit), limit, mode);
  CachedPrefix spare;
  const CachedPrefix& kept = kept_prefix(code, limit, spare);
  return candidates_of(kept.found, kept.merged);
}

void SystemDict::warm_prefix_answers(std::string_view first, std::string_view second, uint32_t limit) const {
  // A code set too large to keep every pair would only push later answers out.
  const size_t codes = first.size() * (second.size() + 1);
  if (limit > kCachedLimit || codes > kCachedAnswers / 2 || codes * limit > kWarmedEntries) return;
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

EntryViews SystemDict::search_prefix(std::string_view code, uint32_t limit) const {
  return std::visit(
      [&](const auto& d) -> EntryViews {
        if constexpr (std::is_same_v<std::decay_t<decltype(d)>, Mapped>) {
          return d.file ? d.file->top_completion_views(code, limit).found : EntryViews{};
        } else {
          return d.dict ? top_completion_views(*d.dict, code, limit) : EntryViews{};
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
