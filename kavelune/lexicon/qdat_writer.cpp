/*
 * Lays a sorted code table out as a double-array trie with flat key and entry records, and writes
 * it to a compiled file. The child of unit s on byte code c sits at t = base[s] + c and is
 * confirmed by check[t] == s; the child on code 0 is a terminal whose base holds ~key, an index
 * into the key records. Weight bounds and prefix lists are derived from a finished image, so they
 * go stale if it changes. Both tries of a file store offsets into one StringPool, which must hold
 * the texts of both before the write starts.
 */
#include "kavelune/lexicon/qdat_writer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <limits>
#include <system_error>

#include "kavelune/base/log.h"
#include "kavelune/base/new_file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/qdat_file.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/file_update.h"
#include "kavelune/platform/process.h"

namespace kavelune::lexicon {
namespace {

constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();
// Follows from the uint16_t `count` of a key record.
constexpr size_t kMaxEntriesPerKey = std::numeric_limits<uint16_t>::max();

// Shared by every writer of compiled files in the process, so concurrent writers never share a
// temporary name.
std::atomic<uint64_t> write_counter{0};

// Appends to the whole name, so the result stays in the same folder: "a.qdat" with kind "tmp",
// process 42 and n 3 becomes "a.qdat.tmp.42.3". The process id separates processes and the counter
// separates writes within one.
std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view kind, uint64_t n) {
  std::filesystem::path out = path;
  out += fmt::format(".{}.{}.{}", kind, platform::current_process_id(), n);
  return out;
}

// The cache folder is the user's: a link at the name goes as a link (or stays where the system
// would delete its target instead), never what it points at.
void remove_quietly(const std::filesystem::path& path) { (void)platform::delete_file(path); }

// Deletes files that earlier builds moved aside; those still mapped somewhere stay for later.
void sweep_moved_aside(const std::filesystem::path& path) {
  // The process id is left out of the prefix, so files moved aside by other processes match too.
  // Temporaries carry ".tmp." and do not.
  const std::string prefix = path_to_utf8(path.filename()) + ".old.";
  // A bare file name has an empty parent path, which stands for the current folder.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  auto entries = platform::list_directory(folder);
  if (!entries) return;
  for (const platform::DirEntry& entry : *entries) {
    if (entry.kind == platform::EntryKind::Directory) continue;
    if (path_to_utf8(entry.path.filename()).starts_with(prefix)) remove_quietly(entry.path);
  }
}

// Renames `temp` over `target`. Windows refuses to replace a file that is still mapped (an older
// QdatFile may be in use), but it lets such a file be renamed: so move it aside and retry.
Result<void> move_into_place(const std::filesystem::path& temp, const std::filesystem::path& target) {
  // The plain rename is tried first; moving aside is the fallback, and if that fails too the
  // caller gets this first error.
  Result<void> replaced = platform::move_over(temp, target);
  if (replaced) return replaced;
  // Only a file of our own is moved aside: a link at the name would move what it points at.
  if (platform::entry_kind(target) != platform::EntryKind::File) return replaced;
  const std::filesystem::path aside = with_suffix(target, "old", write_counter++);
  if (!platform::move_over(target, aside)) return replaced;
  Result<void> retried = platform::move_over(temp, target);
  // Put the old file back, so that a failed retry does not leave the target's name empty.
  if (!retried) {
    (void)platform::move_over(aside, target);
    return retried;
  }
  // This may fail while the old file is still mapped. The result is ignored because a later
  // sweep_moved_aside tries again.
  remove_quietly(aside);
  return {};
}

// Writes 4 + 256 * 4 = 1028 bytes, which kQdatAlphabetSize must equal because write_qdat_file
// places what follows by it.
void write_alphabet(QdatOutput& out, const QdatImage& image) {
  out.put<uint32_t>(image.alphabet_size);
  for (int32_t code : image.alphabet) out.put<int32_t>(code);
}

}  // namespace

uint32_t StringPool::intern(std::string_view text) {
  // The offset is taken before the append, so it is where the new text will start. Interning "ab",
  // "cd", "ab" returns 0, 2, 0 and leaves "abcd". The cast relies on the caller keeping the pool
  // within 32 bits, as build_qdat_image does.
  const auto [it, inserted] = index_.try_emplace(std::string(text), static_cast<uint32_t>(bytes_.size()));
  if (inserted) bytes_.append(text);
  return it->second;
}

// First validates the groups and flattens them into key and entry records, then numbers the bytes
// in use, then places the trie breadth first. Key i is group i, so terminals can name a key by its
// position. Texts interned before a failure stay in `pool`.
Result<QdatImage> build_qdat_image(std::span<const KeyGroup> groups, StringPool& pool) {
  QdatImage image;
  // A key index is stored as ~index in an int32_t, so it has to fit in 31 bits.
  if (groups.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return fail("qdat build: too many codes ({})", groups.size());
  }
  std::array<bool, 256> used{};
  uint64_t entry_offset = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    const KeyGroup& group = groups[i];
    // string_view compares bytes as unsigned, the same order the uint8_t grouping below uses. The
    // trie build depends on it: equal bytes must be adjacent, and a code must come before the
    // longer codes it starts.
    if (i > 0 && !(groups[i - 1].code < group.code)) {
      return fail("qdat build: codes not sorted or repeated: {}", group.code);
    }
    if (group.code.find('\0') != std::string_view::npos) {
      return fail("qdat build: code contains a NUL byte: {}", group.code);  // byte 0 is the end-of-key code
    }
    if (group.entries.size() > kMaxEntriesPerKey) {
      return fail("qdat build: code {} has {} entries (at most {})", group.code, group.entries.size(),
                  kMaxEntriesPerKey);
    }
    // Tests where this code's records start, which is the value stored in 32 bits. Their end is
    // covered by the file size check in write_qdat_file.
    if (entry_offset > kMaxU32) return fail("qdat build: entry records exceed 4 GiB");
    image.keys.push_back({static_cast<uint32_t>(entry_offset), static_cast<uint16_t>(group.entries.size())});
    entry_offset += uint64_t{kQdatEntryRecordSize} * group.entries.size();
    for (const CodeTableEntry& e : group.entries) {
      if (e.text.size() > std::numeric_limits<uint16_t>::max()) {
        return fail("qdat build: text of {} bytes under code {} (at most 65535)", e.text.size(), group.code);
      }
      // Counts the text as if it were new, so a pool close to the limit can refuse even a text it
      // already holds.
      if (pool.bytes().size() + e.text.size() > kMaxU32) return fail("qdat build: string pool exceeds 4 GiB");
      image.entries.push_back({pool.intern(e.text), e.weight, e.order, static_cast<uint16_t>(e.text.size()),
                               e.syllable_mask});
    }
    for (char c : group.code) used[static_cast<uint8_t>(c)] = true;
  }

  image.alphabet.fill(-1);
  image.alphabet[0] = 0;
  // Numbers just the bytes in use, from 1 and in byte order: with codes made of a and c, a is 1, c
  // is 2 and the other nonzero bytes stay -1. Small dense numbers keep the children of a unit
  // close together.
  for (int b = 1; b < 256; ++b) {
    if (used[b]) image.alphabet[b] = static_cast<int32_t>(++image.alphabet_size);
  }

  std::vector<int32_t>& base = image.base;
  std::vector<int32_t>& check = image.check;
  base.assign(256, 0);
  check.assign(256, -1);
  // skip[i] leads to the first free slot at or after i (a union-find with path halving), so
  // the first-fit search below visits only positions whose lowest slot is free: the same
  // positions in the same order as trying every one, without the quadratic crawl.
  std::vector<size_t> skip(256);
  for (size_t i = 0; i < skip.size(); ++i) skip[i] = i;
  // Grows all three arrays together by doubling. The old last slot may already link to the old
  // size; that link becomes valid here because each new slot starts out leading to itself.
  const auto ensure = [&](size_t index) {
    if (index < base.size()) return;
    size_t n = base.size();
    while (n <= index) n *= 2;
    const size_t old = skip.size();
    base.resize(n, 0);
    check.resize(n, -1);
    skip.resize(n);
    for (size_t i = old; i < n; ++i) skip[i] = i;
  };
  // May return an index at or past the end of the arrays. Such a slot counts as free, and the
  // caller grows the arrays before using it.
  const auto first_free = [&](size_t i) {
    while (i < skip.size() && skip[i] != i) {
      const size_t next = skip[i];
      if (next < skip.size()) skip[i] = skip[next];
      i = next;
    }
    return i;
  };
  const auto occupy = [&](size_t slot, int32_t owner) {
    check[slot] = owner;
    skip[slot] = slot + 1;
  };
  // The root is its own parent in `check`. That is why the walks over an image reject a child at
  // unit 0, which would lead them round in a circle.
  occupy(0, 0);  // the root
  size_t next_free = 1;

  // The groups in [first, end) share their first `depth` bytes, and `node` is the unit those bytes
  // lead to.
  struct Task {
    size_t first, end;
    int32_t node;
    size_t depth;
  };
  struct Child {
    int32_t code;
    size_t first, end;
  };
  std::deque<Task> queue{{0, groups.size(), 0, 0}};
  std::vector<Child> children;
  std::vector<int32_t> codes;
  while (!queue.empty()) {
    const Task task = queue.front();
    queue.pop_front();
    children.clear();
    std::optional<size_t> terminal;
    size_t i = task.first;
    // At most one code ends exactly at this depth, since codes are distinct, and sorting puts it
    // first in the range.
    if (i < task.end && groups[i].code.size() == task.depth) terminal = i++;
    while (i < task.end) {
      const auto byte = static_cast<uint8_t>(groups[i].code[task.depth]);
      size_t j = i + 1;
      while (j < task.end && static_cast<uint8_t>(groups[j].code[task.depth]) == byte) ++j;
      children.push_back({image.alphabet[byte], i, j});
      i = j;
    }
    if (!terminal && children.empty()) continue;  // only the root of an empty table
    // Children come out in byte order, which is code order; the terminal's code 0 is smallest.
    codes.clear();
    if (terminal) codes.push_back(0);
    for (const Child& c : children) codes.push_back(c.code);
    const auto lowest = static_cast<size_t>(codes.front());
    // `next_free` starts at 1 and does not go down, so o is at least 1 and no child can land on
    // the root's unit.
    size_t o = std::max(next_free, lowest == 0 ? size_t{1} : size_t{0});
    // Take the codes a, ab and b with a = 1 and b = 2. The root needs {1, 2}: slot 2 is free, so o
    // = 1 and units 2 and 3 are taken. Node 2 (code a) needs {0, 2}: o = 1 fails because unit 3 is
    // taken, the next free slot 4 gives o = 4, and units 4 and 6 become its terminal and the node
    // of ab.
    for (size_t slot = first_free(o + lowest);; slot = first_free(slot + 1)) {
      o = slot - lowest;
      bool fits = true;
      for (size_t k = 1; fits && k < codes.size(); ++k) {
        const size_t at = o + static_cast<size_t>(codes[k]);
        ensure(at);
        fits = check[at] == -1;
      }
      if (fits) break;
    }
    // With a single code the loop above never calls `ensure`, and the slot found may lie past the
    // end.
    ensure(o + lowest);
    // Byte codes go up to 255, so this keeps each child's unit number within int32_t, the type of
    // `base` and `check`.
    if (o + 256 > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      return fail("qdat build: trie exceeds the 32-bit range");
    }
    base[static_cast<size_t>(task.node)] = static_cast<int32_t>(o);
    if (terminal) {
      occupy(o, task.node);
      // The complement makes key 0 negative as well (~0 is -1), so a negative base is enough to
      // tell a terminal from an inner node.
      base[o] = ~static_cast<int32_t>(*terminal);
    }
    for (const Child& c : children) {
      const size_t slot = o + static_cast<size_t>(c.code);
      occupy(slot, task.node);
      queue.push_back({c.first, c.end, static_cast<int32_t>(slot), task.depth + 1});
    }
    next_free = std::min(first_free(next_free), check.size());
  }

  // Drops the free tail left by doubling. The root's unit stays even for an empty table.
  size_t n = check.size();
  while (n > 1 && check[n - 1] == -1) --n;
  base.resize(n);
  check.resize(n);
  return image;
}

// Works bottom up without recursion: the first loop lists units parent before child, and the
// second walks that list backwards, so the bounds of a unit's children are final when the unit is
// reached. A terminal unit gets the best weight of its own code.
std::vector<int32_t> compute_node_max_weights(const QdatImage& image) {
  const size_t n = image.base.size();
  std::vector<int32_t> max_weight(n, kNoWeight);
  if (n == 0) return max_weight;
  const auto child_of = [&](size_t s, int32_t c) -> std::optional<size_t> {
    // Added in 64 bits so that a large base cannot overflow. A free unit has check -1, which
    // matches no parent.
    const int64_t t = int64_t{image.base[s]} + c;
    if (t < 0 || t >= static_cast<int64_t>(n) || image.check[static_cast<size_t>(t)] != static_cast<int64_t>(s)) {
      return std::nullopt;
    }
    return static_cast<size_t>(t);
  };
  std::vector<size_t> order;
  std::vector<size_t> stack{0};
  while (!stack.empty()) {
    const size_t s = stack.back();
    stack.pop_back();
    order.push_back(s);
    if (image.base[s] < 0) continue;
    for (uint32_t c = 1; c <= image.alphabet_size; ++c) {
      if (const auto t = child_of(s, static_cast<int32_t>(c)); t && *t != 0) stack.push_back(*t);
    }
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const size_t s = *it;
    if (image.base[s] < 0) continue;
    int32_t best = kNoWeight;
    // In an empty table the root has base 0 and finds itself on code 0; the test for a negative
    // base rejects it.
    if (const auto t = child_of(s, 0); t && image.base[*t] < 0) {
      const auto key = static_cast<size_t>(~image.base[*t]);
      if (key < image.keys.size()) {
        int32_t terminal = kNoWeight;
        const QdatKeyRecord& record = image.keys[key];
        const size_t first = record.entry_offset / kQdatEntryRecordSize;
        for (size_t e = first; e < first + record.count && e < image.entries.size(); ++e) {
          terminal = std::max(terminal, image.entries[e].weight);
        }
        max_weight[*t] = terminal;
        best = terminal;
      }
    }
    for (uint32_t c = 1; c <= image.alphabet_size; ++c) {
      if (const auto t = child_of(s, static_cast<int32_t>(c)); t && *t != 0) best = std::max(best, max_weight[*t]);
    }
    max_weight[s] = best;
  }
  return max_weight;
}

// Walks the trie level by level and, for each node that gets a list, searches its whole subtree
// again. Each further entry in `caps` can therefore cost another pass over most of the trie.
QdatPrefixLists compute_prefix_lists(const QdatImage& image, std::span<const int32_t> max_weight,
                                     std::span<const uint32_t> caps) {
  QdatPrefixLists out;
  const size_t n = image.base.size();
  if (n == 0 || caps.empty() || max_weight.size() < n) return out;
  const auto child_of = [&](size_t s, int32_t c) -> std::optional<size_t> {
    const int64_t t = int64_t{image.base[s]} + c;
    if (t < 0 || t >= static_cast<int64_t>(n) || image.check[static_cast<size_t>(t)] != static_cast<int64_t>(s)) {
      return std::nullopt;
    }
    return static_cast<size_t>(t);
  };
  struct Found {
    int32_t weight;
    uint32_t order;
    uint32_t key;
    uint32_t position;
    QdatPrefixRecord record;
  };
  // Key and position together identify one entry, so no two different entries tie. The result then
  // depends neither on the order of the walk nor on partial_sort, which is not stable.
  const auto better = [](const Found& a, const Found& b) {
    if (a.weight != b.weight) return a.weight > b.weight;
    if (a.order != b.order) return a.order < b.order;
    if (a.key != b.key) return a.key < b.key;
    return a.position < b.position;
  };
  std::vector<Found> found;
  std::vector<size_t> stack;
  // What a search below `start` reaches: every entry of the start node's code, and below it
  // every subtree whose bound says it holds something.
  const auto gather = [&](size_t start) {
    found.clear();
    stack.assign(1, start);
    while (!stack.empty()) {
      const size_t s = stack.back();
      stack.pop_back();
      if (image.base[s] < 0) continue;
      if (const auto t = child_of(s, 0); t && image.base[*t] < 0) {
        const auto key = static_cast<uint32_t>(~image.base[*t]);
        if (key < image.keys.size()) {
          const QdatKeyRecord& record = image.keys[key];
          const auto first = static_cast<uint32_t>(record.entry_offset / kQdatEntryRecordSize);
          for (uint32_t p = 0; p < record.count && first + p < image.entries.size(); ++p) {
            const QdatEntryRecord& e = image.entries[first + p];
            // Records the node of the code itself, s, not its terminal unit *t.
            found.push_back({e.weight, e.order, key, p, {static_cast<uint32_t>(s), first + p}});
          }
        }
      }
      for (uint32_t c = 1; c <= image.alphabet_size; ++c) {
        if (const auto t = child_of(s, static_cast<int32_t>(c)); t && *t != 0 && max_weight[*t] != kNoWeight) {
          stack.push_back(*t);
        }
      }
    }
  };
  // The nodes of codes shorter than caps.size(), level by level.
  std::vector<size_t> level{0};
  std::vector<size_t> next;
  for (size_t depth = 0; depth < caps.size() && !level.empty(); ++depth) {
    next.clear();
    for (const size_t s : level) {
      // A cap of 0 skips the lists of this depth, but the descent below still goes on to the
      // deeper ones.
      if (max_weight[s] != kNoWeight && caps[depth] > 0) {
        gather(s);
        // With a cap of 2 and five entries found, two are kept and the list is marked incomplete;
        // with two found, both are kept and it is complete.
        const size_t kept = std::min<size_t>(found.size(), caps[depth]);
        std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kept), found.end(), better);
        // `first` is the size of `records` before this list's own are added, so it has to be read
        // ahead of the loop below.
        out.lists.push_back({static_cast<uint32_t>(s), static_cast<uint32_t>(out.records.size()),
                             static_cast<uint32_t>(kept), kept == found.size()});
        for (size_t i = 0; i < kept; ++i) out.records.push_back(found[i].record);
      }
      if (image.base[s] < 0) continue;
      for (uint32_t c = 1; c <= image.alphabet_size; ++c) {
        if (const auto t = child_of(s, static_cast<int32_t>(c)); t && *t != 0) next.push_back(*t);
      }
    }
    level.swap(next);
  }
  // Lists were made level by level, which need not follow unit numbers. Moving them is harmless
  // because each refers to its records by index.
  std::sort(out.lists.begin(), out.lists.end(),
            [](const QdatPrefixList& a, const QdatPrefixList& b) { return a.node < b.node; });
  return out;
}

// Reports nothing itself: after a failure further data is dropped, and the caller learns of it
// from flush(). From an empty buffer, 20000 bytes go out as two blocks of 8192, with 3616 left
// buffered until the next flush.
void QdatOutput::write(const void* data, size_t size) {
  if (!state_) return;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    if (used_ == buffer_.size() && !flush()) return;
    const size_t n = std::min(size, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, p, n);
    used_ += n;
    p += n;
    size -= n;
  }
}

Result<void> QdatOutput::flush() {
  if (state_ && used_ > 0) state_ = file_.write(std::string_view(buffer_.data(), used_));
  used_ = 0;
  return state_;
}

// Fields are written one by one, so struct padding and member order do not reach the file; the
// text length goes ahead of the weight, unlike in QdatEntryRecord. An entry takes 4 + 2 + 4 + 4 +
// 8 = 22 bytes and a key 4 + 2 + 2 = 8, and the record size constants must agree.
void write_qdat_sections(QdatOutput& out, const QdatImage& image, std::span<const int32_t> max_weight) {
  for (int32_t v : image.base) out.put<int32_t>(v);
  for (int32_t v : image.check) out.put<int32_t>(v);
  // Missing bounds are filled in, since the offsets count on one value per unit.
  for (size_t i = 0; i < image.base.size(); ++i) out.put<int32_t>(i < max_weight.size() ? max_weight[i] : kNoWeight);
  for (const QdatKeyRecord& k : image.keys) {
    out.put<uint32_t>(k.entry_offset);
    out.put<uint16_t>(k.count);
    out.put<uint16_t>(0);
  }
  for (const QdatEntryRecord& e : image.entries) {
    out.put<uint32_t>(e.text_offset);
    out.put<uint16_t>(e.text_length);
    out.put<int32_t>(e.weight);
    out.put<uint32_t>(e.order);
    out.put<uint64_t>(e.syllable_mask);
  }
}

// Computes every offset before writing a byte, so the writes below must follow the same order:
// header, main sections, pool, then the abbreviation's header, sections and alphabet, then the
// main alphabet and the lists.
Result<void> write_qdat_file(const std::filesystem::path& path, QdatTrieInput main,
                             std::optional<QdatTrieInput> abbreviation, const StringPool& pool,
                             const QdatPrefixLists* lists) {
  const auto section_size = [](const QdatImage& image) {
    // 12 bytes per unit: one int32_t each for base, check and max weight.
    return 12ull * image.base.size() + uint64_t{kQdatKeyRecordSize} * image.keys.size() +
           uint64_t{kQdatEntryRecordSize} * image.entries.size();
  };
  const uint64_t units = kQdatHeaderSize;
  const uint64_t key_records = units + 12ull * main.image.base.size();
  const uint64_t entries = key_records + uint64_t{kQdatKeyRecordSize} * main.image.keys.size();
  const uint64_t pool_offset = entries + uint64_t{kQdatEntryRecordSize} * main.image.entries.size();
  const uint64_t pool_end = pool_offset + pool.bytes().size();
  // Zero in the header says that the part is absent; no real section can start there because the
  // header does.
  uint64_t abbrev = 0, a_units = 0, a_keys = 0, a_entries = 0, a_alphabet = 0;
  uint64_t alphabet = pool_end;
  if (abbreviation) {
    const QdatImage& a = abbreviation->image;
    abbrev = pool_end;
    a_units = abbrev + kQdatAbbrevHeaderSize;
    a_keys = a_units + 12ull * a.base.size();
    a_entries = a_keys + uint64_t{kQdatKeyRecordSize} * a.keys.size();
    a_alphabet = abbrev + kQdatAbbrevHeaderSize + section_size(a);
    alphabet = a_alphabet + kQdatAlphabetSize;
  }
  // The prefix lists follow the alphabet, where a reader that knows nothing of them never looks.
  const uint64_t lists_offset = lists ? alphabet + kQdatAlphabetSize : 0;
  const uint64_t end = lists ? lists_offset + kQdatListsHeaderSize + uint64_t{kQdatListSize} * lists->lists.size() +
                                   uint64_t{kQdatListRecordSize} * lists->records.size()
                             : alphabet + kQdatAlphabetSize;
  // No offset exceeds `end`, so this one test covers the narrowing casts below. It runs before
  // anything is created on disk.
  if (end > kMaxU32) return fail("qdat too large for 32-bit offsets: {} bytes", end);

  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail("cannot create {}: {}", path_to_utf8(path.parent_path()), ec.message());

  // Made where nothing stood: a link planted at the temporary's name in the user's cache folder
  // is never written through, the write fails instead.
  const std::filesystem::path temp = with_suffix(path, "tmp", write_counter++);
  auto file = NewFile::create(temp);
  if (!file) return fail("cannot write {}: {}", path_to_utf8(temp), file.error().reason);
  QdatOutput out(*file);
  out.write("QDAT", 4);
  for (uint64_t v :
       {uint64_t{kQdatVersion}, uint64_t{main.image.base.size()}, uint64_t{main.image.keys.size()}, units, key_records,
        entries, pool_offset, abbrev, lists_offset, uint64_t{main.image.entries.size()}, alphabet}) {
    out.put<uint32_t>(static_cast<uint32_t>(v));
  }
  write_qdat_sections(out, main.image, main.max_weight);
  out.write(pool.bytes().data(), pool.bytes().size());
  if (abbreviation) {
    const QdatImage& a = abbreviation->image;
    for (uint64_t v : {uint64_t{a.base.size()}, uint64_t{a.keys.size()}, a_units, a_keys, a_entries, a_alphabet}) {
      out.put<uint32_t>(static_cast<uint32_t>(v));
    }
    write_qdat_sections(out, a, abbreviation->max_weight);
    write_alphabet(out, a);
  }
  write_alphabet(out, main.image);
  if (lists) {
    out.put<uint32_t>(static_cast<uint32_t>(lists->lists.size()));
    out.put<uint32_t>(static_cast<uint32_t>(lists->records.size()));
    for (const QdatPrefixList& l : lists->lists) {
      out.put<uint32_t>(l.node);
      out.put<uint32_t>(l.first);
      out.put<uint32_t>(l.count);
      out.put<uint32_t>(l.complete ? 1 : 0);
    }
    for (const QdatPrefixRecord& r : lists->records) {
      out.put<uint32_t>(r.node);
      out.put<uint32_t>(r.entry);
    }
  }
  // A failed write leaves the temporary to the NewFile, which removes it.
  if (Result<void> written = out.flush(); !written) return written;
  // Synced before the rename, so that the target's name does not come to stand for data that has
  // not been written out.
  if (Result<void> synced = file->sync(); !synced) return synced;
  // From here the NewFile no longer removes the temporary, so a failed move has to do it.
  file->keep();
  if (Result<void> moved = move_into_place(temp, path); !moved) {
    remove_quietly(temp);
    return moved;
  }
  QdatFile::forget(path);
  sweep_moved_aside(path);
  log::info(kDatformatLogTarget, "Wrote qdat: {} keys, {} abbrevs, {} entries, dat_size={}", main.image.keys.size(),
            abbreviation ? abbreviation->image.keys.size() : 0, main.image.entries.size(), main.image.base.size());
  return {};
}

}  // namespace kavelune::lexicon
