/*
 * Turns a scheme's dictionary list into one loaded dictionary. load_dictionary picks the entries,
 * resolves their paths and hands a lone survivor to load_single, several to load_combined. The
 * combined route runs under a lock for its cache path: it reads the sources, compares their
 * fingerprint with the sidecar, and either maps the existing cache or merges again. In a merge,
 * records leave each loaded dictionary best first, gather by code in a MergeMap, and become a
 * ranked code table that is written and mapped. The old sidecar is removed before the build and
 * the new one written after the cache file, so an interrupted build leaves nothing that vouches
 * for it.
 */
#include "kavelune/engine/load_dictionary.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "kavelune/base/file.h"
#include "kavelune/base/heap.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/engine/log_targets.h"
#include "kavelune/engine/merged_pinyin.h"
#include "kavelune/lexicon/codetable.h"
#include "kavelune/lexicon/dict_cache.h"
#include "kavelune/lexicon/qdat_file.h"
#include "kavelune/lexicon/qdat_writer.h"

namespace kavelune::engine {
namespace fs = std::filesystem;
namespace {

// Bounds the memory one dictionary may take during a merge.
constexpr uint32_t kMaxRecordsPerDict = 5'000'000;
// Twice the record limit above, so the sort in merge_records chooses from more entries than it
// keeps. It is tested after each whole code, so the walk can overshoot by the entries of one code.
constexpr size_t kMaxMemDictWalk = 10'000'000;

std::string dict_type(const scheme::DictSpec& spec) { return spec.type.empty() ? "rime_codetable" : spec.type; }

// An entry copied out of either kind of dictionary, owning its strings, so the dictionary can be
// released before the merge. `order` breaks ties while sorting here; merge_into does not read it.
struct MergeRecord {
  std::string code;
  std::string text;
  int32_t weight = 0;
  uint32_t order = 0;
  uint64_t mask = 0;
};

// The result is wanted best first because merge_into turns arrival order into the rank among equal
// weights. A dictionary with a null pointer inside gives no records.
std::vector<MergeRecord> merge_records(const LoadedDictionary& dict) {
  std::vector<MergeRecord> out;
  if (const auto* mapped = std::get_if<lexicon::Mapped>(&dict)) {
    if (!mapped->file) return out;
    lexicon::Completions all = mapped->file->top_completions("", kMaxRecordsPerDict);
    out.reserve(all.entries.size());
    for (lexicon::DictEntry& e : all.entries) {
      out.push_back({std::move(e.code), std::move(e.text), e.weight, e.order, e.syllable_mask});
    }
    return out;
  }
  const auto& memory = std::get<lexicon::InMemory>(dict);
  if (!memory.dict) return out;
  for (const auto& [code, entries] : memory.dict->codes()) {
    for (const lexicon::CodeTableEntry& e : entries) out.push_back({code, e.text, e.weight, e.order, e.syllable_mask});
    if (out.size() >= kMaxMemDictWalk) break;
  }
  if (out.size() >= 2) {
    // Heaviest first, then the source's own order; records equal in both stay in the order the
    // codes were walked.
    std::stable_sort(out.begin(), out.end(), [](const MergeRecord& a, const MergeRecord& b) {
      return a.weight != b.weight ? a.weight > b.weight : a.order < b.order;
    });
  }
  // Must follow the sort: the cut then drops the lightest records and not whichever codes come
  // last.
  if (out.size() > kMaxRecordsPerDict) out.resize(kMaxRecordsPerDict);
  return out;
}

struct MergeItem {
  std::string text;
  int32_t weight = 0;
  uint64_t mask = 0;  // the first syllable split seen for the text
};
using MergeMap = std::unordered_map<std::string, std::vector<MergeItem>>;

// Uses up the records: new texts are moved out of them. Call it once per dictionary in scheme
// order, since an item's place in its vector is its first-seen place. With 式 300 and 工 100 already
// under "a", a second dictionary's 工 300 raises the existing item and 戈 300 is appended, giving 式,
// 工, 戈, all 300.
void merge_into(MergeMap& map, std::vector<MergeRecord>& records) {
  for (MergeRecord& r : records) {
    std::vector<MergeItem>& items = map[r.code];
    auto same = std::find_if(items.begin(), items.end(), [&](const MergeItem& i) { return i.text == r.text; });
    if (same != items.end()) {
      same->weight = std::max(same->weight, r.weight);
      // A mask of 0 means no split is known yet, so a later dictionary may supply one; a non-zero
      // mask is kept.
      if (same->mask == 0) same->mask = r.mask;
    } else {
      items.push_back({std::move(r.text), r.weight, r.mask});
    }
  }
}

// Each code's items best first (equal weights keep first-seen order), ranked by position. With
// `syllables` the syllable starts stay and the abbreviations they spell are collected into
// `abbreviations`, so that a pinyin scheme with further dictionaries keeps its abbreviated
// input; without, every mask is 0.
lexicon::ParsedCodeTable code_table_of(MergeMap& map, bool syllables, AbbrevIndex& abbreviations) {
  lexicon::ParsedCodeTable table;
  for (auto& [code, items] : map) {
    std::stable_sort(items.begin(), items.end(), [](const MergeItem& a, const MergeItem& b) { return a.weight > b.weight; });
    std::vector<lexicon::CodeTableEntry> entries;
    entries.reserve(items.size());
    for (size_t rank = 0; rank < items.size(); ++rank) {
      // The same mask goes to abbreviation_of and into the stored entry, so the abbreviations and
      // the syllable starts agree.
      const uint64_t mask = syllables ? items[rank].mask : 0;
      if (auto abbreviation = abbreviation_of(code, mask)) {
        add_abbreviation(abbreviations, std::move(*abbreviation), code, items[rank].weight);
      }
      // The rank replaces the order numbers of the sources, which were counted separately in each
      // dictionary and cannot be compared.
      entries.push_back({std::move(items[rank].text), mask, items[rank].weight, static_cast<uint32_t>(rank)});
    }
    // Counted before the move on the next line empties the vector.
    table.entry_count += entries.size();
    table.codes.emplace(code, std::move(entries));
  }
  // The texts have been moved out by now; this frees what is left of the map before the cache is
  // written.
  map.clear();
  return table;
}

Result<void> write_combined(const fs::path& cache, const lexicon::ParsedCodeTable& table, AbbrevIndex& abbreviations) {
  // The code map iterates in code byte order, the order the builder needs.
  std::vector<lexicon::KeyGroup> groups;
  groups.reserve(table.codes.size());
  for (const auto& [code, entries] : table.codes) groups.push_back({code, entries});
  // Abbreviations come back in byte order too, as the codes do. With none collected the second
  // list is empty.
  const auto records = abbreviation_records(abbreviations);
  std::vector<lexicon::KeyGroup> abbreviation_groups;
  abbreviation_groups.reserve(records.size());
  for (const auto& [abbreviation, entries] : records) abbreviation_groups.push_back({abbreviation, entries});
  return write_dictionary_file(cache, groups, abbreviation_groups);
}

// The override gets the path alone and does its own reading. The real loader gets the bytes
// already read, so what it builds matches the fingerprint taken from them.
std::optional<LoadedDictionary> load_pinyin(const fs::path& path, std::span<const lexicon::SourceBytes> sources,
                                            const MergedPinyinLoader& override_loader) {
  if (override_loader) return override_loader(path);
  return load_merged_pinyin_dictionary(path, sources);
}

std::optional<LoadedDictionary> load_single(const SelectedDict& dict, const MergedPinyinLoader& merged_pinyin) {
  const std::string shown = path_to_utf8(dict.path);
  log::info(kManagerTarget, "Loading dictionary: {} (type={})", shown, dict.type);
  if (dict.type == "rime_pinyin") {
    if (merged_pinyin) return merged_pinyin(dict.path);
    return load_merged_pinyin_dictionary(dict.path);
  }
  // Any type other than "rime_pinyin" comes this way; "english" differs just by the flag, which
  // has the codes lower-cased.
  Result<LoadedDictionary> loaded = load_source_dictionary(lexicon::read_source(dict.path), dict.type == "english");
  if (!loaded) {
    log::warn(kManagerTarget, "Failed to load dictionary: {}", loaded.error().message);
    return std::nullopt;
  }
  log::info(kManagerTarget, "Dictionary loaded: {} entries", loaded_size(*loaded));
  return std::move(*loaded);
}

// Holds the lock from the lookup to the final open, so a second caller waits and then finds the
// finished cache. Gives none when no dictionary contributed an entry, or when the cache cannot be
// written or reopened.
std::optional<LoadedDictionary> load_combined(std::span<const SelectedDict> selected,
                                              const MergedPinyinLoader& merged_pinyin) {
  const std::optional<fs::path> folder = cache_folder();
  const fs::path cache = combined_cache_path(selected);
  const std::string shown_cache = path_to_utf8(cache);
  // Declared before the guard, so it is destroyed after it and the mutex outlives its unlocking.
  const std::shared_ptr<std::mutex> lock_object = lexicon::cache_path_lock(cache);
  std::lock_guard lock(*lock_object);

  // Every source is read once, here: the fingerprint and the build then see the same bytes, so a
  // source edited meanwhile makes the next call rebuild instead of being vouched for.
  std::vector<lexicon::SourceBytes> sources;
  // Offsets into `sources`, as a pinyin dictionary also brings its imported tables. Dictionaries
  // with 1, 3 and 1 sources give {0, 1, 4, 5}: the second one owns 3 sources starting at 1.
  std::vector<size_t> first_source;  // of each selected dictionary, then the end
  for (const SelectedDict& d : selected) {
    first_source.push_back(sources.size());
    for (lexicon::SourceBytes& s : read_dictionary_sources(d.path, d.type)) sources.push_back(std::move(s));
  }
  first_source.push_back(sources.size());
  const std::optional<std::string> fingerprint =
      lexicon::compute_cache_fingerprint(std::span<const lexicon::SourceBytes>(sources), lexicon::kCombinedNamespace);

  if (folder && lexicon::cache_has_fingerprint(cache, fingerprint)) {
    // A cache that matches but does not open is not an error; control falls through to a rebuild.
    if (auto file = lexicon::QdatFile::open(cache)) {
      log::info(kManagerTarget, "Using combined cache: {} ({} keys)", shown_cache, (*file)->key_count());
      return lexicon::Mapped{std::move(*file)};
    }
  }
  // The old sidecar must not vouch for the file about to replace it.
  if (folder) remove_stale_cache(lexicon::fingerprint_path(cache));

  MergeMap map;
  uint64_t total = 0;
  for (size_t i = 0; i < selected.size(); ++i) {
    const SelectedDict& d = selected[i];
    std::optional<LoadedDictionary> loaded;
    const std::span<const lexicon::SourceBytes> own(sources.data() + first_source[i], first_source[i + 1] - first_source[i]);
    if (d.type == "rime_pinyin") {
      loaded = load_pinyin(d.path, own, merged_pinyin);
    } else if (Result<LoadedDictionary> one = load_source_dictionary(own.front(), false)) {
      loaded = std::move(*one);
    }
    if (!loaded) {
      log::warn(kManagerTarget, "  Failed to load {}", path_to_utf8(d.path));
      continue;
    }
    const uint64_t size = loaded_size(*loaded);
    log::info(kManagerTarget, "  Merging {} entries from {}", size, path_to_utf8(d.path));
    // Counts entries before duplicates are merged; it serves to tell whether anything was loaded
    // at all.
    total += size;
    std::vector<MergeRecord> records = merge_records(*loaded);
    // Released before merging, so the dictionary and its copied records are not both held while
    // the map grows.
    loaded.reset();
    merge_into(map, records);
  }
  if (total == 0) return std::nullopt;

  AbbrevIndex abbreviations;
  // Decided by the types in the scheme, not by which dictionaries loaded.
  const bool pinyin_scheme =
      std::any_of(selected.begin(), selected.end(), [](const SelectedDict& d) { return d.type == "rime_pinyin"; });
  lexicon::ParsedCodeTable table = code_table_of(map, pinyin_scheme, abbreviations);
  if (!folder) return lexicon::InMemory{std::make_shared<const lexicon::MemDict>(std::move(table))};

  if (Result<void> written = write_combined(cache, table, abbreviations); !written) {
    log::warn(kManagerTarget, "Failed to write combined cache: {}", written.error().message);
    return std::nullopt;
  }
  // Written last, after the cache it describes. If this fails, the cost is a rebuild on the next
  // call, so the result is ignored.
  if (fingerprint) (void)replace_file(lexicon::fingerprint_path(cache), *fingerprint);
  Result<std::shared_ptr<const lexicon::QdatFile>> file = lexicon::QdatFile::open(cache);
  if (!file) {
    log::warn(kManagerTarget, "Failed to open combined cache: {}", file.error().message);
    return std::nullopt;
  }
  log::info(kManagerTarget, "Wrote combined cache: {} ({} keys from {} dicts)", shown_cache, (*file)->key_count(),
            selected.size());
  return lexicon::Mapped{std::move(*file)};
}

}  // namespace

bool dict_switched_on(const scheme::DictSpec& spec) {
  if (spec.default_) return true;
  if (spec.enabled) return *spec.enabled;
  return spec.default_enabled.value_or(false);
}

std::vector<size_t> select_dicts(std::span<const scheme::DictSpec> dicts) {
  std::vector<size_t> out;
  for (size_t i = 0; i < dicts.size(); ++i) {
    if (!dicts[i].path.empty() && dict_switched_on(dicts[i])) out.push_back(i);
  }
  if (!out.empty()) return out;
  // Switches are ignored here, so a scheme with everything switched off still gets one dictionary.
  for (size_t i = 0; i < dicts.size(); ++i) {
    if (!dicts[i].path.empty()) return {i};
  }
  return out;
}

fs::path combined_cache_path(std::span<const SelectedDict> selected) {
  if (selected.empty()) return {};
  std::string key;
  // Paths and types are joined in list order, so a reordered list gets another cache; it needs
  // one, because the order decides the rank of equal weights. The NUL and the 0xFF byte, which
  // valid UTF-8 does not contain, mark where each part ends, so "ab" + "c" and "a" + "bc" give
  // different keys.
  for (const SelectedDict& d : selected) {
    key += path_to_utf8(d.path);
    key += '\0';
    key += d.type;
    key += '\xFF';
  }
  const uint64_t hash = lexicon::siphash13(
      std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
  // Hex digits only, so the name cannot lead out of the cache folder.
  return dict_cache_path(selected.front().path, fmt::format("{:016x}.combined.qdat", hash));
}

std::optional<LoadedDictionary> load_dictionary(std::span<const scheme::DictSpec> dicts,
                                                const fs::path& install_scheme_dir,
                                                const std::optional<fs::path>& user_data_dir,
                                                const MergedPinyinLoader& merged_pinyin) {
  std::vector<SelectedDict> selected;
  for (size_t i : select_dicts(dicts)) {
    // A path that reaches outside the scheme folders is refused (and warned) by the resolver.
    if (auto path = resolve_dict_path(dicts[i].path, install_scheme_dir, user_data_dir)) {
      selected.push_back({std::move(*path), dict_type(dicts[i])});
    }
  }
  if (selected.empty()) {
    log::warn(kManagerTarget, "No usable dictionary in schema");
    return std::nullopt;
  }
  // Counted after refused paths are dropped: two listed dictionaries with one refused go to
  // load_single, and no combined cache is involved.
  std::optional<LoadedDictionary> loaded =
      selected.size() == 1 ? load_single(selected.front(), merged_pinyin) : load_combined(selected, merged_pinyin);
  // A build frees far more heap than the engine keeps (the merge maps, the records, the image
  // before it is written), in small blocks the allocator would otherwise keep.
  release_freed_heap();
  return loaded;
}

}  // namespace kavelune::engine
