// kavelune/engine/merged_pinyin.h: a "rime_pinyin" dictionary and the tables its header imports,
// merged into one compiled file ("merged.qdat") with syllable masks and an abbreviation index,
// rebuilt only when the fingerprint of the sources changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kavelune/engine/dict_files.h"
#include "kavelune/lexicon/codetable.h"
#include "kavelune/lexicon/dict_cache.h"
#include "kavelune/lexicon/qdat_writer.h"

namespace kavelune::engine {

// Bodies from this size on are parsed on several processors.
inline constexpr size_t kParallelParseBytes = 1 << 20;
// At most this many threads parse one body. Each leaves an allocator arena of its own behind,
// holding a few megabytes for the life of the process (glibc gives back no thread arena's top on
// a trim): on a machine of many cores a first start then rested at half again a warm start's
// memory. Four take most of the parse's gain.
inline constexpr unsigned kMaxParseWorkers = 4;

struct MergedPinyinOptions {
  // Parse every body on the calling thread (for measuring the parallel parse against it).
  bool force_serial = false;
  // Stands in for the machine's processor count when not 0.
  unsigned processors = 0;
};

// How many threads parse a body of `body_size` bytes: the processors, at most kMaxParseWorkers,
// from kParallelParseBytes on when there are two or more, else the calling thread alone (1).
unsigned parse_workers(size_t body_size, const MergedPinyinOptions& options);

// Where a body is cut for `workers` threads: ascending offsets from 0 to the
// length, each cut just after a line feed, so no line is split; at most `workers` chunks.
std::vector<size_t> split_body(std::string_view body, unsigned workers);

struct AbbrevRecord {
  std::string abbreviation;
  std::string code;
  int32_t weight = 0;
  friend bool operator==(const AbbrevRecord&, const AbbrevRecord&) = default;
};

struct ParsedPinyinBody {
  std::vector<lexicon::CodeTableLine> entries;  // in line order
  std::vector<AbbrevRecord> abbreviations;       // in line order
  lexicon::CodeTableParseStats stats;
};

// Every body line through the code-table line parser, codes kept as written; on `workers`
// threads (1: the calling thread). The result does not depend on `workers`.
ParsedPinyinBody parse_pinyin_body(std::string_view body, const lexicon::ColumnOrder& order,
                                   std::optional<size_t> no_comment_marker, unsigned workers);

// Abbreviation to code to the highest weight of any entry that reached it.
using AbbrevIndex = std::unordered_map<std::string, std::unordered_map<std::string, int32_t>>;
void add_abbreviation(AbbrevIndex& index, std::string abbreviation, std::string code, int32_t weight);
// The abbreviation that the syllable starts in `mask` spell out of `code` (the first character
// of each syllable), when it has two or more syllables.
std::optional<std::string> abbreviation_of(std::string_view code, uint64_t mask);
// The index as the writer's records: each abbreviation's codes by weight descending, then by
// code bytes, ranked by position; records by abbreviation bytes. Empties the index.
std::vector<std::pair<std::string, std::vector<lexicon::CodeTableEntry>>> abbreviation_records(AbbrevIndex& index);

// Builds and writes one compiled file from records sorted by key; without abbreviation records
// the file has no abbreviation index.
Result<void> write_dictionary_file(const std::filesystem::path& path, std::span<const lexicon::KeyGroup> codes,
                                   std::span<const lexicon::KeyGroup> abbreviations);

// Where the merged cache goes when the cache folder cannot take it: a folder of this user's own
// under the system's temporary folder (created owner-only, refused when it is a link or anyone
// else could write into it), holding the cache's file name. An error when no such folder can
// be had.
Result<std::filesystem::path> merged_fallback_path(const std::filesystem::path& merged_cache);

// The merged dictionary of the "rime_pinyin" dictionary at `source`: mapped, or none with the
// reason logged. A source that exists only as the compiled file beside it maps that file.
std::optional<LoadedDictionary> load_merged_pinyin_dictionary(const std::filesystem::path& source,
                                                              const MergedPinyinOptions& options = {});
// The same over sources already read (the main file first, then its imported tables), so that
// the caller's own fingerprint covers exactly the bytes parsed here.
std::optional<LoadedDictionary> load_merged_pinyin_dictionary(const std::filesystem::path& source,
                                                              std::span<const lexicon::SourceBytes> sources,
                                                              const MergedPinyinOptions& options = {});

}  // namespace kavelune::engine
