/*
 * Opens a mapped double-array grammar model and answers prefix searches and per-character value
 * bounds from it. GramDb::open checks the header and the extent of the unit array, then streams
 * the units once for their largest value and their hash. Unit count, hash and largest value decide
 * whether the companion bounds file is accepted; if it is, its records fill a hash table, from
 * which a dense table is derived. Searches move between units by XOR and check the label after
 * each step; the side-by-side search takes the same steps with prefetching.
 */
#include "kavelune/lexicon/gram_db.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <system_error>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"

namespace kavelune::lexicon {
namespace {

// The last header field is the int32 at byte 40, so a shorter file cannot hold all the fields that
// open reads.
constexpr uint64_t kHeaderSize = 44;
constexpr std::string_view kFormatPrefix = "Rime::Grammar/";

// Bit 31 stays in the label so that a value unit never compares equal to a key byte, which is at
// most 0xFF.
uint32_t label_of(uint32_t unit) { return unit & 0x800000FFu; }
bool has_leaf(uint32_t unit) { return (unit >> 8) & 1u; }
// Bit 9 selects a scale: (unit & 0x200) >> 6 is 8 when it is set, so an offset field of 3 means 3
// with the bit clear and 3 << 8 = 768 with it set.
uint32_t offset_of(uint32_t unit) { return (unit >> 10) << ((unit & (1u << 9)) >> 6); }
int32_t value_of(uint32_t unit) { return static_cast<int32_t>(unit & 0x7FFFFFFFu); }

struct UnitSummary {
  int32_t max_value = 0;
  uint64_t hash = 0;
};

// The largest value of the units that may hold one, and the hash of all units. Value units are those with the top bit set,
// which no label or offset unit of a model this size has; were one to have it, the bound would
// only be looser. Read through a stream, not the mapping: the mapped pages would otherwise all
// count as resident from the start, where typing touches only part of them.
std::optional<UnitSummary> summarise_units(const std::filesystem::path& path, uint64_t position, uint32_t unit_count) {
  std::ifstream in(path, std::ios::binary);
  if (!in.seekg(static_cast<std::streamoff>(position))) return std::nullopt;
  std::vector<uint32_t> chunk(size_t{1} << 18);
  int32_t best = 0;
  // Hashing no units yields the starting value; passing each chunk's result into the next call
  // then gives the same hash as one call over the whole array.
  uint64_t hash = gram_units_hash({});
  for (uint64_t left = unit_count; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
    if (!in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(4 * n))) return std::nullopt;
    for (size_t i = 0; i < n; ++i) {
      // Units are little-endian in the file, as the mapped reads take them.
      const uint32_t u = chunk[i];
      if (u >> 31) best = std::max(best, value_of(u));
    }
    hash = gram_units_hash(std::span(chunk).first(n), hash);
    left -= n;
  }
  return UnitSummary{best, hash};
}

// The multiplication spreads the key over the high bits and the shift folds them back down, since
// the mask keeps low bits only. The mask must be a power of two minus one.
size_t char_slot(uint64_t packed, size_t mask) {
  const uint64_t h = packed * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h ^ (h >> 29)) & mask;
}

// The records of the bounds file at `path`, checked against the model's units; an error says
// why they cannot be used.
struct CharBounds {
  int32_t any = 0;
  std::vector<std::pair<uint64_t, GramCharBound>> records;
};
Result<CharBounds> read_char_bounds(const std::filesystem::path& path, uint32_t unit_count, uint64_t hash,
                                    int32_t max_value) {
  // An empty file cannot be mapped: refused here as too small.
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == 0 && !ec) return fail("文件过小(0 字节)");
  Result<MappedFile> file = MappedFile::open(path);
  if (!file) return fail(file.error());
  // The records are read once the size matches their count.
  if (file->size() < kGramBoundsHeader) return fail("文件过小({} 字节)", file->size());
  const auto head = file->bytes().first(16);
  std::string_view magic(reinterpret_cast<const char*>(head.data()), head.size());
  if (magic.substr(0, magic.find('\0')) != kGramBoundsMagic) return fail("格式不符");
  const uint32_t count = file->read<uint32_t>(20).value_or(0);
  // Unit count and hash tie the file to one model: bounds from a different model could be too low
  // and make a scorer drop words it should look up.
  if (file->read<uint32_t>(16).value_or(0) != unit_count || file->read<uint64_t>(24).value_or(0) != hash) {
    return fail("不是为此模型生成的");
  }
  // The record size is a 64-bit constant, so the product cannot wrap for a 32-bit count. After
  // this check every record read below lies inside the file, and the reserve is no larger than the
  // file justifies.
  if (file->size() != kGramBoundsHeader + kGramBoundsRecord * count) return fail("记录数与大小不符: {}", count);
  CharBounds out;
  out.any = file->read<int32_t>(32).value_or(0);
  if (out.any < 0 || out.any > max_value) return fail("界值越界: {}", out.any);
  out.records.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = kGramBoundsHeader + kGramBoundsRecord * i;
    const uint64_t packed = file->read<uint64_t>(at).value_or(0);
    const GramCharBound bound{file->read<int32_t>(at + 8).value_or(0), file->read<int32_t>(at + 12).value_or(0)};
    if (bound.inner < 0 || bound.end < 0 || bound.inner > max_value || bound.end > max_value) {
      return fail("界值越界: 记录 {}", i);
    }
    // Strict ascent also rules out duplicates. Zero is refused because the hash table in GramDb
    // uses it to mark an empty slot.
    if (packed == 0 || (!out.records.empty() && out.records.back().first >= packed)) {
      return fail("记录未按字符排序: 记录 {}", i);
    }
    out.records.emplace_back(packed, bound);
  }
  return out;
}

}  // namespace

Result<std::shared_ptr<const GramDb>> GramDb::open(const std::filesystem::path& path) {
  // An empty file cannot be mapped; it is refused as too small, like any short file.
  std::error_code ec;
  if (const uint64_t size = std::filesystem::file_size(path, ec); !ec && size == 0) {
    return fail("语法模型过小({} 字节)，不含完整 metadata", size);
  }
  Result<MappedFile> mapped = MappedFile::open(path);
  if (!mapped) return fail("打开语法模型失败: {}", mapped.error().message);
  const uint64_t length = mapped->size();
  if (length < kHeaderSize) return fail("语法模型过小({} 字节)，不含完整 metadata", length);

  const auto head = mapped->bytes().first(32);
  std::string_view format(reinterpret_cast<const char*>(head.data()), head.size());
  format = format.substr(0, format.find('\0'));
  if (!is_valid_utf8(format)) format = {};
  if (format.size() < kFormatPrefix.size() || !format.starts_with(kFormatPrefix)) {
    return fail("不是 rime 语法模型(format={})", format);
  }
  const uint32_t unit_count = mapped->read<uint32_t>(36).value_or(0);
  // The stored offset is relative to its own field at byte 40: 4 puts the units right after the
  // header at 44, and -40 puts them at 0. The sum is taken in 64 bits so that a large offset
  // cannot overflow.
  const int64_t position = 40 + static_cast<int64_t>(mapped->read<int32_t>(40).value_or(0));
  if (position < 0 || static_cast<uint64_t>(position) >= length) {
    return fail("double-array 偏移越界: {} >= {}", position, length);
  }
  const uint64_t available = length - static_cast<uint64_t>(position);
  // The units must run exactly to the end of the file. That is what lets the searches check a node
  // against the unit count alone. The product is 64-bit, so a huge count cannot wrap round to a
  // matching size.
  if (4ull * unit_count != available) {
    return fail("unit 大小校验失败: da_size*4={} 但可用 {} 字节", 4ull * unit_count, available);
  }
  const std::optional<UnitSummary> summary = summarise_units(path, static_cast<uint64_t>(position), unit_count);
  if (!summary) return fail("读取语法模型失败: {}", path_to_utf8(path));
  std::shared_ptr<GramDb> db(
      new GramDb(std::move(*mapped), static_cast<uint64_t>(position), unit_count, summary->max_value));
  std::filesystem::path bounds_path = path;
  bounds_path += ".bounds";
  // A failure to query the path counts as no bounds file. An unusable one is only logged, because
  // the model works without it and char_bound then answers with the model's maximum.
  if (std::filesystem::exists(bounds_path, ec)) {
    auto bounds = read_char_bounds(bounds_path, unit_count, summary->hash, summary->max_value);
    if (!bounds) {
      log::warn(kGramdbLogTarget, "语法模型界值文件不可用，已忽略: {}: {}", path_to_utf8(bounds_path),
                bounds.error().message);
    } else {
      db->has_bounds_ = true;
      db->any_bound_ = bounds->any;
      // Sizing to a power of two above twice the record count leaves free slots, which char_bound
      // needs to end its probe for an absent character. Three records give bit_ceil(7) = 8 slots;
      // none give one slot and a mask of 0.
      db->char_bounds_.assign(std::bit_ceil(2 * bounds->records.size() + 1), CharBound{});
      const size_t mask = db->char_bounds_.size() - 1;
      for (const auto& [packed, bound] : bounds->records) {
        size_t at = char_slot(packed, mask);
        while (db->char_bounds_[at].packed != 0) at = (at + 1) & mask;
        db->char_bounds_[at] = {packed, bound};
      }
      // This has to follow the inserts and the two fields above, because the dense table is
      // computed through char_bound.
      db->fill_dense_bounds();
    }
  }
  return std::shared_ptr<const GramDb>(std::move(db));
}

void GramDb::fill_dense_bounds() {
  // Rounding up keeps the stored figure an upper bound: 33 becomes (33 + 15) >> 4 = 3, read back
  // as 48, while 48 itself stays 48.
  const auto sixteenths = [](int32_t value) { return (static_cast<uint32_t>(value) + 15) >> 4; };
  // Values are never negative (read_char_bounds) and at most the largest of the model.
  if (sixteenths(max_value_) > 0xFFFF) return;
  // Each half of a cell has 16 bits. A model whose largest value is above 0xFFFF * 16 = 1048560
  // has already returned, and the empty table sends char_bound_above to char_bound.
  dense_bounds_.assign(kDenseFirsts << 8, 0);
  for (uint64_t first = kDenseFirst; first < kDenseFirst + kDenseFirsts; ++first) {
    for (uint64_t second = 0; second < 0x100; ++second) {
      const GramCharBound bound = char_bound(first | second << 8);
      dense_bounds_[((first - kDenseFirst) << 8) | second] = sixteenths(bound.inner) | sixteenths(bound.end) << 16;
    }
  }
}

// Starts from the bound that holds for every word and raises it by the character's own record, if
// there is one. Linear probing stops at the first empty slot, which means the character has no
// record.
GramCharBound GramDb::char_bound(uint64_t packed) const {
  if (!has_bounds_) return {max_value_, max_value_};
  GramCharBound out{any_bound_, any_bound_};
  if (packed == 0) return out;
  const size_t mask = char_bounds_.size() - 1;
  for (size_t at = char_slot(packed, mask);; at = (at + 1) & mask) {
    const CharBound& slot = char_bounds_[at];
    if (slot.packed == 0) return out;
    if (slot.packed == packed) {
      out.inner = std::max(out.inner, slot.bound.inner);
      out.end = std::max(out.end, slot.bound.end);
      return out;
    }
  }
}

std::optional<uint32_t> GramDb::exact_match(std::string_view key) const {
  if (unit_count_ == 0) return std::nullopt;
  uint32_t node = 0;
  uint32_t u = unit(0);
  for (const char ch : key) {
    const uint32_t c = static_cast<uint8_t>(ch);
    // A child sits at its parent's index XOR the parent's offset XOR the key byte. The target may
    // belong to another parent or lie outside the array, so both the range check and the label
    // check are needed before going on.
    node ^= offset_of(u) ^ c;
    if (node >= unit_count_) return std::nullopt;
    u = unit(node);
    if (label_of(u) != c) return std::nullopt;
  }
  return node;
}

// The lengths reported count bytes of `key` from `start`, not from the root. Once eight matches
// are stored, later ones are dropped, so the shortest are kept.
size_t GramDb::common_prefix_search(std::string_view key, uint32_t start,
                                    std::array<GramMatch, kGramMaxMatches>& results) const {
  if (start >= unit_count_) return 0;
  size_t filled = 0;
  uint32_t node = start;
  uint32_t u = unit(node);
  for (size_t j = 0; j < key.size(); ++j) {
    const uint32_t c = static_cast<uint8_t>(key[j]);
    node ^= offset_of(u) ^ c;
    if (node >= unit_count_) break;
    u = unit(node);
    if (label_of(u) != c) break;
    if (has_leaf(u)) {
      // The value unit is the child for byte 0, so the XOR with the key byte drops out.
      const uint32_t leaf = node ^ offset_of(u);
      if (leaf < unit_count_ && filled < results.size()) {
        results[filled++] = {value_of(unit(leaf)), static_cast<uint32_t>(j + 1)};
      }
    }
  }
  return filled;
}

}  // namespace kavelune::lexicon

namespace kavelune::lexicon {

void GramDb::common_prefix_search_each(std::string_view key, std::span<const uint32_t> starts,
                                       std::span<std::array<GramMatch, kGramMaxMatches>> results,
                                       std::span<size_t> filled) const {
  const size_t count = std::min({starts.size(), results.size(), filled.size(), kGramMaxStarts});
  std::array<Walk, kGramMaxStarts> walks{};
  for (size_t i = 0; i < count; ++i) walks[i] = {key, starts[i]};
  common_prefix_search_walks(std::span(walks).first(count), results, filled);
}

void GramDb::common_prefix_search_walks(std::span<const Walk> walks,
                                        std::span<std::array<GramMatch, kGramMaxMatches>> results,
                                        std::span<size_t> filled) const {
  const size_t count = std::min({walks.size(), results.size(), filled.size()});
  for (size_t group = 0; group < count; group += kGramWalkGroup) {
    const size_t size = std::min(kGramWalkGroup, count - group);
    std::array<uint32_t, kGramWalkGroup> node{};
    std::array<uint32_t, kGramWalkGroup> u{};
    // Walks still following their keys are the first `alive` of `order`.
    std::array<uint32_t, kGramWalkGroup> order{};
    size_t alive = 0;
    for (size_t g = 0; g < size; ++g) {
      const size_t i = group + g;
      filled[i] = 0;
      // An empty key has to be left out here, since the loop below reads key[j] at j = 0 without a
      // length check. Its count is already 0.
      if (walks[i].start >= unit_count_ || walks[i].key.empty()) continue;
      node[g] = walks[i].start;
      u[g] = unit(node[g]);
      order[alive++] = static_cast<uint32_t>(g);
    }
    // The leaves found, their values read once the walks are done: (walk, match, leaf unit).
    std::array<std::array<uint32_t, 3>, kGramWalkGroup * kGramMaxMatches> leaves;
    size_t leaf_count = 0;
    for (size_t j = 0; alive > 0; ++j) {
      // Every walk's next unit is asked for before any is read, so that all of their misses are
      // under way at once rather than as many as the reads in flight allow.
      for (size_t a = 0; a < alive; ++a) {
        const uint32_t g = order[a];
        // The node moves on in this pass only; the second pass reads the unit at the new position.
        // Until then u[g] still holds the parent, whose offset is needed here.
        node[g] ^= offset_of(u[g]) ^ static_cast<uint8_t>(walks[group + g].key[j]);
        if (node[g] < unit_count_) prefetch_unit(node[g]);
      }
      size_t kept = 0;
      for (size_t a = 0; a < alive; ++a) {
        const uint32_t g = order[a];
        const size_t i = group + g;
        const uint32_t c = static_cast<uint8_t>(walks[i].key[j]);
        // A walk ends by not being copied back into `order`. As `kept` never passes `a`,
        // compacting in place overwrites only entries already handled.
        if (node[g] >= unit_count_) continue;
        u[g] = unit(node[g]);
        if (label_of(u[g]) != c) continue;
        if (has_leaf(u[g])) {
          const uint32_t leaf = node[g] ^ offset_of(u[g]);
          if (leaf < unit_count_ && filled[i] < kGramMaxMatches) {
            prefetch_unit(leaf);
            // Each walk records at most eight leaves, so a group of 32 fits the 256 entries. The
            // match gets its length now and a placeholder value of 0, replaced after the walks.
            leaves[leaf_count++] = {static_cast<uint32_t>(i), static_cast<uint32_t>(filled[i]), leaf};
            results[i][filled[i]++] = {0, static_cast<uint32_t>(j + 1)};
          }
        }
        // Only walks with another byte left survive, which keeps key[j] in range in the next round
        // although keys differ in length.
        if (j + 1 < walks[i].key.size()) order[kept++] = g;
      }
      alive = kept;
    }
    for (size_t l = 0; l < leaf_count; ++l) {
      const auto& [i, match, leaf] = leaves[l];
      results[i][match].value = value_of(unit(leaf));
    }
  }
}

}  // namespace kavelune::lexicon
