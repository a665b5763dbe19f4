#include "kavelune/engine/code_hints.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "kavelune/base/file.h"
#include "kavelune/base/heap.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/engine/log_targets.h"
#include "kavelune/lexicon/dict_cache.h"
#include "kavelune/lexicon/qdat_file.h"

namespace kavelune::engine {

WeakDictionary::WeakDictionary(const lexicon::LoadedDictionary& dict) {
  if (const auto* m = std::get_if<lexicon::Mapped>(&dict)) mapped_ = m->file;
  if (const auto* d = std::get_if<lexicon::InMemory>(&dict)) in_memory_ = d->dict;
}

std::optional<lexicon::LoadedDictionary> WeakDictionary::lock() const {
  if (auto file = mapped_.lock()) return lexicon::Mapped{std::move(file)};
  if (auto dict = in_memory_.lock()) return lexicon::InMemory{std::move(dict)};
  return std::nullopt;
}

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

namespace {

// What a hint file must have been written for: the compiled file's source fingerprint (its
// sidecar, rewritten with every rebuild), its length and key count. None without a sidecar.
std::optional<uint64_t> hint_stamp(const lexicon::QdatFile& file) {
  Result<std::string> fingerprint = read_file(lexicon::fingerprint_path(file.path()));
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(file.path(), ec);
  if (!fingerprint || fingerprint->empty() || ec) return std::nullopt;
  std::string identity = std::move(*fingerprint);
  identity += fmt::format("\n{}\n{}", size, file.key_count());
  return lexicon::siphash13(std::span(reinterpret_cast<const uint8_t*>(identity.data()), identity.size()));
}

}  // namespace

LoadedHintIndex load_hint_index(const lexicon::LoadedDictionary& dict, std::string_view label) {
  const auto* compiled = std::get_if<lexicon::Mapped>(&dict);
  std::optional<uint64_t> stamp;
  std::filesystem::path file;
  if (compiled && compiled->file) {
    stamp = hint_stamp(*compiled->file);
    file = compiled->file->path();
    file += ".hints";
  }
  if (stamp) {
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
      Result<lexicon::ReverseCodeIndex> opened = lexicon::ReverseCodeIndex::open_mapped(file, *stamp);
      if (opened) return {std::make_shared<const lexicon::ReverseCodeIndex>(std::move(*opened)), true};
      log::info(kManagerTarget, "Code-hint index file not used, building it again: {}: {}", path_to_utf8(file),
                opened.error().message);
    }
  }
  auto index = std::make_shared<const lexicon::ReverseCodeIndex>(reverse_index_of(dict, label));
  if (stamp) {
    if (Result<void> written = lexicon::write_reverse_index(*index, file, *stamp); !written) {
      log::warn(kManagerTarget, "Failed to write code-hint index file: {}", written.error().message);
    } else if (Result<lexicon::ReverseCodeIndex> opened = lexicon::ReverseCodeIndex::open_mapped(file, *stamp)) {
      // The file just written, as a later start maps it: the built index is several megabytes
      // of heap, the mapping only the pages a hint reads.
      index = std::make_shared<const lexicon::ReverseCodeIndex>(std::move(*opened));
      release_freed_heap();
    }
  }
  return {std::move(index), false};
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

namespace {
// The texts of a few hundred views; a long session starts over rather than grow.
constexpr size_t kKeptAnswers = 4096;
}  // namespace

CodeHintAnswers::CodeHintAnswers(CodeHintIndex index) : index_(std::move(index)) { answers_.reserve(kKeptAnswers); }

CodeHintAnswers::Answer& CodeHintAnswers::answer_of(std::string_view text) {
  if (const auto it = answers_.find(text); it != answers_.end()) return it->second;
  if (answers_.size() >= kKeptAnswers) answers_.clear();
  return answers_.try_emplace(std::string(text)).first->second;
}

std::string CodeHintAnswers::joined(std::string_view text) {
  std::lock_guard lock(mutex_);
  Answer& a = answer_of(text);
  if (!a.joined) a.joined = joined_codes(*index_, text);
  return *a.joined;
}

std::string CodeHintAnswers::longest(std::string_view text) {
  std::lock_guard lock(mutex_);
  Answer& a = answer_of(text);
  if (!a.longest) a.longest = longest_code(*index_, text);
  return *a.longest;
}

std::shared_ptr<CodeHintAnswers> CodeHintCache::answers(const std::string& id, const std::string& primary,
                                                        const Build& build) {
  const CodeHintIndex index = get(id, primary, build);
  std::lock_guard lock(mutex_);
  if (const auto it = answers_.find(id); it != answers_.end() && it->second->index() == index) return it->second;
  auto made = std::make_shared<CodeHintAnswers>(index);
  // Kept only beside the index the cache keeps: one that a clear overtook is not.
  if (const auto it = indexes_.find(id); it != indexes_.end() && it->second == index) {
    answers_[id] = made;
    std::erase_if(answers_, [&](const auto& entry) { return !indexes_.contains(entry.first); });
  }
  return made;
}

CodeHintIndex CodeHintCache::get(const std::string& id, const std::string& primary, const Build& build) {
  // Made only for a build: its shared state is an allocation, and every view asks for an index
  // that is nearly always cached.
  std::optional<std::promise<CodeHintIndex>> promise;
  uint64_t generation = 0;
  {
    std::unique_lock lock(mutex_);
    if (const auto it = indexes_.find(id); it != indexes_.end()) return it->second;
    if (const auto it = building_.find(id); it != building_.end()) {
      const std::shared_future<CodeHintIndex> pending = it->second;
      lock.unlock();
      return pending.get();
    }
    promise.emplace();
    building_.emplace(id, promise->get_future().share());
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
    promise->set_exception(std::current_exception());
    throw;
  }
  {
    std::lock_guard lock(mutex_);
    if (generation_ == generation) {
      building_.erase(id);
      indexes_[id] = index;
      std::erase_if(indexes_, [&](const auto& entry) { return entry.first != id && entry.first != primary; });
      std::erase_if(answers_, [&](const auto& entry) { return !indexes_.contains(entry.first); });
    }
  }
  promise->set_value(index);
  return index;
}

void CodeHintCache::clear() {
  std::lock_guard lock(mutex_);
  ++generation_;
  indexes_.clear();
  answers_.clear();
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
