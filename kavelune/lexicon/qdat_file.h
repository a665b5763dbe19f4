// kavelune/lexicon/qdat_file.h: a compiled dictionary file (`.qdat`), mapped read-only and
// queried in place: a double-array trie over the codes with per-node maximum weights, key and
// entry records, a string pool and optionally a second trie over abbreviations and the ranked
// answers of the shortest prefixes (the prefix lists, whose offset the header keeps at 36).
//
// Every read of the mapping goes through a bounds-checked accessor in 64-bit arithmetic, so a
// damaged or hostile file gives wrong or empty answers but never a read outside the mapping.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/mapped_file.h"
#include "kavelune/base/result.h"
#include "kavelune/lexicon/mem_dict.h"

namespace kavelune::lexicon {

inline constexpr std::string_view kDatformatLogTarget = "kavelune_dict::datformat";

inline constexpr uint32_t kQdatVersion = 6;
inline constexpr uint32_t kQdatHeaderSize = 48;
inline constexpr uint32_t kQdatAbbrevHeaderSize = 24;
inline constexpr uint32_t kQdatAlphabetSize = 4 + 256 * 4;
inline constexpr uint32_t kQdatKeyRecordSize = 8;
inline constexpr uint32_t kQdatEntryRecordSize = 22;
// The prefix lists: their count and their records' count, then per list its node, first record,
// record count and flags (bit 0: the list holds everything below the node), by node ascending,
// then per record the node of the entry's code and the entry's index.
inline constexpr uint32_t kQdatListsHeaderSize = 8;
inline constexpr uint32_t kQdatListSize = 16;
inline constexpr uint32_t kQdatListRecordSize = 8;
// max_weight of a node or slot with no entries below it.
inline constexpr int32_t kNoWeight = INT32_MIN;

// One trie inside the mapping: where its arrays and records are, and its alphabet.
struct TrieView {
  uint64_t base_offset = 0;
  uint64_t check_offset = 0;
  uint64_t max_weight_offset = 0;
  uint64_t key_records_offset = 0;
  uint64_t entries_offset = 0;
  uint32_t unit_count = 0;
  uint32_t key_count = 0;
  uint32_t alphabet_size = 0;
  std::array<int32_t, 256> code_of_byte{};  // -1 for bytes that occur in no key
  std::vector<uint8_t> byte_of_code;        // alphabet_size + 1 entries, [0] = 0
};

// The best entries below a prefix, best first, with what the search cost.
struct Completions {
  std::vector<DictEntry> entries;
  uint64_t nodes_expanded = 0;
  uint64_t entries_examined = 0;
};
// The same with the entries as views, texts in the mapping and code ids the trie's keys.
struct CompletionViews {
  EntryViews found;
  uint64_t nodes_expanded = 0;
  uint64_t entries_examined = 0;
};

class QdatFile {
 public:
  // Maps and validates a file, or returns the instance already open for the same unchanged
  // file (same length and last-write time). Opens are serialised process-wide.
  static Result<std::shared_ptr<const QdatFile>> open(const std::filesystem::path& path);

  // Makes the next open of `path` map the file again even when its length and last-write time
  // look unchanged (the writer calls it after replacing a file, since a coarse clock can give the
  // new file the old one's stamp).
  static void forget(const std::filesystem::path& path);

  uint32_t key_count() const { return main_.key_count; }
  const TrieView& main_trie() const { return main_; }
  const std::optional<TrieView>& abbreviation_trie() const { return abbreviation_; }
  const std::filesystem::path& path() const { return path_; }

  // The entries of one code in stored order, each with `code` = the code asked for.
  std::vector<DictEntry> lookup_exact(const TrieView& trie, std::string_view code) const;

  // Best-first search below `prefix` in the main trie. An entry with a non-zero syllable mask
  // of more than `max_syllables` set bits is skipped. Without a syllable limit, a prefix whose
  // list holds the answer is read from it, the same entries in the same order.
  Completions top_completions(std::string_view prefix, uint32_t limit,
                              std::optional<uint32_t> max_syllables = std::nullopt) const;
  // The same search, nothing copied: the views live as long as this file.
  CompletionViews top_completion_views(std::string_view prefix, uint32_t limit,
                                       std::optional<uint32_t> max_syllables = std::nullopt) const;
  // The entries of one code in stored order as views, the code's id its key; none when absent.
  EntryViews exact_views(std::string_view code) const;

  // The node reached by walking `code` from the root, or none.
  std::optional<uint32_t> walk(const TrieView& trie, std::string_view code) const;
  // The same walk from `node` on, for callers that try many codes sharing their beginnings.
  std::optional<uint32_t> walk_from(const TrieView& trie, uint32_t node, std::string_view code) const;
  // The key that ends at `node`, or none.
  std::optional<uint32_t> terminal_value(const TrieView& trie, uint32_t node) const;
  // True when some key strictly extends the node's code.
  bool has_child(const TrieView& trie, uint32_t node) const;

  using EntryVisitor = std::function<void(std::string_view text, int32_t weight, uint32_t order, uint64_t mask)>;
  // Every entry record of a key in file order; stops at the first record outside the file.
  void visit_key_entries(const TrieView& trie, uint32_t key, const EntryVisitor& visit) const;

  // The most letters one syllable spans in the main trie's entries (a syllable starts at each
  // set bit of a mask and runs to the next, the last to the end of the code), measured on the
  // first call. None when some entry's mask is 0 or does not start at bit 0: such an entry
  // passes any syllable limit whatever its length. With it, top_completions skips every code
  // longer than max_syllables x longest.
  std::optional<uint32_t> longest_syllable() const;

  // Every entry of the main trie, codes ascending by bytes; a code that is not valid UTF-8 is
  // passed as empty text.
  void for_each_entry(const std::function<void(std::string_view code, std::string_view text, int32_t weight)>& visit)
      const;
  // The same walk with each entry's order.
  using OrderedVisitor =
      std::function<void(std::string_view code, std::string_view text, int32_t weight, uint32_t order)>;
  void for_each_entry_ordered(const OrderedVisitor& visit) const;

 private:
  QdatFile(MappedFile file, std::filesystem::path path) : file_(std::move(file)), path_(std::move(path)) {}

  struct EntryRecord {
    uint32_t text_offset = 0;
    uint16_t text_length = 0;
    int32_t weight = 0;
    uint32_t order = 0;
    uint64_t syllable_mask = 0;
  };

  // Inline: the searches loop over these reads (defined in qdat_file.cpp, the only user).
  inline int32_t base(const TrieView& trie, uint32_t i) const;
  inline int32_t check(const TrieView& trie, uint32_t i) const;
  inline int32_t max_weight(const TrieView& trie, uint32_t i) const;
  // Calls f(child, code) for each child of `node` (whose base is `node_base`), in code order.
  template <class F>
  void for_each_child(const TrieView& trie, uint32_t node, int32_t node_base, F&& f) const;
  // The slot base[node] + code when it is inside the arrays and belongs to `node`.
  std::optional<uint32_t> child(const TrieView& trie, uint32_t node, int64_t code) const;
  // The same with base[node] already read, for loops over one node's children.
  inline std::optional<uint32_t> slot(const TrieView& trie, uint32_t node, int32_t node_base, int64_t code) const;
  std::optional<uint32_t> terminal_value_at(const TrieView& trie, uint32_t node, int32_t node_base) const;
  // The key's record: entry offset and count; none when outside the file or the key records.
  std::optional<std::pair<uint32_t, uint16_t>> key_record(const TrieView& trie, uint32_t key) const;
  std::optional<EntryRecord> entry_record(const TrieView& trie, uint32_t offset, uint32_t index) const;
  // The text of an entry, empty when it is outside the file or not valid UTF-8.
  std::string_view text_of(const EntryRecord& record) const;

  static Result<TrieView> read_trie(const MappedFile& file, uint64_t units, uint32_t unit_count, uint32_t key_count,
                                    uint64_t key_records, uint64_t entries, uint64_t alphabet);

  std::optional<uint32_t> measure_longest_syllable() const;

  // The prefix list of `node`: its first record and count, and whether it is complete.
  struct PrefixList {
    uint32_t first = 0;
    uint32_t count = 0;
    bool complete = false;
  };
  std::optional<PrefixList> prefix_list(uint32_t node) const;
  // The first `limit` entries of `list`, below the node `start` reached by `prefix`.
  EntryViews listed_views(const PrefixList& list, uint32_t start, std::string_view prefix, uint32_t limit) const;

  MappedFile file_;
  std::filesystem::path path_;
  TrieView main_;
  std::optional<TrieView> abbreviation_;
  uint64_t pool_offset_ = 0;
  // The prefix lists' directory and records, checked to lie in the file; none when list_count_ is 0.
  uint64_t lists_offset_ = 0;
  uint64_t list_records_offset_ = 0;
  uint32_t list_count_ = 0;
  uint32_t list_record_count_ = 0;
  // The end of the text pool when all of it, from pool_offset_ on, is valid UTF-8; else 0.
  uint64_t valid_pool_end_ = 0;
  mutable std::once_flag syllable_once_;
  mutable std::optional<uint32_t> longest_syllable_;
};

}  // namespace kavelune::lexicon
