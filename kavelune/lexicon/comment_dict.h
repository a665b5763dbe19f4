// kavelune/lexicon/comment_dict.h: comment dictionaries, short texts shown beside candidates:
// the source text, its compiled cache file (`.qcmt`, mapped read-only) and an in-memory image
// of the same content for when the cache cannot be written or opened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kavelune/base/mapped_file.h"
#include "kavelune/base/result.h"

namespace kavelune::lexicon {

inline constexpr std::string_view kCommentLogTarget = "kavelune_dict::commentdict";
inline constexpr uint32_t kQcmtVersion = 1;
inline constexpr uint64_t kQcmtHeaderSize = 24;
inline constexpr uint64_t kQcmtEntrySize = 12;

struct CommentEntry {
  std::string text;     // non-empty
  std::string comment;  // non-empty
  std::string code;     // may be empty
  friend bool operator==(const CommentEntry&, const CommentEntry&) = default;
};

// The usable lines of a source in file order; fails (with a warning) when it cannot be read.
Result<std::vector<CommentEntry>> load_comment_source(const std::filesystem::path& path);

// Writes the cache file through a temporary beside it; returns the number of entries written
// (texts or codes past 65535 bytes are dropped with a warning).
Result<size_t> write_comment_dict(std::vector<CommentEntry> entries, const std::filesystem::path& cache_path);

struct CommentIndex {
  struct Record {
    uint32_t offset = 0;  // of the text; comment and code follow it
    uint32_t text_len = 0;
    uint32_t comment_len = 0;
    uint32_t code_len = 0;
  };
  std::vector<Record> records;
  std::string pool;
};

// The same entries, order and grouping as the cache file, without its length limits.
CommentIndex build_comment_index(std::vector<CommentEntry> entries);

class CommentDict {
 public:
  // The dictionary of an unchanged file already open is shared; the error is one of the
  // opener's messages (or the mapping's).
  static Result<std::shared_ptr<const CommentDict>> open(const std::filesystem::path& path);

  uint32_t entry_count() const { return count_; }

  struct Entry {
    std::string_view text, comment, code;
  };
  // None when the entry's record or strings lie outside the file or are not UTF-8.
  std::optional<Entry> entry(uint32_t i) const;

 private:
  CommentDict(MappedFile file, uint32_t count, uint64_t entries, uint64_t pool)
      : file_(std::move(file)), count_(count), entries_offset_(entries), pool_offset_(pool) {}
  MappedFile file_;
  uint32_t count_ = 0;
  uint64_t entries_offset_ = 0;
  uint64_t pool_offset_ = 0;
};

using CommentSource = std::variant<std::shared_ptr<const CommentDict>, std::shared_ptr<const CommentIndex>>;

// Where the cache of a source lives: "<cache>/<folder>/<stem>.qcmt", where the folder is named
// after the source's own folder and a hash of its full path, so that equally named sources of
// different folders never share a cache.
std::filesystem::path comment_cache_path(const std::filesystem::path& cache_folder,
                                         const std::filesystem::path& source);

// The comment of a candidate from mounted sources in priority order: by text and code first,
// then by text, then by case variants of the text; empty when there is none.
std::string lookup_comments(std::span<const CommentSource> sources, std::string_view text, std::string_view code);

}  // namespace kavelune::lexicon
