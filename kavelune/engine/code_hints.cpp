#include "kavelune/engine/code_hints.h"

#include <algorithm>
#include <limits>

#include "kavelune/base/log.h"
#include "kavelune/engine/log_targets.h"

namespace kavelune::engine {

lexicon::ReverseCodeIndex reverse_index_of(const lexicon::LoadedDictionary& dict, std::string_view label) {
  // The index addresses its pools and codes with 32-bit offsets. Byte counts here take every
  // entry whole, repeats included, so they only ever overestimate what the pools will hold.
  constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
  uint64_t text_bytes = 0;
  uint64_t code_bytes = 0;
  uint64_t codes = 0;
  bool warned = false;
  lexicon::ReverseCodeIndex::Builder builder;
  const lexicon::SystemDict system("code-hints", 0, dict);
  system.for_each_entry([&](std::string_view code, std::string_view text, int32_t weight) {
    if (text_bytes + text.size() > kLimit || code_bytes + code.size() > kLimit || codes + 1 > kLimit) {
      if (!warned) log::warn(kManagerTarget, "Code-hint index of {} is full; later entries are left out", label);
      warned = true;
      return;
    }
    text_bytes += text.size();
    code_bytes += code.size();
    ++codes;
    builder.add(text, code, weight);
  });
  return std::move(builder).build();
}

std::string joined_codes(const lexicon::ReverseCodeIndex& index, std::string_view text) {
  const auto run = index.find(text);
  if (!run) return {};
  std::string out;
  for (uint32_t i = run->first; i < run->second; ++i) {
    if (i != run->first) out += '/';
    out += index.value_at(i);
  }
  return out;
}

std::string longest_code(const lexicon::ReverseCodeIndex& index, std::string_view text) {
  const auto run = index.find(text);
  if (!run || run->first == run->second) return {};
  return std::string(index.value_at(run->second - 1));
}

CodeHintIndex CodeHintCache::get(const std::string& id, const std::string& primary, const Build& build) {
  std::promise<CodeHintIndex> promise;
  uint64_t generation = 0;
  {
    std::unique_lock lock(mutex_);
    if (const auto it = indexes_.find(id); it != indexes_.end()) return it->second;
    if (const auto it = building_.find(id); it != building_.end()) {
      const std::shared_future<CodeHintIndex> pending = it->second;
      lock.unlock();
      return pending.get();
    }
    building_.emplace(id, promise.get_future().share());
    generation = generation_;
  }
  CodeHintIndex index;
  try {
    index = build();
    if (!index) index = std::make_shared<const lexicon::ReverseCodeIndex>();
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      if (generation_ == generation) building_.erase(id);
    }
    promise.set_exception(std::current_exception());
    throw;
  }
  {
    std::lock_guard lock(mutex_);
    if (generation_ == generation) {
      building_.erase(id);
      indexes_[id] = index;
      std::erase_if(indexes_, [&](const auto& entry) { return entry.first != id && entry.first != primary; });
    }
  }
  promise.set_value(index);
  return index;
}

void CodeHintCache::clear() {
  std::lock_guard lock(mutex_);
  ++generation_;
  indexes_.clear();
  // Builds still running finish for the requests already waiting on them; later requests start
  // afresh.
  building_.clear();
}

std::vector<std::string> CodeHintCache::cached_ids() const {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, index] : indexes_) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace kavelune::engine
