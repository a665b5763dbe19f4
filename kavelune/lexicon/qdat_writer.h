// kavelune/lexicon/qdat_writer.h: building and writing compiled dictionary files (the layout of
// qdat_file.h).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/lexicon/codetable.h"

namespace kavelune {
class NewFile;
}  // namespace kavelune

namespace kavelune::lexicon {

// One code and its entries. Groups passed to a build are sorted by code bytes and distinct.
struct KeyGroup {
  std::string_view code;
  std::span<const CodeTableEntry> entries;
};

// The texts of one file, each distinct text stored once.
class StringPool {
 public:
  // The offset of `text` in the pool, appending it on first use.
  uint32_t intern(std::string_view text);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::unordered_map<std::string, uint32_t> index_;
};

struct QdatKeyRecord {
  uint32_t entry_offset = 0;  // bytes from the start of the entry records
  uint16_t count = 0;
};

struct QdatEntryRecord {
  uint32_t text_offset = 0;
  int32_t weight = 0;
  uint32_t order = 0;
  uint16_t text_length = 0;
  uint64_t syllable_mask = 0;
};

// One trie laid out in memory.
struct QdatImage {
  std::vector<int32_t> base;
  std::vector<int32_t> check;
  std::vector<QdatKeyRecord> keys;
  std::vector<QdatEntryRecord> entries;
  std::array<int32_t, 256> alphabet{};
  uint32_t alphabet_size = 0;
};

// Lays out the double-array trie, key and entry records for `groups`, adding their texts to
// `pool`. The layout depends on the codes alone, so the same input gives identical arrays.
// Refuses what the file cannot hold rather than wrapping it: unsorted or repeated codes, a code
// with more than 65535 entries, a text longer than 65535 bytes, records past 4 GiB.
Result<QdatImage> build_qdat_image(std::span<const KeyGroup> groups, StringPool& pool);

// The largest entry weight below each unit (kNoWeight where there is none).
std::vector<int32_t> compute_node_max_weights(const QdatImage& image);

// Output into a new file through an 8 KiB buffer; the first failure sticks.
class QdatOutput {
 public:
  explicit QdatOutput(NewFile& file) : file_(file) {}
  void write(const void* data, size_t size);
  template <typename T>
  void put(T value) {
    write(&value, sizeof value);  // little-endian hosts only, as the readers
  }
  // Writes out what is buffered; the first failure of all the writes, if any.
  Result<void> flush();

 private:
  NewFile& file_;
  std::array<char, 8192> buffer_{};
  size_t used_ = 0;
  Result<void> state_;
};

// base, check, max_weight, the key records and the entry records, in that order.
void write_qdat_sections(QdatOutput& out, const QdatImage& image, std::span<const int32_t> max_weight);

struct QdatTrieInput {
  const QdatImage& image;
  std::span<const int32_t> max_weight;
};

// The best entries below the nodes of short codes, ranked as a prefix search ranks what it finds
// (weight falling, then order, key and position), so that the search of such a prefix, which
// spans the largest parts of the table, reads its answer instead of walking the trie.
struct QdatPrefixList {
  uint32_t node = 0;
  uint32_t first = 0;  // into `records`
  uint32_t count = 0;
  bool complete = false;  // holds every entry a search below the node finds
};
struct QdatPrefixRecord {
  uint32_t node = 0;   // of the entry's code
  uint32_t entry = 0;  // the entry's index among the entry records
};
struct QdatPrefixLists {
  std::vector<QdatPrefixList> lists;  // nodes ascending
  std::vector<QdatPrefixRecord> records;
};

// A list for every node of a code of d bytes, d < caps.size(), holding at most caps[d] entries;
// none for a node with nothing below it.
QdatPrefixLists compute_prefix_lists(const QdatImage& image, std::span<const int32_t> max_weight,
                                     std::span<const uint32_t> caps);

// Writes the file through a temporary beside `path` ("<path>.tmp.<pid>.<n>") and renames it into
// place. The temporary never outlives a failure. A target that is still mapped somewhere (which
// Windows will not replace) is first moved aside to "<path>.old.<pid>.<n>", deleted as soon as
// nothing maps it any more. `lists`, when given, are the main trie's prefix lists.
Result<void> write_qdat_file(const std::filesystem::path& path, QdatTrieInput main,
                             std::optional<QdatTrieInput> abbreviation, const StringPool& pool,
                             const QdatPrefixLists* lists = nullptr);

}  // namespace kavelune::lexicon
