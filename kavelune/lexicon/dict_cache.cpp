/*
 * Turns a dictionary source into a compiled cache file that can be mapped, and decides whether an
 * existing cache still fits its source. The decision rests on a fingerprint of the source's name
 * and bytes, kept in a sidecar file next to the cache. load_cached_dictionary takes the lock of
 * the cache path, maps the cache if the sidecar matches, and otherwise parses the source, writes
 * the cache and then the sidecar. If the cache cannot be written or opened afterwards, the parsed
 * table is served from memory.
 */
#include "kavelune/lexicon/dict_cache.h"

#include <array>
#include <map>
#include <system_error>
#include <vector>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/siphash.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/codetable.h"
#include "kavelune/lexicon/qdat_writer.h"
#include "kavelune/platform/file_ops.h"

namespace kavelune::lexicon {
namespace {

// Goes into the hash ahead of everything else, so a new value makes the stored fingerprints stop
// matching and the caches get rebuilt at the next load.
constexpr uint32_t kFingerprintFormat = 3;


template <typename T>
void write_le(SipHasher& h, T value) {
  uint8_t bytes[sizeof(T)];
  // Lowest byte first whatever the machine's own byte order: a uint32_t of 0x0102 is hashed as 02
  // 01 00 00. The same source thus gives the same fingerprint everywhere.
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
  h.write(bytes, sizeof bytes);
}

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

Result<void> write_cache(const std::filesystem::path& cache, const ParsedCodeTable& table) {
  // An empty table is refused, which load_cached_dictionary treats like any failed write: it keeps
  // the table in memory.
  if (table.codes.empty()) return fail("No entries to write");
  // The map iterates in code byte order already, which is the order the builder needs.
  std::vector<KeyGroup> groups;
  groups.reserve(table.codes.size());
  for (const auto& [code, entries] : table.codes) groups.push_back({code, entries});
  StringPool pool;
  Result<QdatImage> image = build_qdat_image(groups, pool);
  if (!image) return fail(image.error());
  // Computed once from the finished image, then used both for ranking the prefix lists and for the
  // file itself.
  const std::vector<int32_t> max_weight = compute_node_max_weights(*image);
  // A code table is searched for every prefix typed, and those of one and two letters span the
  // most of it; their ranked answers are kept in the file up to what the engines and the core
  // ask of them (50, 100 and 300 candidates). A three-letter prefix of a shape-code table mostly
  // holds a few dozen entries or fewer, so its list is most often whole and answers any limit.
  constexpr std::array<uint32_t, 4> kListCaps{512, 512, 512, 128};
  const QdatPrefixLists lists = compute_prefix_lists(*image, max_weight, kListCaps);
  return write_qdat_file(cache, {*image, max_weight}, std::nullopt, pool, &lists);
}

}  // namespace

uint64_t siphash13(std::span<const uint8_t> bytes) {
  // One compression round and three finalization rounds, the same variant the fingerprints use.
  SipHasher h(1, 3);
  h.write(bytes.data(), bytes.size());
  return h.finish();
}

std::optional<std::filesystem::path> cache_path_for_source(const std::filesystem::path& source) {
  const std::string name = path_to_utf8(source.filename());
  if (!is_valid_utf8(name) || name.size() <= 4) return std::nullopt;
  std::string stem;
  // The longer ending has to be tested first, since such a name also ends with ".yaml".
  // "demo.dict.yaml" gives "demo.qdat"; the plain branch would make it "demo.dict.qdat".
  if (name.size() > 9 && name.ends_with(".dict.yaml")) {
    stem = name.substr(0, name.size() - 10);
  } else if (name.ends_with(".yaml")) {
    stem = name.substr(0, name.size() - 5);
  } else {
    return std::nullopt;
  }
  return source.parent_path() / path_from_utf8(stem + ".qdat");
}

std::shared_ptr<std::mutex> cache_path_lock(const std::filesystem::path& cache) {
  // Both objects are allocated once and never freed, so they remain usable while other statics are
  // being destroyed at exit.
  static std::mutex* guard = new std::mutex;
  static auto* locks = new std::map<std::filesystem::path, std::shared_ptr<std::mutex>>;
  std::lock_guard lock(*guard);
  // Entries stay in the map, so later callers get the same mutex for a path. Paths compare as
  // written, so callers sharing a cache must spell its path alike.
  auto& slot = (*locks)[cache];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

SourceBytes read_source(const std::filesystem::path& path) { return {path, read_file(path)}; }

std::optional<std::string> compute_cache_fingerprint(std::span<const SourceBytes> sources,
                                                     std::string_view name_space) {
  SipHasher h(1, 3);
  write_le<uint32_t>(h, kFingerprintFormat);
  h.write(name_space);
  h.write_byte(0xFE);
  for (const SourceBytes& source : sources) {
    // One unreadable source leaves the whole set without a fingerprint; a hash over the rest would
    // pass for a complete one.
    if (!source.bytes) return std::nullopt;
    // A name that does not convert is hashed with U+FFFD in its place, as the text it shows.
    h.write(encode_utf8(decode_utf8(path_to_utf8(source.path.filename()))));
    write_le<uint64_t>(h, source.bytes->size());
    h.write(*source.bytes);
    h.write_byte(0xFF);
  }
  // Padded to 16 hex digits, so leading zeros survive and the text can be compared as it stands.
  return fmt::format("{:016x}", h.finish());
}

std::optional<std::string> compute_cache_fingerprint(std::span<const std::filesystem::path> sources,
                                                     std::string_view name_space) {
  std::vector<SourceBytes> read;
  read.reserve(sources.size());
  for (const std::filesystem::path& source : sources) {
    read.push_back(read_source(source));
    // Stops at the first unreadable source, which spares reading the remaining ones.
    if (!read.back().bytes) return std::nullopt;
  }
  return compute_cache_fingerprint(std::span<const SourceBytes>(read), name_space);
}

std::filesystem::path fingerprint_path(const std::filesystem::path& cache) {
  std::filesystem::path out = cache;
  // Appends to the full name instead of replacing the extension: "demo.qdat" gets "demo.qdat.fp".
  out += ".fp";
  return out;
}

bool cache_has_fingerprint(const std::filesystem::path& cache, const std::optional<std::string>& fingerprint) {
  // Without a fingerprint nothing can be confirmed, so the cache counts as stale.
  if (!fingerprint) return false;
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(cache, ec);
  // A sidecar may outlive its cache, so the cache itself must exist too.
  if (ec || !std::filesystem::exists(status)) return false;
  Result<std::string> stored = read_file(fingerprint_path(cache));
  if (!stored || !is_valid_utf8(*stored)) return false;
  // Trimmed, so a line break at the end of the sidecar does not matter.
  return trim(*stored) == *fingerprint;
}

bool cache_fingerprint_matches(const std::filesystem::path& cache, std::span<const std::filesystem::path> sources,
                               std::string_view name_space) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(cache, ec);
  // Checked ahead of the fingerprint because that reads every source in full, which is pointless
  // when there is no cache.
  if (ec || !std::filesystem::exists(status)) return false;
  return cache_has_fingerprint(cache, compute_cache_fingerprint(sources, name_space));
}

void write_cache_fingerprint(const std::filesystem::path& cache, std::span<const std::filesystem::path> sources,
                             std::string_view name_space) {
  const auto fingerprint = compute_cache_fingerprint(sources, name_space);
  if (!fingerprint) return;
  (void)replace_file(fingerprint_path(cache), *fingerprint);
}

Result<LoadedDictionary> load_cached_dictionary(const std::filesystem::path& source, const std::filesystem::path& cache,
                                                bool lowercase) {
  return load_cached_dictionary(read_source(source), cache, lowercase);
}

Result<LoadedDictionary> load_cached_dictionary(const SourceBytes& source, const std::filesystem::path& cache,
                                                bool lowercase) {
  // Only a source that is not there as a file leads to the compiled file beside it. One that
  // exists but cannot be read ends in an error below, so the failure is not hidden behind older
  // data.
  if (!source.bytes && !is_file(source.path)) {
    if (const auto compiled = cache_path_for_source(source.path); compiled && is_file(*compiled)) {
      Result<std::shared_ptr<const QdatFile>> file = QdatFile::open(*compiled);
      if (!file) {
        return fail("qdat-only 词库 {} 加载失败: {}。该词库无 yaml 源，无法重建，请更新词库文件。",
                    path_to_utf8(*compiled), file.error().message);
      }
      log::info(kCachedLogTarget, "以 qdat-only 模式加载词库: {} ({} keys)", path_to_utf8(*compiled),
                (*file)->key_count());
      return Mapped{std::move(*file)};
    }
  }
  if (!source.bytes) return fail(source.bytes.error());

  const std::shared_ptr<std::mutex> lock_object = cache_path_lock(cache);
  // Held until the function returns, so a second thread loading the same cache waits and then
  // finds the finished file instead of writing it again.
  std::lock_guard lock(*lock_object);
  // The namespace is part of the hash, so a cache built with lowercased codes does not match a
  // request for raw ones.
  const std::string_view name_space = lowercase ? kDictLowercaseNamespace : kDictRawNamespace;
  const std::string shown_cache = path_to_utf8(cache);
  // Hashes the very bytes that are parsed further down, so a source edited during the load cannot
  // put a newer fingerprint on older contents.
  const std::optional<std::string> fingerprint = compute_cache_fingerprint(std::span(&source, 1), name_space);

  if (cache_has_fingerprint(cache, fingerprint)) {
    Result<std::shared_ptr<const QdatFile>> file = QdatFile::open(cache);
    if (file) {
      log::info(kCachedLogTarget, "Using mmap cache: {} ({} keys)", shown_cache, (*file)->key_count());
      return Mapped{std::move(*file)};
    }
    // A matching fingerprint does not prove that the file opens; if it fails, the cache is rebuilt
    // from the source.
    log::warn(kCachedLogTarget, "Failed to open mmap cache: {}, falling back to yaml", file.error().message);
  }

  Result<ParsedCodeTable> table = parse_codetable(*source.bytes, path_to_utf8(source.path), lowercase);
  if (!table) return fail(table.error());
  log::info(kCachedLogTarget, "Loaded yaml: {} ({} entries)", path_to_utf8(source.path), table->entry_count);

  std::error_code ignored;
  // Errors are ignored here because a missing directory makes the write below fail, and that case
  // is handled.
  if (cache.has_parent_path()) std::filesystem::create_directories(cache.parent_path(), ignored);
  // The old sidecar must not vouch for the file about to replace it.
  // A link planted there goes as a link, never what it points at.
  (void)platform::delete_file(fingerprint_path(cache));

  if (Result<void> written = write_cache(cache, *table); !written) {
    log::warn(kCachedLogTarget,
              "写入 qdat 缓存失败 {}: {}。本次退化为内存模式——词库常驻堆而非 mmap，内存占用显著高于正常路径。"
              "常见原因是缓存目录不可写或磁盘空间不足。",
              shown_cache, written.error().message);
    // The load still succeeds, only without a mapped file. The sidecar is gone by now, so the next
    // load tries to write the cache again.
    return InMemory{std::make_shared<const MemDict>(std::move(*table))};
  }
  log::info(kCachedLogTarget, "Wrote .qdat cache: {} ({} keys)", shown_cache, table->codes.size());
  // Comes last, once the cache is complete. If the process stops before this, the cache has no
  // sidecar and is rebuilt, not taken for current.
  if (fingerprint) (void)replace_file(fingerprint_path(cache), *fingerprint);
  Result<std::shared_ptr<const QdatFile>> file = QdatFile::open(cache);
  if (!file) {
    log::warn(kCachedLogTarget, "Failed to open mmap cache after write: {}", file.error().message);
    // The table was only read while writing the cache, so it is still whole and can be moved into
    // the in-memory dictionary.
    return InMemory{std::make_shared<const MemDict>(std::move(*table))};
  }
  log::info(kCachedLogTarget, "Using mmap cache: {} ({} keys)", shown_cache, (*file)->key_count());
  return Mapped{std::move(*file)};
}

}  // namespace kavelune::lexicon
