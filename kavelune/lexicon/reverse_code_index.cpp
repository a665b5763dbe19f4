/*
 * Maps a word to its codes, for code hints and for completing a word from its beginning. The
 * Builder turns added triples into word records sorted by bytes, a shared list of code ends and a
 * hash table over the records; write_reverse_index stores the same arrays in a file that
 * open_mapped reads in place. The accessors hide whether the data is in memory or mapped, so the
 * lookups work on either. A record stores just where its codes end, so they begin where those of
 * the record before it end, and record order must be kept.
 */
#include "kavelune/lexicon/reverse_code_index.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "kavelune/base/file.h"
#include "kavelune/base/text_hash.h"

namespace kavelune::lexicon {

// Texts are kept as 32-bit offsets into two growing strings. A triple that would push either past
// that range is dropped without an error.
void ReverseCodeIndex::Builder::add(std::string_view word, std::string_view code, int32_t weight) {
  if (words_.size() + word.size() > UINT32_MAX || codes_.size() + code.size() > UINT32_MAX) return;
  triples_.push_back({static_cast<uint32_t>(words_.size()), static_cast<uint32_t>(word.size()),
                      static_cast<uint32_t>(codes_.size()), static_cast<uint32_t>(code.size()), weight});
  words_ += word;
  codes_ += code;
}

// Sorting brings a word's codes together, shortest first and then by bytes, so one pass can merge
// them. For codes ab (weight 5), a (3) and ab (9), added in that order, the record gets a and ab
// with weight 5: the second ab is skipped along with its weight.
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
  index.key_count_ = index.keys_.size();
  index.code_count_ = index.code_ends_.size();
  if (!index.keys_.empty()) {
    // At least twice as many slots as keys, rounded up to a power of two so that a mask can
    // replace the modulo: 3 keys give 8 slots and mask 7. At least half stay empty, so the probe
    // below ends.
    const size_t mask = std::bit_ceil(2 * index.keys_.size()) - 1;
    index.slots_.assign(mask + 1, 0);
    for (size_t k = 0; k < index.keys_.size(); ++k) {
      size_t at = text_hash(index.word_of(index.keys_[k])) & mask;
      while (index.slots_[at] != 0) at = (at + 1) & mask;
      // Stored as k + 1 because 0 marks an empty slot.
      index.slots_[at] = static_cast<uint32_t>(k + 1);
    }
  }
  index.slot_count_ = index.slots_.size();
  return index;
}

namespace {

// Lowest byte first whatever the host: 0x01020304 goes out as 04 03 02 01.
void hint_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void hint_u64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// The header is 16 bytes of magic, 8 of stamp and six 32-bit values, 48 in all. open_mapped reads
// these fields at fixed offsets and expects the sections in this order, so both must change
// together.
Result<void> write_reverse_index(const ReverseCodeIndex& index, const std::filesystem::path& path, uint64_t stamp) {
  const std::string_view key_pool = index.key_pool(), code_pool = index.code_pool();
  if (index.key_count_ > UINT32_MAX || index.slot_count_ > UINT32_MAX || index.code_count_ > UINT32_MAX) {
    return fail("code-hint index too large");
  }
  std::string out(kHintIndexMagic);
  out.resize(16, '\0');
  hint_u64(out, stamp);
  for (const uint64_t n : {uint64_t{index.key_count_}, uint64_t{index.slot_count_}, uint64_t{index.code_count_},
                           uint64_t{key_pool.size()}, uint64_t{code_pool.size()}, uint64_t{0}}) {
    hint_u32(out, static_cast<uint32_t>(n));
  }
  out.reserve(out.size() + 16 * index.key_count_ + 4 * (index.slot_count_ + index.code_count_) + key_pool.size() +
              code_pool.size());
  for (size_t k = 0; k < index.key_count_; ++k) {
    const ReverseCodeIndex::KeyRecord r = index.key_at(k);
    hint_u32(out, r.key_start);
    hint_u32(out, r.key_end);
    hint_u32(out, r.codes_end);
    hint_u32(out, static_cast<uint32_t>(r.weight));
  }
  for (size_t i = 0; i < index.slot_count_; ++i) hint_u32(out, index.slot_at(i));
  for (size_t i = 0; i < index.code_count_; ++i) hint_u32(out, index.code_end_at(i));
  out.append(key_pool);
  out.append(code_pool);
  return replace_file(path, out);
}

Result<ReverseCodeIndex> ReverseCodeIndex::open_mapped(const std::filesystem::path& path, uint64_t stamp) {
  Result<MappedFile> file = MappedFile::open(path, kHintIndexHeader);
  if (!file) return fail(file.error());
  const auto head = file->bytes().first(16);
  const std::string_view magic(reinterpret_cast<const char*>(head.data()), head.size());
  // The writer pads the magic with zero bytes, so the comparison stops at the first one.
  if (magic.substr(0, magic.find('\0')) != kHintIndexMagic) return fail("not a code-hint index");
  if (file->read<uint64_t>(16).value_or(0) != stamp) return fail("built from another dictionary");
  const uint64_t keys = file->read<uint32_t>(24).value_or(0), slots = file->read<uint32_t>(28).value_or(0),
                 codes = file->read<uint32_t>(32).value_or(0), key_bytes = file->read<uint32_t>(36).value_or(0),
                 code_bytes = file->read<uint32_t>(40).value_or(0);
  // find() steps through the slots with slots - 1 as a mask, which reaches all of them just for a
  // power of two. Zero slots are accepted and make find() use binary search.
  if (slots != 0 && !std::has_single_bit(slots)) return fail("slot count not a power of two: {}", slots);
  if (slots != 0 && slots < keys) return fail("fewer slots than keys");
  // 64-bit sums of 32-bit counts cannot overflow here. With 2 keys, 4 slots, 3 codes and pools of
  // 6 and 5 bytes, the sections take 32 + 28 + 11 = 71 bytes after the header. An exact match puts
  // all sections inside the file, but the values within them are not checked here.
  const uint64_t total = kHintIndexHeader + 16 * keys + 4 * (slots + codes) + key_bytes + code_bytes;
  if (total != file->size()) return fail("size {} where the sections take {}", file->size(), total);
  ReverseCodeIndex index;
  index.key_count_ = keys;
  index.slot_count_ = slots;
  index.code_count_ = codes;
  index.keys_at_ = kHintIndexHeader;
  index.slots_at_ = index.keys_at_ + 16 * keys;
  index.code_ends_at_ = index.slots_at_ + 4 * slots;
  index.key_pool_at_ = index.code_ends_at_ + 4 * codes;
  index.code_pool_at_ = index.key_pool_at_ + key_bytes;
  index.key_pool_size_ = key_bytes;
  index.code_pool_size_ = code_bytes;
  index.file_ = std::move(*file);
  return index;
}

// An index out of range gives an empty record, so find() can look up numbers taken from a file
// without testing them first.
ReverseCodeIndex::KeyRecord ReverseCodeIndex::key_at(size_t k) const {
  if (k >= key_count_) return {};
  if (!file_) return keys_[k];
  const uint64_t at = keys_at_ + 16 * k;
  return {file_->read<uint32_t>(at).value_or(0), file_->read<uint32_t>(at + 4).value_or(0),
          file_->read<uint32_t>(at + 8).value_or(0), file_->read<int32_t>(at + 12).value_or(0)};
}

// Out of range reads as 0, the mark of an empty slot, which ends a probe.
uint32_t ReverseCodeIndex::slot_at(size_t i) const {
  if (i >= slot_count_) return 0;
  return file_ ? file_->read<uint32_t>(slots_at_ + 4 * i).value_or(0) : slots_[i];
}

uint32_t ReverseCodeIndex::code_end_at(size_t i) const {
  if (i >= code_count_) return 0;
  return file_ ? file_->read<uint32_t>(code_ends_at_ + 4 * i).value_or(0) : code_ends_[i];
}

// The view points into this index's own string or its mapping, so it must not outlive the index.
std::string_view ReverseCodeIndex::key_pool() const {
  if (!file_) return key_pool_;
  const auto bytes = file_->slice(key_pool_at_, key_pool_size_);
  return bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : std::string_view{};
}

std::string_view ReverseCodeIndex::code_pool() const {
  if (!file_) return code_pool_;
  const auto bytes = file_->slice(code_pool_at_, code_pool_size_);
  return bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : std::string_view{};
}

// Returns a half-open range of code indexes to pass to value_at(), or nothing for an unknown word.
std::optional<std::pair<uint32_t, uint32_t>> ReverseCodeIndex::find(std::string_view word) const {
  // The range of the k-th record: from the previous record's codes end.
  const auto range_of = [&](size_t k) {
    return std::pair{k == 0 ? 0 : key_at(k - 1).codes_end, key_at(k).codes_end};
  };
  if (slot_count_ != 0) {
    // A probe visits each slot at most once, so a file whose slots are all taken still ends.
    const size_t mask = slot_count_ - 1;
    size_t at = text_hash(word) & mask;
    for (size_t probes = 0; probes < slot_count_; ++probes, at = (at + 1) & mask) {
      const uint32_t slot = slot_at(at);
      // Building fills slots onward from a word's hash position and removes none, so a gap means
      // the word is absent.
      if (slot == 0) return std::nullopt;
      const uint32_t k = slot - 1;
      if (k >= key_count_ || word_of(key_at(k)) != word) continue;
      return range_of(k);
    }
    return std::nullopt;
  }
  // The last record whose word is not greater than `word`.
  size_t low = 0, high = key_count_;
  // Relies on the records being in byte order, as build() leaves them.
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (word < word_of(key_at(mid))) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  if (low == 0 || word_of(key_at(low - 1)) != word) return std::nullopt;
  return range_of(low - 1);
}

std::string_view ReverseCodeIndex::value_at(uint32_t code_index) const {
  if (code_index >= code_count_) return {};
  // Code i runs from the end of code i - 1: with ends 1 and 3, code 1 is the two bytes from offset
  // 1.
  const uint32_t begin = code_index == 0 ? 0 : code_end_at(code_index - 1);
  const uint32_t end = code_end_at(code_index);
  const std::string_view pool = code_pool();
  // Ends read from a file may run backwards or past the pool; such a code reads as empty.
  if (begin > end || end > pool.size()) return {};
  return pool.substr(begin, end - begin);
}

// Finds the first candidate by binary search, then collects words while they start with the
// prefix; byte order keeps those in one run. All matches are gathered before ranking, so a short
// prefix costs time in proportion to its matches, not to `limit`.
std::vector<AssociationSuggestion> ReverseIndexAssocSource::suggest(std::string_view prefix, size_t limit) const {
  if (limit == 0 || scheme_id_.empty() || prefix.empty() || !index_of_) return {};
  const auto index = index_of_(scheme_id_);
  if (!index) return {};
  // The first record whose word is not less than the prefix.
  size_t low = 0, high = index->word_count();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (index->word_of(index->key_at(mid)) < prefix) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  std::vector<std::pair<std::string_view, int32_t>> taken;
  for (size_t k = low; k < index->word_count(); ++k) {
    const ReverseCodeIndex::KeyRecord record = index->key_at(k);
    const std::string_view word = index->word_of(record);
    if (!word.starts_with(prefix)) break;
    // The prefix itself is skipped, as it leaves nothing to complete.
    if (word.size() != prefix.size()) taken.emplace_back(word, record.weight);
  }
  // Heavier words first, then those with fewer bytes, then byte order.
  std::stable_sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
    return a.first < b.first;
  });
  // Cut after sorting, so that the limit keeps the best matches and not the first in byte order.
  if (taken.size() > limit) taken.resize(limit);
  std::vector<AssociationSuggestion> out;
  out.reserve(taken.size());
  for (const auto& [word, weight] : taken) {
    // Copied because `taken` holds views into the index. For prefix "ab" and word "abc" the second
    // string is "c".
    out.push_back({std::string(word), std::string(word.substr(prefix.size())), weight, kReverseIndexAssocOrigin});
  }
  return out;
}

}  // namespace kavelune::lexicon
