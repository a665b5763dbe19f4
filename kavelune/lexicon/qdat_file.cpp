#include "kavelune/lexicon/qdat_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <queue>
#include <system_error>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/file_stamp.h"

namespace kavelune::lexicon {
namespace {

using Stamp = FileStamp;

Stamp stamp_of(const std::filesystem::path& path) { return file_stamp(path); }

struct Registry {
  std::mutex mutex;
  std::map<std::filesystem::path, std::pair<Stamp, std::weak_ptr<const QdatFile>>> files;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: opens may run during static teardown
  return *r;
}

}  // namespace

Result<TrieView> QdatFile::read_trie(const MappedFile& file, uint64_t units, uint32_t unit_count, uint32_t key_count,
                                     uint64_t key_records, uint64_t entries, uint64_t alphabet) {
  TrieView trie;
  trie.unit_count = unit_count;
  trie.key_count = key_count;
  trie.base_offset = units;
  trie.check_offset = units + 4ull * unit_count;
  trie.max_weight_offset = units + 8ull * unit_count;
  trie.key_records_offset = key_records;
  trie.entries_offset = entries;
  const auto size = file.read<uint32_t>(alphabet);
  if (!size) return fail("qdat offsets out of range");
  // Codes 1..A name distinct bytes 1..255; a larger A can only come from a damaged file and
  // would make the reverse table as large as the file claims.
  if (*size > 255) return fail("qdat alphabet out of range: {}", *size);
  trie.alphabet_size = *size;
  trie.byte_of_code.assign(static_cast<size_t>(*size) + 1, 0);
  for (uint32_t b = 0; b < 256; ++b) {
    const auto code = file.read<int32_t>(alphabet + 4 + 4ull * b);
    if (!code) return fail("qdat offsets out of range");
    trie.code_of_byte[b] = *code;
    if (*code >= 1 && static_cast<uint32_t>(*code) <= *size) trie.byte_of_code[static_cast<size_t>(*code)] = static_cast<uint8_t>(b);
  }
  return trie;
}

Result<std::shared_ptr<const QdatFile>> QdatFile::open(const std::filesystem::path& path) {
  const Stamp stamp = stamp_of(path);
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  if (const auto it = reg.files.find(path); it != reg.files.end() && it->second.first == stamp) {
    if (auto alive = it->second.second.lock()) return alive;
  }

  Result<MappedFile> mapped = MappedFile::open(path);
  if (!mapped) return fail(mapped.error());
  const MappedFile& file = *mapped;
  const uint64_t length = file.size();
  if (length < kQdatHeaderSize) return fail("qdat too short");
  const auto u32 = [&](uint64_t offset) { return file.read<uint32_t>(offset).value_or(0); };
  const auto magic = file.bytes().first(4);
  if (std::memcmp(magic.data(), "QDAT", 4) != 0) {
    return fail("invalid qdat magic: [{}, {}, {}, {}]", static_cast<unsigned>(magic[0]), static_cast<unsigned>(magic[1]),
                static_cast<unsigned>(magic[2]), static_cast<unsigned>(magic[3]));
  }
  const uint32_t version = u32(4);
  if (version != kQdatVersion) {
    return fail("qdat version mismatch: file={}, expected={} (需重建缓存)", version, kQdatVersion);
  }
  const uint32_t unit_count = u32(8);
  const uint32_t key_count = u32(12);
  const uint64_t units = u32(16);
  const uint64_t key_records = u32(20);
  const uint64_t entries = u32(24);
  const uint64_t pool = u32(28);
  const uint64_t abbrev = u32(32);
  const uint64_t lists = u32(36);
  const uint64_t alphabet = u32(44);
  if (units + 12ull * unit_count > length || alphabet + kQdatAlphabetSize > length || key_records > length ||
      pool > length) {
    return fail("qdat offsets out of range");
  }
  Result<TrieView> main = read_trie(file, units, unit_count, key_count, key_records, entries, alphabet);
  if (!main) return fail(main.error());

  std::optional<TrieView> abbreviation;
  if (abbrev != 0 && abbrev + kQdatAbbrevHeaderSize <= length) {
    const uint32_t a_units_count = u32(abbrev);
    const uint32_t a_keys = u32(abbrev + 4);
    const uint64_t a_units = u32(abbrev + 8);
    const uint64_t a_key_records = u32(abbrev + 12);
    const uint64_t a_entries = u32(abbrev + 16);
    const uint64_t a_alphabet = u32(abbrev + 20);
    if (a_alphabet + kQdatAlphabetSize <= length && a_units + 12ull * a_units_count <= length) {
      if (auto trie = read_trie(file, a_units, a_units_count, a_keys, a_key_records, a_entries, a_alphabet)) {
        abbreviation = std::move(*trie);
      }
    }
  }

  // The prefix lists are read by binary search over their nodes and sliced by their counts, so
  // the directory is checked whole here: inside the file, nodes rising, every list in its records.
  uint32_t list_count = 0, list_record_count = 0;
  if (lists != 0) {
    const auto out_of_range = [] { return fail("qdat prefix lists out of range"); };
    if (lists + kQdatListsHeaderSize > length) return out_of_range();
    list_count = u32(lists);
    list_record_count = u32(lists + 4);
    const uint64_t records = lists + kQdatListsHeaderSize + uint64_t{kQdatListSize} * list_count;
    if (records + uint64_t{kQdatListRecordSize} * list_record_count > length) return out_of_range();
    int64_t previous = -1;
    for (uint32_t i = 0; i < list_count; ++i) {
      const uint64_t at = lists + kQdatListsHeaderSize + uint64_t{kQdatListSize} * i;
      const uint32_t node = u32(at);
      if (int64_t{node} <= previous || node >= unit_count || uint64_t{u32(at + 4)} + u32(at + 8) > list_record_count) {
        return out_of_range();
      }
      previous = node;
    }
  }

  log::info(kDatformatLogTarget, "Opened qdat: {} ({} keys, dat_size={}, abbrev={})", path_to_utf8(path), key_count,
            unit_count, abbreviation.has_value());
  std::shared_ptr<QdatFile> opened(new QdatFile(std::move(*mapped), path));
  opened->main_ = std::move(*main);
  opened->abbreviation_ = std::move(abbreviation);
  opened->pool_offset_ = pool;
  if (list_count != 0) {
    opened->lists_offset_ = lists + kQdatListsHeaderSize;
    opened->list_records_offset_ = opened->lists_offset_ + uint64_t{kQdatListSize} * list_count;
    opened->list_count_ = list_count;
    opened->list_record_count_ = list_record_count;
  }
  // Where the writer puts the pool: up to the abbreviation section, or the alphabet without one.
  // A pool that is valid UTF-8 as a whole needs only its texts' edges checked on every read.
  const uint64_t pool_end = abbrev != 0 ? abbrev : alphabet;
  if (pool_end >= pool && pool_end <= length) {
    const auto region = opened->file_.bytes().subspan(static_cast<size_t>(pool), static_cast<size_t>(pool_end - pool));
    if (is_valid_utf8(std::string_view(reinterpret_cast<const char*>(region.data()), region.size()))) {
      opened->valid_pool_end_ = pool_end;
    }
  }
  reg.files[path] = {stamp, opened};
  std::erase_if(reg.files, [](const auto& item) { return item.second.second.expired(); });
  return std::shared_ptr<const QdatFile>(std::move(opened));
}

void QdatFile::forget(const std::filesystem::path& path) {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  reg.files.erase(path);
}

inline int32_t QdatFile::base(const TrieView& trie, uint32_t i) const {
  return file_.read<int32_t>(trie.base_offset + 4ull * i).value_or(0);
}

inline int32_t QdatFile::check(const TrieView& trie, uint32_t i) const {
  return file_.read<int32_t>(trie.check_offset + 4ull * i).value_or(-1);
}

inline int32_t QdatFile::max_weight(const TrieView& trie, uint32_t i) const {
  return file_.read<int32_t>(trie.max_weight_offset + 4ull * i).value_or(kNoWeight);
}

template <class F>
void QdatFile::for_each_child(const TrieView& trie, uint32_t node, int32_t node_base, F&& f) const {
  if (node_base < 0) return;
  // The children's slots are base + 1 .. base + alphabet_size, cut to the arrays. Slot 0 is the
  // root: a damaged file that makes it a child would loop forever, so it is never taken.
  const int64_t first = std::max<int64_t>(int64_t{node_base} + 1, 1);
  const int64_t last = std::min<int64_t>(int64_t{node_base} + trie.alphabet_size, int64_t{trie.unit_count} - 1);
  if (last < first) return;
  // Most slots belong to other nodes: their owners are read from one run of the check array,
  // which open() found inside the file.
  const auto owners = file_.slice(trie.check_offset + 4ull * static_cast<uint64_t>(first),
                                  4ull * static_cast<uint64_t>(last - first + 1));
  if (!owners) return;
  for (int64_t t = first; t <= last; ++t) {
    int32_t owner;
    std::memcpy(&owner, owners->data() + 4 * (t - first), sizeof owner);
    if (owner == static_cast<int64_t>(node)) f(static_cast<uint32_t>(t), t - node_base);
  }
}

inline std::optional<uint32_t> QdatFile::slot(const TrieView& trie, uint32_t node, int32_t node_base,
                                              int64_t code) const {
  const int64_t t = int64_t{node_base} + code;
  if (t < 0 || t >= int64_t{trie.unit_count}) return std::nullopt;
  if (check(trie, static_cast<uint32_t>(t)) != static_cast<int64_t>(node)) return std::nullopt;
  return static_cast<uint32_t>(t);
}

std::optional<uint32_t> QdatFile::child(const TrieView& trie, uint32_t node, int64_t code) const {
  return slot(trie, node, base(trie, node), code);
}

std::optional<uint32_t> QdatFile::walk(const TrieView& trie, std::string_view code) const {
  return walk_from(trie, 0, code);
}

std::optional<uint32_t> QdatFile::walk_from(const TrieView& trie, uint32_t node, std::string_view code) const {
  for (const char ch : code) {
    const int32_t c = trie.code_of_byte[static_cast<uint8_t>(ch)];
    if (c < 0) return std::nullopt;
    const auto next = child(trie, node, c);
    if (!next) return std::nullopt;
    node = *next;
  }
  return node;
}

std::optional<uint32_t> QdatFile::terminal_value(const TrieView& trie, uint32_t node) const {
  return terminal_value_at(trie, node, base(trie, node));
}

std::optional<uint32_t> QdatFile::terminal_value_at(const TrieView& trie, uint32_t node, int32_t node_base) const {
  const auto t = slot(trie, node, node_base, 0);
  if (!t) return std::nullopt;
  const int32_t value = base(trie, *t);
  if (value >= 0) return std::nullopt;
  return static_cast<uint32_t>(~value);
}

bool QdatFile::has_child(const TrieView& trie, uint32_t node) const {
  const int32_t node_base = base(trie, node);
  for (uint32_t c = 1; c <= trie.alphabet_size; ++c) {
    if (slot(trie, node, node_base, c)) return true;
  }
  return false;
}

std::optional<std::pair<uint32_t, uint16_t>> QdatFile::key_record(const TrieView& trie, uint32_t key) const {
  if (key >= trie.key_count) return std::nullopt;
  const uint64_t at = trie.key_records_offset + uint64_t{kQdatKeyRecordSize} * key;
  const auto offset = file_.read<uint32_t>(at);
  const auto count = file_.read<uint16_t>(at + 4);
  if (!offset || !count) return std::nullopt;
  return std::pair{*offset, *count};
}

std::optional<QdatFile::EntryRecord> QdatFile::entry_record(const TrieView& trie, uint32_t offset,
                                                            uint32_t index) const {
  const uint64_t at = trie.entries_offset + offset + uint64_t{kQdatEntryRecordSize} * index;
  const auto bytes = file_.slice(at, kQdatEntryRecordSize);
  if (!bytes) return std::nullopt;
  EntryRecord r;
  std::memcpy(&r.text_offset, bytes->data(), 4);
  std::memcpy(&r.text_length, bytes->data() + 4, 2);
  std::memcpy(&r.weight, bytes->data() + 6, 4);
  std::memcpy(&r.order, bytes->data() + 10, 4);
  std::memcpy(&r.syllable_mask, bytes->data() + 14, 8);
  return r;
}

std::string_view QdatFile::text_of(const EntryRecord& record) const {
  const uint64_t begin = pool_offset_ + record.text_offset;
  const auto bytes = file_.slice(begin, record.text_length);
  if (!bytes) return {};
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const uint64_t end = begin + record.text_length;
  if (end <= valid_pool_end_) {
    // Inside a valid pool a text is valid exactly when both its edges fall between characters.
    const auto continues = [&](uint64_t at) {
      return at < valid_pool_end_ && (static_cast<unsigned char>(file_.bytes()[at]) & 0xC0) == 0x80;
    };
    return continues(begin) || continues(end) ? std::string_view() : text;
  }
  return is_valid_utf8(text) ? text : std::string_view();
}

void QdatFile::visit_key_entries(const TrieView& trie, uint32_t key, const EntryVisitor& visit) const {
  const auto record = key_record(trie, key);
  if (!record) return;
  for (uint32_t i = 0; i < record->second; ++i) {
    const auto entry = entry_record(trie, record->first, i);
    if (!entry) return;
    visit(text_of(*entry), entry->weight, entry->order, entry->syllable_mask);
  }
}

std::vector<DictEntry> QdatFile::lookup_exact(const TrieView& trie, std::string_view code) const {
  std::vector<DictEntry> out;
  const auto node = walk(trie, code);
  if (!node) return out;
  const auto key = terminal_value(trie, *node);
  if (!key) return out;
  visit_key_entries(trie, *key, [&](std::string_view text, int32_t weight, uint32_t order, uint64_t mask) {
    out.push_back(DictEntry{std::string(code), std::string(text), mask, weight, order});
  });
  return out;
}

Completions QdatFile::top_completions(std::string_view prefix, uint32_t limit,
                                      std::optional<uint32_t> max_syllables) const {
  CompletionViews views = top_completion_views(prefix, limit, max_syllables);
  Completions result;
  result.nodes_expanded = views.nodes_expanded;
  result.entries_examined = views.entries_examined;
  result.entries.reserve(views.found.entries.size());
  for (const EntryViews::Entry& e : views.found.entries) result.entries.push_back(views.found.copy(e));
  return result;
}

EntryViews QdatFile::exact_views(std::string_view code) const {
  EntryViews out;
  const auto node = walk(main_, code);
  if (!node) return out;
  const auto key = terminal_value(main_, *node);
  if (!key) return out;
  const auto record = key_record(main_, *key);
  if (!record) return out;
  const uint32_t code_at = out.add_code(code);
  out.entries.reserve(record->second);
  for (uint32_t i = 0; i < record->second; ++i) {
    const auto entry = entry_record(main_, record->first, i);
    if (!entry) break;
    out.entries.push_back({text_of(*entry), entry->syllable_mask, entry->weight, entry->order, *key, code_at,
                           static_cast<uint32_t>(code.size())});
  }
  return out;
}

CompletionViews QdatFile::top_completion_views(std::string_view prefix, uint32_t limit,
                                               std::optional<uint32_t> max_syllables) const {
  CompletionViews result;
  const TrieView& trie = main_;
  if (limit == 0 || trie.unit_count == 0) return result;
  const auto start = walk(trie, prefix);
  if (!start) return result;
  if (max_weight(trie, *start) == kNoWeight) return result;
  if (!max_syllables) {
    if (const auto list = prefix_list(*start); list && (limit <= list->count || list->complete)) {
      result.found = listed_views(*list, *start, prefix, limit);
      result.entries_examined = result.found.entries.size();
      return result;
    }
  }

  // The path below the start node, kept as parent links so a code is spelled out only for
  // the entries that are returned.
  struct Link {
    int64_t parent;
    uint8_t byte;
  };
  std::vector<Link> links;
  links.reserve(256);
  // A node to expand, the largest bound first and the smaller node of one bound: both packed
  // into `first`, the smaller first, so that the frontier compares one word.
  struct Frontier {
    uint64_t first;       // the bound, larger ones smaller here, then the node
    uint32_t link_after;  // the node's link + 1: a link per node, and nodes are counted in 32 bits
    uint32_t length;      // of the node's code
  };
  const auto falling = [](int32_t weight) { return ~(static_cast<uint32_t>(weight) ^ 0x80000000u); };
  const auto rising = [](uint32_t packed) { return static_cast<int32_t>(~packed ^ 0x80000000u); };
  const auto frontier_less = [](const Frontier& a, const Frontier& b) { return a.first > b.first; };
  std::vector<Frontier> frontier_store;
  frontier_store.reserve(256);
  std::priority_queue<Frontier, std::vector<Frontier>, decltype(frontier_less)> frontier(frontier_less,
                                                                                          std::move(frontier_store));
  const auto frontier_item = [&](int32_t bound, uint32_t node, int64_t link, uint64_t length) {
    return Frontier{(uint64_t{falling(bound)} << 32) | node, static_cast<uint32_t>(link + 1),
                    static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX))};
  };
  const Frontier first_item = frontier_item(max_weight(trie, *start), *start, -1, prefix.size());
  // Under a syllable limit, the subtrees of codes too long to pass it hold nothing to find;
  // without this bound the search would expand every longer word below a short prefix.
  uint64_t max_length = UINT64_MAX;
  if (max_syllables) {
    if (const auto longest = longest_syllable()) max_length = uint64_t{*max_syllables} * std::max<uint32_t>(*longest, 1);
  }

  // An entry found, ranked by weight (larger first), order, key and position, in that order:
  // packed into two words, so that the heap compares and moves little. The rest of what is
  // returned waits in `held`, in the slot the rank names.
  struct Rank {
    uint64_t high;  // the weight, larger ones smaller here, then the order
    uint64_t low;   // the key, then the position
    uint32_t slot;
  };
  struct Held {
    int64_t link;
    uint32_t text_offset;
    uint16_t text_length;
    uint64_t syllable_mask;
  };
  // a before b when a ranks better; as a heap comparator this keeps the worst on top.
  const auto better = [](const Rank& a, const Rank& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; };
  const auto rank_of = [&](int32_t weight, uint32_t order, uint32_t key, uint32_t position) {
    return std::pair{(uint64_t{falling(weight)} << 32) | order, (uint64_t{key} << 32) | position};
  };
  const auto weight_of = [&](const Rank& r) { return rising(static_cast<uint32_t>(r.high >> 32)); };
  std::vector<Rank> heap;
  std::vector<Held> held;
  heap.reserve(limit <= 1024 ? limit : 1024);
  held.reserve(limit <= 1024 ? limit : 1024);

  // Until the heap holds `limit` entries nothing can be left out, so the order of the nodes does
  // not matter yet: they are taken from a stack, which costs far less than the frontier's order.
  // A search that finds fewer than its limit (a kept answer of two letters) ends there; the
  // nodes still waiting when the heap fills go on best first.
  std::vector<Frontier> waiting;
  waiting.reserve(256);
  const auto expand = [&](const Frontier& top) {
    const auto item_node = static_cast<uint32_t>(top.first);
    const int64_t item_link = int64_t{top.link_after} - 1;
    ++result.nodes_expanded;
    // One read of the node's base serves its terminal slot and all its children.
    const int32_t node_base = base(trie, item_node);
    if (const auto key = terminal_value_at(trie, item_node, node_base)) {
      const auto record = key_record(trie, *key);
      for (uint32_t p = 0; record && p < record->second; ++p) {
        const auto entry = entry_record(trie, record->first, p);
        if (!entry) break;
        ++result.entries_examined;
        if (max_syllables && entry->syllable_mask != 0 &&
            static_cast<uint32_t>(std::popcount(entry->syllable_mask)) > *max_syllables) {
          continue;
        }
        const auto [high, low] = rank_of(entry->weight, entry->order, *key, p);
        const Held found{item_link, entry->text_offset, entry->text_length, entry->syllable_mask};
        if (heap.size() < limit) {
          // Nothing is compared before the heap is full, so it is only put in heap order then.
          heap.push_back({high, low, static_cast<uint32_t>(held.size())});
          held.push_back(found);
          if (heap.size() == limit) std::make_heap(heap.begin(), heap.end(), better);
        } else if (const Rank rank{high, low, heap.front().slot}; better(rank, heap.front())) {
          std::pop_heap(heap.begin(), heap.end(), better);
          heap.back() = rank;
          held[rank.slot] = found;
          std::push_heap(heap.begin(), heap.end(), better);
        }
      }
    }
    if (top.length >= max_length) return;
    for_each_child(trie, item_node, node_base, [&](uint32_t at, int64_t code) {
      const int32_t bound = max_weight(trie, at);
      if (bound == kNoWeight) return;
      // With the heap full, a subtree bounded below its worst entry is never expanded: the
      // search stops before reaching it, so it need not enter the frontier.
      const bool full = heap.size() >= limit;
      if (full && weight_of(heap.front()) > bound) return;
      links.push_back({item_link, trie.byte_of_code[static_cast<size_t>(code)]});
      const Frontier child = frontier_item(bound, at, static_cast<int64_t>(links.size()) - 1, uint64_t{top.length} + 1);
      if (full) {
        frontier.push(child);
      } else {
        waiting.push_back(child);
      }
    });
  };
  waiting.push_back(first_item);
  while (!waiting.empty() && heap.size() < limit) {
    const Frontier top = waiting.back();
    waiting.pop_back();
    expand(top);
  }
  for (const Frontier& item : waiting) frontier.push(item);
  while (!frontier.empty()) {
    const Frontier top = frontier.top();
    frontier.pop();
    if (heap.size() >= limit && weight_of(heap.front()) > rising(static_cast<uint32_t>(top.first >> 32))) break;
    expand(top);
  }

  std::sort(heap.begin(), heap.end(), better);
  EntryViews& found = result.found;
  found.entries.resize(heap.size());
  // Each code once, however many entries share it: where it was spelled, by link (the start
  // node's, -1, first).
  struct Spelled {
    uint32_t at = UINT32_MAX;
    uint32_t length = 0;
  };
  std::vector<Spelled> spelled(links.size() + 1);
  for (size_t i = 0; i < heap.size(); ++i) {
    const Rank& rank = heap[i];
    const Held& h = held[rank.slot];
    EntryViews::Entry& entry = found.entries[i];
    const auto at = static_cast<size_t>(h.link + 1);
    if (spelled[at].at == UINT32_MAX) {
      // The links run from the node up, so the code is written from its end.
      size_t length = prefix.size();
      for (int64_t l = h.link; l >= 0; l = links[static_cast<size_t>(l)].parent) ++length;
      spelled[at] = {found.add_code(prefix), static_cast<uint32_t>(length)};
      found.codes.resize(spelled[at].at + length);
      for (int64_t l = h.link; l >= 0; l = links[static_cast<size_t>(l)].parent) {
        found.codes[spelled[at].at + --length] = static_cast<char>(links[static_cast<size_t>(l)].byte);
      }
    }
    entry.text = text_of(EntryRecord{h.text_offset, h.text_length, 0, 0, h.syllable_mask});
    entry.syllable_mask = h.syllable_mask;
    entry.weight = weight_of(rank);
    entry.order = static_cast<uint32_t>(rank.high);
    entry.code_id = static_cast<uint32_t>(rank.low >> 32);
    entry.code_at = spelled[at].at;
    entry.code_length = spelled[at].length;
  }
  return result;
}

std::optional<QdatFile::PrefixList> QdatFile::prefix_list(uint32_t node) const {
  uint32_t low = 0, high = list_count_;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    const uint64_t at = lists_offset_ + uint64_t{kQdatListSize} * mid;
    const uint32_t listed = file_.read<uint32_t>(at).value_or(0);
    if (listed < node) {
      low = mid + 1;
    } else if (listed > node) {
      high = mid;
    } else {
      return PrefixList{file_.read<uint32_t>(at + 4).value_or(0), file_.read<uint32_t>(at + 8).value_or(0),
                        (file_.read<uint32_t>(at + 12).value_or(0) & 1) != 0};
    }
  }
  return std::nullopt;
}

EntryViews QdatFile::listed_views(const PrefixList& list, uint32_t start, std::string_view prefix,
                                  uint32_t limit) const {
  const TrieView& trie = main_;
  EntryViews out;
  const uint32_t take = std::min(limit, list.count);
  const auto records = file_.slice(list_records_offset_ + uint64_t{kQdatListRecordSize} * list.first,
                                   uint64_t{kQdatListRecordSize} * take);
  // open() found the trie's arrays inside the file: read here straight, by a node below their count.
  const auto bases = file_.slice(trie.base_offset, 4ull * trie.unit_count);
  const auto checks = file_.slice(trie.check_offset, 4ull * trie.unit_count);
  if (!records || !bases || !checks) return out;
  const auto unit = [](std::span<const std::byte> array, uint32_t i) {
    int32_t value = 0;
    std::memcpy(&value, array.data() + size_t{4} * i, 4);
    return value;
  };
  // Written in place and cut once at the end, as entries of a damaged file may be left out.
  out.entries.resize(take);
  size_t taken = 0;
  out.codes.reserve(size_t{take} * (prefix.size() + 4));
  // Each code once, however many entries share it: where it was spelled, by node, in a table
  // of half as many slots again as entries (open addressing).
  struct Spelled {
    uint32_t node_after = 0;  // the node + 1; 0 for a free slot
    uint32_t at = 0;
    uint32_t length = 0;
    uint32_t key = 0;
  };
  const size_t slots = std::bit_ceil(size_t{take} + take / 2 + 1);
  std::vector<Spelled> spelled(slots);
  for (uint32_t i = 0; i < take; ++i) {
    uint32_t node = 0, index = 0;
    std::memcpy(&node, records->data() + size_t{kQdatListRecordSize} * i, 4);
    std::memcpy(&index, records->data() + size_t{kQdatListRecordSize} * i + 4, 4);
    if (node >= trie.unit_count) continue;
    size_t slot = (node * 0x9E3779B1u) & (slots - 1);
    while (spelled[slot].node_after != 0 && spelled[slot].node_after != node + 1) slot = (slot + 1) & (slots - 1);
    Spelled& code = spelled[slot];
    if (code.node_after == 0) {
      // The key ends at the node's terminal slot, base + 0, whose base holds its complement.
      const int32_t node_base = unit(*bases, node);
      if (node_base < 0 || node_base >= static_cast<int64_t>(trie.unit_count)) continue;
      const auto terminal = static_cast<uint32_t>(node_base);
      if (unit(*checks, terminal) != static_cast<int64_t>(node) || unit(*bases, terminal) >= 0) continue;
      const auto key = static_cast<uint32_t>(~unit(*bases, terminal));
      // The code past the prefix, spelled from the node up through its parents; in a damaged
      // file whose parents never lead back to the start the entry is left out.
      std::array<char, 256> tail;
      size_t from = tail.size();
      uint32_t at = node;
      while (at != start && at != 0 && from > 0) {
        const int32_t parent = unit(*checks, at);
        if (parent < 0 || parent >= static_cast<int64_t>(trie.unit_count)) break;
        const int64_t c = int64_t{at} - unit(*bases, static_cast<uint32_t>(parent));
        if (c < 1 || c > trie.alphabet_size) break;
        tail[--from] = static_cast<char>(trie.byte_of_code[static_cast<size_t>(c)]);
        at = static_cast<uint32_t>(parent);
      }
      if (at != start) continue;
      // The prefix goes in front of the rest, so that the whole code is appended at once.
      const auto code_at = static_cast<uint32_t>(out.codes.size());
      if (prefix.size() <= from) {
        from -= prefix.size();
        std::copy(prefix.begin(), prefix.end(), tail.begin() + static_cast<std::ptrdiff_t>(from));
      } else {
        out.codes.append(prefix);
      }
      out.codes.append(tail.data() + from, tail.size() - from);
      code = {node + 1, code_at, static_cast<uint32_t>(out.codes.size() - code_at), key};
    }
    const auto entry = entry_record(trie, 0, index);
    if (!entry) continue;
    out.entries[taken++] = {text_of(*entry), entry->syllable_mask, entry->weight, entry->order, code.key,
                            code.at,         code.length};
  }
  out.entries.resize(taken);
  return out;
}

std::optional<uint32_t> QdatFile::longest_syllable() const {
  std::call_once(syllable_once_, [&] { longest_syllable_ = measure_longest_syllable(); });
  return longest_syllable_;
}

std::optional<uint32_t> QdatFile::measure_longest_syllable() const {
  const TrieView& trie = main_;
  if (trie.unit_count == 0) return 0;
  uint64_t longest = 0;
  bool regular = true;
  const auto visit_node = [&](uint32_t node, uint64_t length) {
    const auto key = terminal_value(trie, node);
    if (!key) return;
    const auto record = key_record(trie, *key);
    for (uint32_t p = 0; record && p < record->second; ++p) {
      const auto entry = entry_record(trie, record->first, p);
      if (!entry) break;
      const uint64_t mask = entry->syllable_mask;
      if ((mask & 1) == 0) {
        regular = false;
        return;
      }
      uint64_t start = 0;
      for (uint64_t m = mask & (mask - 1); m != 0; m &= m - 1) {
        const auto next = static_cast<uint64_t>(std::countr_zero(m));
        longest = std::max(longest, next - start);
        start = next;
      }
      if (length > start) longest = std::max(longest, length - start);
    }
  };
  visit_node(0, 0);
  struct Item {
    uint32_t node;
    uint64_t length;
  };
  std::vector<Item> stack{{0, 0}};
  while (!stack.empty() && regular) {
    const Item top = stack.back();
    stack.pop_back();
    for_each_child(trie, top.node, base(trie, top.node), [&](uint32_t at, int64_t) {
      if (!regular) return;
      visit_node(at, top.length + 1);
      stack.push_back({at, top.length + 1});
    });
  }
  if (!regular) return std::nullopt;
  return static_cast<uint32_t>(std::min<uint64_t>(longest, UINT32_MAX));
}

void QdatFile::for_each_entry(
    const std::function<void(std::string_view code, std::string_view text, int32_t weight)>& visit) const {
  for_each_entry_ordered(
      [&](std::string_view code, std::string_view text, int32_t weight, uint32_t) { visit(code, text, weight); });
}

void QdatFile::for_each_entry_ordered(const OrderedVisitor& visit) const {
  const TrieView& trie = main_;
  if (trie.unit_count == 0) return;
  std::string code;
  const auto visit_node = [&](uint32_t node) {
    const auto key = terminal_value(trie, node);
    if (!key) return;
    const std::string_view shown = is_valid_utf8(code) ? std::string_view(code) : std::string_view();
    visit_key_entries(trie, *key, [&](std::string_view text, int32_t weight, uint32_t order, uint64_t) {
      visit(shown, text, weight, order);
    });
  };
  visit_node(0);
  struct Item {
    size_t length;
    uint32_t node;
    uint32_t next_code;
  };
  std::vector<Item> stack{{0, 0, 1}};
  while (!stack.empty()) {
    Item& top = stack.back();
    uint32_t node = 0;  // 0 = no further child: the root is never anyone's child here
    uint32_t c = top.next_code;
    if (base(trie, top.node) >= 0) {
      for (; c <= trie.alphabet_size; ++c) {
        // Never back into the root (see top_completions).
        if (const auto t = child(trie, top.node, c); t && *t != 0) {
          node = *t;
          break;
        }
      }
    }
    if (node == 0) {
      stack.pop_back();
      if (!stack.empty()) code.resize(stack.back().length);
      continue;
    }
    top.next_code = c + 1;
    code.resize(top.length);
    code.push_back(static_cast<char>(trie.byte_of_code[c]));
    visit_node(node);
    stack.push_back({code.size(), node, 1});
  }
}

}  // namespace kavelune::lexicon
