// kavelune/lexicon/dict_cache.h: loading a source dictionary through its compiled cache, which
// is trusted only while a fingerprint of the source bytes kept beside it ("<cache>.fp") agrees.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"
#include "kavelune/lexicon/system_dict.h"

namespace kavelune::lexicon {

inline constexpr std::string_view kCachedLogTarget = "kavelune_dict::cached";

// Namespaces keep apart caches whose content differs for the same sources.
// The dictionary caches' second form carries prefix lists.
inline constexpr std::string_view kDictLowercaseNamespace = "dict/lowercase/v2";
inline constexpr std::string_view kDictRawNamespace = "dict/raw/v2";
inline constexpr std::string_view kCombinedNamespace = "combined/v1";
inline constexpr std::string_view kMergedNamespace = "merged/v1";
inline constexpr std::string_view kCommentNamespace = "comment/v1";

// SipHash-1-3 with the key (0, 0).
uint64_t siphash13(std::span<const uint8_t> bytes);

// The compiled file that may ship beside a source: "wubi86.dict.yaml" gives "wubi86.qdat",
// "x.yaml" gives "x.qdat"; any other name gives none.
std::optional<std::filesystem::path> cache_path_for_source(const std::filesystem::path& source);

// One lock per cache path for the life of the process: checking, writing and reopening a cache
// happen under it.
std::shared_ptr<std::mutex> cache_path_lock(const std::filesystem::path& cache);

// One source file as read for a build: its bytes, or why they could not be read. A cache is
// vouched for by the fingerprint of the very bytes it was built from, never by a second read.
struct SourceBytes {
  std::filesystem::path path;
  Result<std::string> bytes;
};
SourceBytes read_source(const std::filesystem::path& path);

// 16 lowercase hex digits over the namespace and every source's name, length and bytes; none
// when a source cannot be read whole.
std::optional<std::string> compute_cache_fingerprint(std::span<const std::filesystem::path> sources,
                                                     std::string_view name_space);
std::optional<std::string> compute_cache_fingerprint(std::span<const SourceBytes> sources, std::string_view name_space);
// True when the cache exists and its sidecar holds `fingerprint` (never for none).
bool cache_has_fingerprint(const std::filesystem::path& cache, const std::optional<std::string>& fingerprint);
std::filesystem::path fingerprint_path(const std::filesystem::path& cache);
bool cache_fingerprint_matches(const std::filesystem::path& cache, std::span<const std::filesystem::path> sources,
                               std::string_view name_space);
// Failures are ignored: a missing sidecar only makes the next load rebuild.
void write_cache_fingerprint(const std::filesystem::path& cache, std::span<const std::filesystem::path> sources,
                             std::string_view name_space);

// Loads one source dictionary through `cache`, rebuilding the cache when the source changed.
// A source that exists only as a compiled file beside its name loads that file. When the cache
// cannot be written the parsed table is kept in memory (with a warning).
Result<LoadedDictionary> load_cached_dictionary(const std::filesystem::path& source, const std::filesystem::path& cache,
                                                bool lowercase);
// The same over a source already read; the cache's fingerprint is that of `source.bytes`.
Result<LoadedDictionary> load_cached_dictionary(const SourceBytes& source, const std::filesystem::path& cache,
                                                bool lowercase);

}  // namespace kavelune::lexicon
