/*
 * Turns a pinyin dictionary's source texts into one compiled, mapped file, or maps the one already
 * built. A load takes the lock for the cache path, then compares the stored fingerprint with one
 * computed from the sources; on a match the cache is opened and no text is parsed. Otherwise each
 * source is cut at line ends, parsed on one or more threads and gathered into hash maps of codes
 * and abbreviations, which are then sorted, ranked and written. The cache path is tried first and
 * a temporary folder second, and the result is mapped from wherever it landed.
 */
#include "kavelune/engine/merged_pinyin.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/engine/log_targets.h"
#include "kavelune/lexicon/qdat_file.h"
#include "kavelune/lexicon/qdat_writer.h"
#include "kavelune/platform/temp_folder.h"


namespace kavelune::engine {
namespace fs = std::filesystem;
namespace {

// The error code form keeps a file system error from throwing: a missing or unreadable path counts
// as not regular.
bool is_regular(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Looks at the entry itself without following a link, so a link whose target is gone still counts
// as something in the way.
bool anything_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Takes off one line feed and then one carriage return, so LF and CRLF files give the same last
// column.
std::string_view without_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// `offset` is where the chunk starts in the body, so that the no-comment marker applies to the
// same lines whichever way the body was cut.
ParsedPinyinBody parse_chunk(std::string_view chunk, size_t offset, const lexicon::ColumnOrder& order,
                             std::optional<size_t> marker) {
  ParsedPinyinBody out;
  size_t pos = 0;
  while (pos < chunk.size()) {
    const size_t lf = chunk.find('\n', pos);
    // The line feed belongs to the line, so end lies past pos in both cases and the loop moves on
    // even over blank lines.
    const size_t end = lf == std::string_view::npos ? chunk.size() : lf + 1;
    const std::string_view line = without_line_end(chunk.substr(pos, end - pos));
    // The marker is an offset in the whole body, so pos is shifted by the chunk's start: pos 20 in
    // a chunk starting at 4000 compares as 4020. A line starting exactly at the marker is still
    // read with comments on, and without a marker all lines are.
    const bool comments = !marker || offset + pos <= *marker;
    if (auto parsed = lexicon::parse_codetable_line(line, comments, false, order, out.stats)) {
      if (parsed->abbreviation) out.abbreviations.push_back({std::move(*parsed->abbreviation), parsed->code, parsed->weight});
      // Moving the string out leaves the optional engaged with a spent value, so it is emptied
      // here; entries then compare equal whatever the move left behind.
      parsed->abbreviation.reset();
      out.entries.push_back(std::move(*parsed));
    }
    pos = end;
  }
  return out;
}

// Counts add up but max_weight takes the larger: parts with 50 and 70 give 70. A counter added to
// the struct must be added here too, or a parallel parse would keep the first chunk's figure
// alone.
void add_stats(lexicon::CodeTableParseStats& into, const lexicon::CodeTableParseStats& more) {
  into.too_few_columns += more.too_few_columns;
  into.empty_text_or_code += more.empty_text_or_code;
  into.bad_weight += more.bad_weight;
  into.positive_weights += more.positive_weights;
  into.weights_over_limit += more.weights_over_limit;
  into.max_weight = std::max(into.max_weight, more.max_weight);
}

// A word under one code; the code is the map key and is not repeated here. Bit i of the mask means
// that a syllable starts at byte i of the code, so "nihao" with starts at 0 and 2 has mask 1 + 4 =
// 5.
struct CodeItem {
  std::string text;
  int32_t weight = 0;
  uint64_t mask = 0;
};

struct Maps {
  std::unordered_map<std::string, std::vector<CodeItem>> codes;
  AbbrevIndex abbreviations;
  // Words from all sources, duplicates included and abbreviations left out; zero stops the build
  // before anything is written.
  uint64_t entries = 0;
};

// Moves the strings out of the body. Items are appended in source and line order, which
// code_groups relies on to break ties between equal weights.
void add_source(Maps& maps, ParsedPinyinBody& body) {
  for (lexicon::CodeTableLine& e : body.entries) {
    maps.codes[std::move(e.code)].push_back({std::move(e.text), e.weight, e.syllable_mask});
  }
  for (AbbrevRecord& r : body.abbreviations) {
    add_abbreviation(maps.abbreviations, std::move(r.abbreviation), std::move(r.code), r.weight);
  }
  maps.entries += body.entries.size();
}

// One source's entries, logged as the load goes; zero entries for a text without a body or a
// usable column order.
ParsedPinyinBody parse_source(const lexicon::SourceBytes& source, const MergedPinyinOptions& options) {
  const std::string shown = path_to_utf8(source.path);
  ParsedPinyinBody parsed;
  // Dereferenced unchecked: build_or_reuse has already skipped sources that failed to read or are
  // not UTF-8.
  const std::string_view text = *source.bytes;
  if (const std::optional<size_t> start = lexicon::find_body_start(text); !start) {
    log::warn(kManagerTarget, "词库 {} 缺少 YAML 正文分隔行 `...`，按零条目处理（文件可能被截断或损坏）。", shown);
  } else {
    const std::string_view body = text.substr(*start);
    // Searched once over the whole body, because a chunk parsed alone could not tell that the
    // marker lies in an earlier one.
    const std::optional<size_t> marker = lexicon::find_no_comment_marker(body);
    if (const auto order = lexicon::detect_column_order(text, body, shown, marker)) {
      parsed = parse_pinyin_body(body, *order, marker, parse_workers(body.size(), options));
      lexicon::log_codetable_summary(parsed.stats, shown);
    }
  }
  log::info(kManagerTarget, "  Loading {} entries ({} abbrev) from {}", parsed.entries.size(),
            parsed.abbreviations.size(), shown);
  return parsed;
}

// The writer's input: every list best first (equal weights in arrival order for words, by code
// bytes for abbreviations), ranked by position.
struct Groups {
  std::vector<std::pair<std::string, std::vector<lexicon::CodeTableEntry>>> lists;
  std::vector<lexicon::KeyGroup> view() const {
    std::vector<lexicon::KeyGroup> out;
    out.reserve(lists.size());
    for (const auto& [key, entries] : lists) out.push_back({key, entries});
    return out;
  }
};

// Hash maps hand out keys in no fixed order, while the writer takes records sorted by key.
// std::string compares by unsigned byte value, so the order does not depend on the locale.
void sort_by_key(Groups& groups) {
  std::sort(groups.lists.begin(), groups.lists.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

Groups code_groups(Maps& maps) {
  Groups out;
  out.lists.reserve(maps.codes.size());
  for (auto& [code, items] : maps.codes) {
    // The sort must be stable to keep arrival order among equals: 50 from the main file, then 70
    // and 50 from an import, come out as 70, main 50, import 50.
    std::stable_sort(items.begin(), items.end(), [](const CodeItem& a, const CodeItem& b) { return a.weight > b.weight; });
    std::vector<lexicon::CodeTableEntry> entries;
    entries.reserve(items.size());
    for (size_t rank = 0; rank < items.size(); ++rank) {
      entries.push_back({std::move(items[rank].text), items[rank].mask, items[rank].weight, static_cast<uint32_t>(rank)});
    }
    // A map key is const and has to be copied, while the list built here can be moved.
    out.lists.emplace_back(code, std::move(entries));
  }
  maps.codes.clear();
  sort_by_key(out);
  return out;
}

Result<void> write_merged(const fs::path& target, const Groups& codes, const Groups& abbreviations) {
  // Both views are temporaries that live until the call returns, so the spans over them hold for
  // the whole write.
  return write_dictionary_file(target, codes.view(), abbreviations.view());
}

// A dictionary shipped only as the compiled file beside its source name: that file, or none
// when it does not open (there is nothing to rebuild it from).
struct QdatOnly {
  // True with an empty dict means the file is there but did not open; load_merged then returns
  // none instead of going on to a build.
  bool present = false;
  std::optional<LoadedDictionary> dict;
};

QdatOnly open_qdat_only(const fs::path& source) {
  const auto compiled = lexicon::cache_path_for_source(source);
  // Not present lets the caller go on to the normal build, which reports the unreadable source.
  if (!compiled || !is_regular(*compiled)) return {};
  Result<std::shared_ptr<const lexicon::QdatFile>> file = lexicon::QdatFile::open(*compiled);
  if (!file) {
    log::error(kManagerTarget, "qdat-only 拼音词库 {} 加载失败: {}。该词库无 yaml 源，无法重建，请更新词库文件。",
               path_to_utf8(*compiled), file.error().message);
    return {true, std::nullopt};
  }
  log::info(kManagerTarget, "以 qdat-only 模式加载拼音词库: {} ({} keys)", path_to_utf8(*compiled), (*file)->key_count());
  return {true, lexicon::Mapped{std::move(*file)}};
}

// Called with the merged cache's lock held.
std::optional<LoadedDictionary> build_or_reuse(const fs::path& cache, std::span<const lexicon::SourceBytes> sources,
                                               const MergedPinyinOptions& options) {
  const std::string shown_cache = path_to_utf8(cache);
  // Without a cache folder the merged cache path lies beside the source, where nothing is
  // written: the build then goes to the temporary folder's copy only.
  const bool have_folder = cache_folder().has_value();
  const std::optional<std::string> fingerprint =
      have_folder ? lexicon::compute_cache_fingerprint(sources, lexicon::kMergedNamespace) : std::nullopt;
  if (have_folder) {
    if (lexicon::cache_has_fingerprint(cache, fingerprint)) {
      // The fingerprint speaks for the sources, not for the state of the compiled file, so opening
      // can still fail. The file is then removed and the build goes on in this same call.
      Result<std::shared_ptr<const lexicon::QdatFile>> file = lexicon::QdatFile::open(cache);
      if (file) {
        log::info(kManagerTarget, "Using merged mmap cache: {} ({} keys)", shown_cache, (*file)->key_count());
        return lexicon::Mapped{std::move(*file)};
      }
      log::warn(kManagerTarget, "Stale merged cache ({}), regenerating", file.error().message);
      remove_stale_cache(cache);
    } else if (anything_at(cache)) {
      log::info(kManagerTarget, "merged cache stale (sources changed), regenerating: {}", shown_cache);
      remove_stale_cache(cache);
    }
    // The old sidecar must not vouch for the file about to replace it.
    remove_stale_cache(lexicon::fingerprint_path(cache));
  }

  Maps maps;
  for (const lexicon::SourceBytes& source : sources) {
    // A source that cannot be used is skipped and the others still load. The test on bytes comes
    // first, since the UTF-8 check dereferences it.
    if (!source.bytes || !is_valid_utf8(*source.bytes)) {
      log::warn(kManagerTarget, "  Failed to load {}: {}", path_to_utf8(source.path),
                source.bytes ? std::string("not valid UTF-8") : source.bytes.error().message);
      continue;
    }
    ParsedPinyinBody parsed = parse_source(source, options);
    add_source(maps, parsed);
  }
  // Returning here leaves no empty compiled file behind, though a stale cache has already been
  // removed by now.
  if (maps.entries == 0) {
    log::warn(kManagerTarget, "No entries loaded from pinyin dictionary");
    return std::nullopt;
  }
  const uint64_t total = maps.entries;
  const Groups codes = code_groups(maps);
  const Groups abbreviations{abbreviation_records(maps.abbreviations)};
  log::info(kManagerTarget, "  merged pinyin: {} codes + {} abbrevs", codes.lists.size(), abbreviations.lists.size());
  log::info(kManagerTarget, "Writing merged .qdat cache ({} entries)...", total);

  struct Target {
    // Held as a Result so that a temporary folder that could not be had is reported when its turn
    // comes in the loop.
    Result<fs::path> path;
    bool fallback;
  };
  std::vector<Target> targets;
  // Order matters: the loop returns at the first target that can be written and opened, so the
  // cache path must come before the temporary copy.
  if (have_folder) targets.push_back({cache, false});
  targets.push_back({merged_fallback_path(cache), true});
  for (const Target& target : targets) {
    // An error in place of a path stands in for the write's own error, and the message then names
    // the cache path because there is no other to show.
    Result<void> written = target.path ? write_merged(*target.path, codes, abbreviations) : fail(target.path.error());
    const std::string shown = target.path ? path_to_utf8(*target.path) : shown_cache;
    if (!written) {
      if (target.fallback) {
        log::warn(kManagerTarget, "Failed to write merged cache {}: {}", shown, written.error().message);
      } else {
        log::error(kManagerTarget,
                   "写入 merged 缓存失败 {}: {}。常见原因是缓存目录不可写、磁盘空间不足或权限受限。接下来会退到临时目录副本。",
                   shown, written.error().message);
      }
      continue;
    }
    // Written after the dictionary, so a build cut short in between leaves no fingerprint vouching
    // for it. The result is dropped because this load works without the sidecar.
    if (!target.fallback && fingerprint) (void)replace_file(lexicon::fingerprint_path(cache), *fingerprint);
    // What the caller gets is a mapping of the file on disk, not the lists in memory; a file that
    // does not open sends the loop to the next target.
    Result<std::shared_ptr<const lexicon::QdatFile>> file = lexicon::QdatFile::open(*target.path);
    if (!file) {
      log::warn(kManagerTarget, "Failed to open merged cache {}: {}", shown, file.error().message);
      continue;
    }
    if (target.fallback) {
      log::error(kManagerTarget,
                 "拼音词库已降级为临时目录副本: {} ({} keys)。功能可用，但该副本无法与正式缓存共享映射（同一份词库被映射两次），"
                 "且指纹只写正式路径——下次启动会原样再走一遍。请检查缓存目录是否可写。",
                 shown, (*file)->key_count());
    } else {
      log::info(kManagerTarget, "Using merged mmap cache: {} ({} keys)", shown, (*file)->key_count());
    }
    return lexicon::Mapped{std::move(*file)};
  }
  log::error(kManagerTarget, "merged 缓存的正式路径与临时回退路径均写入失败，拼音词库不可用（该方案将无候选）");
  return std::nullopt;
}

// A null `given` means that the sources are still to be read, which happens under the lock. A
// second caller for the same path waits, then finds the first one's cache by its fingerprint.
std::optional<LoadedDictionary> load_merged(const fs::path& source, std::span<const lexicon::SourceBytes>* given,
                                            const MergedPinyinOptions& options) {
  if (!is_regular(source)) {
    if (QdatOnly compiled = open_qdat_only(source); compiled.present) return std::move(compiled.dict);
  }
  const fs::path cache = dict_cache_path(source, "merged.qdat");
  // Kept in a local declared before the guard, so the mutex is still alive when the guard,
  // destroyed first, unlocks it.
  const std::shared_ptr<std::mutex> lock_object = lexicon::cache_path_lock(cache);
  std::lock_guard lock(*lock_object);
  if (given) return build_or_reuse(cache, *given, options);
  const std::vector<lexicon::SourceBytes> sources = read_dictionary_sources(source, "rime_pinyin");
  return build_or_reuse(cache, sources, options);
}

}  // namespace

unsigned parse_workers(size_t body_size, const MergedPinyinOptions& options) {
  const unsigned processors = options.processors ? options.processors : std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the count is unknown; that is below 2 and so gives
  // one thread.
  if (options.force_serial || processors < 2 || body_size < kParallelParseBytes) return 1;
  return std::min(processors, kMaxParseWorkers);
}

std::vector<size_t> split_body(std::string_view body, unsigned workers) {
  std::vector<size_t> cuts{0};
  const size_t length = body.size();
  for (unsigned i = 1; i < workers; ++i) {
    // Aims at equal shares and moves each cut past the next line feed. For "a\nb\nc\nd" and 3
    // workers the aims are 2 and 4, the line feeds found are at 3 and 5, and the result is 0, 4,
    // 6, 7.
    const size_t at = length * i / workers;
    const size_t lf = body.find('\n', at);
    const size_t cut = lf == std::string_view::npos ? length : lf + 1;
    // A long line can carry several aims to the same cut; keeping strictly greater ones means that
    // no chunk is empty.
    if (cut > cuts.back()) cuts.push_back(cut);
  }
  // Closes the last chunk when the body does not end at a cut. An empty body leaves the lone 0.
  if (length > cuts.back()) cuts.push_back(length);
  return cuts;
}

ParsedPinyinBody parse_pinyin_body(std::string_view body, const lexicon::ColumnOrder& order,
                                   std::optional<size_t> no_comment_marker, unsigned workers) {
  if (workers <= 1) return parse_chunk(body, 0, order, no_comment_marker);
  const std::vector<size_t> cuts = split_body(body, workers);
  // A lone 0 means no chunks; without this return, parts would be empty and parts.front() below
  // undefined.
  if (cuts.size() < 2) return {};
  // Sized before any thread starts: each thread writes its own element, which needs no lock as
  // long as the vector does not grow.
  std::vector<ParsedPinyinBody> parts(cuts.size() - 1);
  {
    // The threads join when this block ends, so parts are not read before they are complete.
    std::vector<std::jthread> threads;
    threads.reserve(parts.size());
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      const std::string_view chunk = body.substr(cuts[i], cuts[i + 1] - cuts[i]);
      // The chunk, its index and its offset change with each turn and are copied; parts and order
      // outlive the join and may be referred to.
      auto work = [&parts, i, chunk, offset = cuts[i], &order, no_comment_marker] {
        parts[i] = parse_chunk(chunk, offset, order, no_comment_marker);
      };
      try {
        // The thread gets a copy of the lambda, which leaves the original fit to run in the
        // handler.
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        work();  // no thread to be had: this chunk on the calling thread, so the result stays whole
      }
    }
  }
  // Joined in chunk order, whichever thread finished first, so entries stay in line order.
  ParsedPinyinBody out = std::move(parts.front());
  for (size_t i = 1; i < parts.size(); ++i) {
    std::move(parts[i].entries.begin(), parts[i].entries.end(), std::back_inserter(out.entries));
    std::move(parts[i].abbreviations.begin(), parts[i].abbreviations.end(), std::back_inserter(out.abbreviations));
    add_stats(out.stats, parts[i].stats);
  }
  return out;
}

void add_abbreviation(AbbrevIndex& index, std::string abbreviation, std::string code, int32_t weight) {
  // A new code starts at the lowest int32_t, so the first weight wins the max below even when
  // negative. Weights 50, 70 and 30 in turn leave 70.
  auto [it, fresh] = index[std::move(abbreviation)].try_emplace(std::move(code), std::numeric_limits<int32_t>::min());
  it->second = std::max(it->second, weight);
}

// Traced for "nihao" with mask 5: two bits are set, bit 0 gives "n", bit 2 gives "h", and the
// result is "nh". With one syllable there is nothing to shorten.
std::optional<std::string> abbreviation_of(std::string_view code, uint64_t mask) {
  if (std::popcount(mask) < 2) return std::nullopt;
  std::string out;
  // The mask covers the first 64 bytes of a code, and a shift by 64 or more would be undefined.
  for (size_t i = 0; i < code.size() && i < 64; ++i) {
    if (!(mask >> i & 1)) continue;
    // UTF-8 continuation bytes have the form 10xxxxxx, so a multi-byte first letter such as "ü" is
    // taken whole.
    size_t end = i + 1;
    while (end < code.size() && (static_cast<unsigned char>(code[end]) & 0xC0) == 0x80) ++end;
    out.append(code.substr(i, end - i));
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<lexicon::CodeTableEntry>>> abbreviation_records(AbbrevIndex& index) {
  std::vector<std::pair<std::string, std::vector<lexicon::CodeTableEntry>>> out;
  out.reserve(index.size());
  for (auto& [abbreviation, codes] : index) {
    std::vector<std::pair<std::string, int32_t>> sorted(codes.begin(), codes.end());
    // Without the tie on code bytes, equal weights would follow the hash map's order and two
    // builds could differ.
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
    std::vector<lexicon::CodeTableEntry> entries;
    entries.reserve(sorted.size());
    for (size_t rank = 0; rank < sorted.size(); ++rank) {
      // The code sits in the text field here, so looking up an abbreviation yields codes rather
      // than words; the mask is 0.
      entries.push_back({std::move(sorted[rank].first), 0, sorted[rank].second, static_cast<uint32_t>(rank)});
    }
    out.emplace_back(abbreviation, std::move(entries));
  }
  index.clear();
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

Result<void> write_dictionary_file(const fs::path& path, std::span<const lexicon::KeyGroup> codes,
                                   std::span<const lexicon::KeyGroup> abbreviations) {
  // One pool serves both images and then the writer, so it has to outlive all three steps.
  lexicon::StringPool pool;
  Result<lexicon::QdatImage> main = lexicon::build_qdat_image(codes, pool);
  if (!main) return fail(main.error());
  const std::vector<int32_t> main_max = lexicon::compute_node_max_weights(*main);
  std::optional<lexicon::QdatImage> abbrev;
  std::vector<int32_t> abbrev_max;
  if (!abbreviations.empty()) {
    Result<lexicon::QdatImage> built = lexicon::build_qdat_image(abbreviations, pool);
    if (!built) return fail(built.error());
    abbrev = std::move(*built);
    abbrev_max = lexicon::compute_node_max_weights(*abbrev);
  }
  std::optional<lexicon::QdatTrieInput> abbrev_input;
  if (abbrev) abbrev_input.emplace(lexicon::QdatTrieInput{*abbrev, abbrev_max});
  return lexicon::write_qdat_file(path, {*main, main_max}, abbrev_input, pool);
}

Result<fs::path> merged_fallback_path(const fs::path& merged_cache) {
  Result<fs::path> folder = platform::private_temp_folder();
  if (!folder) return folder;
  // An empty path has no file name, and joining it would give the folder itself, so a fixed name
  // steps in.
  return *folder / (merged_cache.has_filename() ? merged_cache.filename() : fs::path("rime.merged.qdat"));
}

std::optional<LoadedDictionary> load_merged_pinyin_dictionary(const fs::path& source, const MergedPinyinOptions& options) {
  // The null pointer leaves the reading of sources to load_merged, once it holds the lock.
  return load_merged(source, nullptr, options);
}

std::optional<LoadedDictionary> load_merged_pinyin_dictionary(const fs::path& source,
                                                              std::span<const lexicon::SourceBytes> sources,
                                                              const MergedPinyinOptions& options) {
  return load_merged(source, &sources, options);
}

}  // namespace kavelune::engine
