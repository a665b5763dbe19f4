/*
 * Reads binary conversion tables into memory and assembles them into a converter for a variant.
 * The variant gives an ordered chain of groups of table names, each name becomes a file path, and
 * each file is checked in full before its table is used. Tables that fail to load are skipped, so
 * a partial installation can still give a converter.
 */
#include "kavelune/lexicon/octrie.h"

#include <algorithm>
#include <cstring>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"

namespace kavelune::lexicon {
namespace {

// Copies with memcpy because fields may lie unaligned, such as the 4-byte one at entry offset 6.
// It checks no bounds: callers compare the size first.
template <typename T>
T read_le(std::string_view bytes, uint64_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

constexpr std::string_view kBaseTables[] = {"STPhrases", "STCharacters"};

}  // namespace

std::optional<S2tDict> parse_octrie(std::string_view bytes) {
  const uint64_t size = bytes.size();
  // The size test comes first, as the fixed header reads up to offset 14 rely on it.
  if (size < kOctrieHeaderSize || bytes.substr(0, 4) != "QIOC") return std::nullopt;
  if (read_le<uint32_t>(bytes, 4) != kOctrieVersion) return std::nullopt;
  const uint64_t count = read_le<uint32_t>(bytes, 8);
  const uint16_t max_key_len = read_le<uint16_t>(bytes, 12);
  // Computed in 64 bits, so no 32-bit count can wrap it. Two entries put the pool at 16 + 12 * 2 =
  // 40. The check below also keeps a false count from reserving more entries than the file has
  // room for.
  const uint64_t pool_start = kOctrieHeaderSize + kOctrieEntrySize * count;
  if (size < pool_start) return std::nullopt;
  const uint64_t pool_size = size - pool_start;

  S2tDict dict;
  dict.entries.reserve(static_cast<size_t>(count));
  uint16_t longest = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = kOctrieHeaderSize + kOctrieEntrySize * i;
    S2tEntry e;
    e.key_offset = read_le<uint32_t>(bytes, at);
    e.key_len = read_le<uint16_t>(bytes, at + 4);
    e.value_offset = read_le<uint32_t>(bytes, at + 6);
    e.value_len = read_le<uint16_t>(bytes, at + 10);
    // A range outside the pool is refused here, so that no lookup ever has to trust one.
    if (uint64_t{e.key_offset} + e.key_len > pool_size || uint64_t{e.value_offset} + e.value_len > pool_size) {
      return std::nullopt;
    }
    longest = std::max(longest, e.key_len);
    dict.entries.push_back(e);
  }
  // The pool is copied and the entries hold offsets into it, so the table outlives `bytes`;
  // load_octrie depends on this, as its buffer ends with the call.
  dict.pool.assign(bytes.substr(static_cast<size_t>(pool_start)));
  // A header that claims longer keys than the table holds would only make every match try
  // lengths that cannot hit.
  dict.max_key_len = std::min(max_key_len, longest);
  return dict;
}

std::optional<S2tDict> load_octrie(const std::filesystem::path& path) {
  const auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  return parse_octrie(*bytes);
}

std::vector<std::vector<std::string_view>> s2t_chain_tables(std::string_view variant) {
  std::string lower(variant);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  // The base group is put first for every variant, and build_s2t_converter recognises it by index
  // 0. "twp" gives three groups: base, TWPhrases, TWVariants.
  std::vector<std::vector<std::string_view>> chain{{std::begin(kBaseTables), std::end(kBaseTables)}};
  if (lower == "tw" || lower == "s2tw" || lower == "taiwan") {
    chain.push_back({"TWVariants"});
  } else if (lower == "hk" || lower == "s2hk" || lower == "hongkong") {
    chain.push_back({"HKVariants"});
  } else if (lower == "twp" || lower == "s2twp") {
    chain.push_back({"TWPhrases"});
    chain.push_back({"TWVariants"});
  }
  return chain;
}

std::optional<S2tConverter> build_s2t_converter(const std::optional<std::filesystem::path>& data_dir,
                                                std::string_view variant) {
  if (!data_dir) return std::nullopt;
  const std::string shown = variant.empty() ? std::string("s2t") : std::string(variant);
  const std::filesystem::path folder = *data_dir / "opencc";
  const auto table_path = [&](std::string_view name) { return folder / (std::string(name) + ".octrie"); };

  std::vector<S2tGroup> groups;
  bool base_loaded = false;
  const auto chain = s2t_chain_tables(shown);
  for (size_t g = 0; g < chain.size(); ++g) {
    S2tGroup group;
    for (const std::string_view name : chain[g]) {
      // One of the two base tables is enough to keep the base group.
      if (auto dict = load_octrie(table_path(name))) group.push_back(std::move(*dict));
    }
    if (group.empty()) continue;
    if (g == 0) base_loaded = true;
    groups.push_back(std::move(group));
  }
  if (groups.empty()) return std::nullopt;
  // Empty groups were left out, so positions in `groups` can differ from those in the chain. With
  // the base loaded, the variant groups begin at 1; for "twp" without it, TWPhrases sits at 0 and
  // so does the start.
  const size_t start = base_loaded ? 1 : 0;
  // STVariants is passed on as an optional, so its absence does not stop the build.
  S2tConverter converter(std::move(groups), load_octrie(table_path("STVariants")), start);
  log::info(kS2tLogTarget, "Loaded S2T converter (variant={})", shown);
  return converter;
}

}  // namespace kavelune::lexicon
