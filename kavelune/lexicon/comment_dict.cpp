/*
 * Turns tab-separated comment sources into sorted images, one kind mapped from a file and one held
 * in memory, and answers lookups from both. Parsed entries go through the same sort and
 * de-duplication for either image, so both hold runs of equal texts in byte order. Lookups rely on
 * that order: they wrap the mounted sources in small indexed views and binary-search them. Opening
 * and writing share a mutex-guarded registry, through which an unchanged file still in use is
 * mapped once and a rewritten one is mapped anew. A change of layout has to reach the writer, the
 * checks of open and the decoding in entry together.
 */
#include "kavelune/lexicon/comment_dict.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>

#include <fmt/format.h>
#include <utf8proc.h>

#include "kavelune/base/ascii.h"
#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/dict_cache.h"
#include "kavelune/lexicon/file_stamp.h"

namespace kavelune::lexicon {
namespace {

// Tabs count as trailing space, so empty fields at the end of a line vanish before it is split:
// "词\t释义\t" leaves two fields, not three.
std::string_view trim_end_comment_dict(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' ||
                        s.back() == '\v' || s.back() == '\f')) {
    s.remove_suffix(1);
  }
  return s;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // start may equal the size, where substr still gives an empty view. For "a\n" start goes 0, 2, 3
  // and the lines are "a" and "", so callers have to expect a last empty line.
  while (start <= text.size()) {
    const size_t nl = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

// Keeps empty pieces, so that positions still match the columns: "a\t\tc" gives "a", "" and "c".
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// Returns none when there is no declaration but an empty list when there is one without names. The
// caller falls back to default columns for the first and skips the whole source for the second.
std::optional<std::vector<std::string>> declared_columns_comment_dict(std::string_view header) {
  const auto lines = split_lines(header);
  const auto clean = [](std::string_view line) { return trim_ascii(line.substr(0, line.find('#'))); };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view raw = lines[i];
    // Only a columns key at the margin counts. The raw line is needed here, since clean strips the
    // indent.
    if (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) continue;
    const std::string_view line = clean(raw);
    if (!line.starts_with("columns:")) continue;
    std::vector<std::string> names;
    const std::string_view rest = trim_ascii(line.substr(8));
    if (rest.size() >= 2 && rest.front() == '[' && rest.back() == ']') {
      for (const auto piece : split(rest.substr(1, rest.size() - 2), ',')) {
        if (const auto name = trim_ascii(piece); !name.empty()) names.emplace_back(name);
      }
      return names;
    }
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const std::string_view item = clean(lines[j]);
      // Blank and comment-only lines do not end the list; the first other line without a dash
      // does, such as the next key.
      if (item.empty()) continue;
      if (item.front() != '-') break;
      names.emplace_back(trim_ascii(item.substr(1)));
    }
    return names;
  }
  return std::nullopt;
}

// Stable by text; of equal texts the first entry of each code stays.
std::vector<CommentEntry> sorted_unique(std::vector<CommentEntry> entries) {
  // Stability keeps file order among equal texts, which makes the earliest entry of a code win.
  // The order is by bytes, the same one lookup_one searches by.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.text < b.text; });
  std::vector<CommentEntry> out;
  out.reserve(entries.size());
  size_t run = 0;
  for (auto& e : entries) {
    // run is where the current text begins in out, so the search for the code stays within that
    // text. With codes a, a, b for one text, the second a is dropped and b is kept.
    if (out.empty() || out.back().text != e.text) run = out.size();
    const bool seen =
        std::any_of(out.begin() + static_cast<ptrdiff_t>(run), out.end(), [&](const auto& o) { return o.code == e.code; });
    if (!seen) out.push_back(std::move(e));
  }
  return out;
}

Error make_comment_pool_overflow_error() { return Error{"comment dict string pool exceeds 4GB"}; }
Error make_comment_build_error(std::string_view message) { return Error{std::string(message)}; }

void put_u32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
void put_u16(std::string& out, uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); }

// Holds, by path, the stamp a file had when opened and a weak pointer to its dictionary. Being
// weak, the registry keeps no file mapped: the mapping lasts as long as some caller holds the
// dictionary. files is touched only with mutex held.
struct RegistryCommentDict {
  std::mutex mutex;
  std::map<std::filesystem::path, std::pair<FileStamp, std::weak_ptr<const CommentDict>>> files;
};

RegistryCommentDict& registry_comment_dict() {
  static RegistryCommentDict* r = new RegistryCommentDict;  // never destroyed: opens may run during static teardown
  return *r;
}

// One source's view for the lookups: the entries in order, some possibly unreadable.
struct View {
  uint32_t count = 0;
  std::function<std::optional<CommentDict::Entry>(uint32_t)> at;
};

// The view captures a raw pointer, so the source must outlive it; lookup_comments drops its views
// before it returns, while the caller's span still refers to the owners. A null pointer gives a
// count of zero, and then the lookups never call the empty function.
View view_of(const CommentSource& source) {
  if (const auto* dict = std::get_if<std::shared_ptr<const CommentDict>>(&source)) {
    const CommentDict* d = dict->get();
    if (!d) return {};
    return {d->entry_count(), [d](uint32_t i) { return d->entry(i); }};
  }
  const CommentIndex* index = std::get<std::shared_ptr<const CommentIndex>>(source).get();
  if (!index) return {};
  return {static_cast<uint32_t>(index->records.size()), [index](uint32_t i) -> std::optional<CommentDict::Entry> {
            const auto& r = index->records[i];
            const std::string_view pool = index->pool;
            const uint64_t end = uint64_t{r.offset} + r.text_len + r.comment_len + r.code_len;
            if (end > pool.size()) return std::nullopt;
            return CommentDict::Entry{pool.substr(r.offset, r.text_len), pool.substr(r.offset + r.text_len, r.comment_len),
                                      pool.substr(r.offset + r.text_len + r.comment_len, r.code_len)};
          }};
}

// The first non-empty comment of the text's run (any code), or the comment of the run's entry
// with `code` when one is given.
std::optional<std::string> lookup_one(const View& view, std::string_view text, const std::string_view* code) {
  // Finds the first entry whose text is not less than the wanted one. An unreadable entry has no
  // text to compare and is taken as not less, which moves the search to its left.
  uint32_t lo = 0;
  uint32_t hi = view.count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const auto e = view.at(mid);
    if (e && e->text < text) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (uint32_t i = lo; i < view.count; ++i) {
    const auto e = view.at(i);
    if (!e || e->text != text) break;
    if (code) {
      // sorted_unique leaves a code once in a run, so this entry settles the search by code. If
      // its comment is empty the result is none, and lookup_comments goes on to the next source or
      // to the search by text.
      if (e->code == *code) {
        if (e->comment.empty()) return std::nullopt;
        return std::string(e->comment);
      }
    } else if (!e->comment.empty()) {
      return std::string(e->comment);
    }
  }
  return std::nullopt;
}

// Maps code point to code point. For "aPPle", false and false give "apple", true and false
// "Apple", true and true "APPLE".
std::string map_case(std::string_view text, bool upper_first, bool upper_rest) {
  std::string out;
  bool first = true;
  for (const char32_t cp : decode_utf8(text)) {
    const bool upper = first ? upper_first : upper_rest;
    first = false;
    const auto mapped = upper ? utf8proc_toupper(static_cast<utf8proc_int32_t>(cp))
                              : utf8proc_tolower(static_cast<utf8proc_int32_t>(cp));
    append_utf8(out, static_cast<char32_t>(mapped));
  }
  return out;
}

}  // namespace

Result<std::vector<CommentEntry>> load_comment_source(const std::filesystem::path& path) {
  const std::string shown = path_to_utf8(path);
  const auto read = read_file(path);
  if (!read) {
    log::warn(kCommentLogTarget, "读取注释库失败 {}: {}", shown, read.error().message);
    return fail(read.error());
  }
  const std::string_view text = *read;
  std::string_view header;
  std::string_view body = text;
  // The pattern's newline ties the dots to the start of a line. Without a match the header stays
  // empty, so the default columns apply; the other branch only drops dots that open the text.
  if (const size_t end = text.find("\n..."); end != std::string_view::npos) {
    header = text.substr(0, end);
    body = text.substr(end + 4);
    if (body.starts_with('\r')) body.remove_prefix(1);
    if (body.starts_with('\n')) body.remove_prefix(1);
  } else if (text.starts_with("...")) {
    body = text.substr(3);
  }

  size_t text_col = 0, comment_col = 1;
  std::optional<size_t> code_col;
  if (const auto columns = declared_columns_comment_dict(header)) {
    const auto find = [&](std::string_view name) -> std::optional<size_t> {
      const auto it = std::find(columns->begin(), columns->end(), name);
      if (it == columns->end()) return std::nullopt;
      return static_cast<size_t>(it - columns->begin());
    };
    const auto t = find("text");
    const auto c = find("comment");
    if (!t || !c) {
      log::warn(kCommentLogTarget, "注释库 {} 的 columns 声明缺 text 或 comment，整库跳过", shown);
      return std::vector<CommentEntry>{};
    }
    text_col = *t;
    comment_col = *c;
    code_col = find("code");
  }

  std::vector<CommentEntry> out;
  // The code column is left out on purpose of the required width: with columns text, comment, code
  // the value is 1, so two fields are enough and the code stays empty.
  const size_t needed = std::max(text_col, comment_col);
  for (const std::string_view raw : split_lines(body)) {
    const std::string_view line = trim_end_comment_dict(raw);
    if (line.empty() || line.front() == '#') continue;
    const auto fields = split(line, '\t');
    if (fields.size() <= needed || fields[text_col].empty() || fields[comment_col].empty()) continue;
    CommentEntry e{std::string(fields[text_col]), std::string(fields[comment_col]), {}};
    if (code_col && *code_col < fields.size()) e.code = std::string(fields[*code_col]);
    out.push_back(std::move(e));
  }
  return out;
}

Result<size_t> write_comment_dict(std::vector<CommentEntry> entries, const std::filesystem::path& cache_path) {
  entries = sorted_unique(std::move(entries));
  const size_t before = entries.size();
  // The record has 16 bits for each of these lengths. A text of 70000 bytes would be stored as
  // 4464, and the comment and code would then be cut from the wrong place.
  std::erase_if(entries, [](const CommentEntry& e) { return e.text.size() > UINT16_MAX || e.code.size() > UINT16_MAX; });
  if (const size_t dropped = before - entries.size()) {
    log::warn(kCommentLogTarget, "注释库有 {} 条词条/编码超长（>64KB），已跳过", dropped);
  }
  // The header is followed by fixed-size records and then the pool: two entries put the pool at 24
  // + 2 * 12 = 48. The offset must fit the header's 32-bit field.
  const uint64_t pool_offset = kQcmtHeaderSize + kQcmtEntrySize * entries.size();
  if (pool_offset > UINT32_MAX) return fail(make_comment_pool_overflow_error());

  std::string image;
  image.reserve(static_cast<size_t>(pool_offset));
  image.append("QCMT");
  put_u32(image, kQcmtVersion);
  put_u32(image, static_cast<uint32_t>(entries.size()));
  put_u32(image, static_cast<uint32_t>(kQcmtHeaderSize));
  put_u32(image, static_cast<uint32_t>(pool_offset));
  put_u32(image, 0);
  std::string pool;
  for (const CommentEntry& e : entries) {
    // Only the start of an entry has to fit 32 bits; its end may lie beyond, because entry adds
    // offset and lengths in 64 bits.
    if (pool.size() > UINT32_MAX || e.comment.size() > UINT32_MAX) return fail(make_comment_pool_overflow_error());
    // Offsets count from the start of the pool. The record gives the code length before the
    // comment length, while the pool holds the comment before the code: "a" with comment "one"
    // makes the record 0, 1, 0, 3 and the bytes "aone".
    put_u32(image, static_cast<uint32_t>(pool.size()));
    put_u16(image, static_cast<uint16_t>(e.text.size()));
    put_u16(image, static_cast<uint16_t>(e.code.size()));
    put_u32(image, static_cast<uint32_t>(e.comment.size()));
    pool += e.text;
    pool += e.comment;
    pool += e.code;
  }
  image += pool;

  std::error_code ec;
  if (cache_path.has_parent_path()) std::filesystem::create_directories(cache_path.parent_path(), ec);
  if (ec) return fail(make_comment_build_error(fmt::format("cannot create {}: {}", path_to_utf8(cache_path.parent_path()), ec.message())));
  if (auto written = replace_file(cache_path, image); !written) return fail(make_comment_build_error(written.error().message));
  {
    // A coarse clock can give the new file the old one's stamp: the next open maps it afresh.
    RegistryCommentDict& reg = registry_comment_dict();
    std::lock_guard lock(reg.mutex);
    // Done after the replacement, since an open running between an earlier erase and the
    // replacement could register the old file again.
    reg.files.erase(cache_path);
  }
  log::info(kCommentLogTarget, "Wrote comment dict: {} entries", entries.size());
  return entries.size();
}

// Lengths are 32-bit here, so a text of 70000 bytes is kept. Entries are added in sorted order, so
// stopping early still leaves records that lookup_one can search.
CommentIndex build_comment_index(std::vector<CommentEntry> entries) {
  entries = sorted_unique(std::move(entries));
  CommentIndex index;
  index.records.reserve(entries.size());
  for (const CommentEntry& e : entries) {
    // The 32-bit records of the image hold what a comment source realistically is; past them the
    // rest is left out rather than given wrapped offsets.
    if (index.pool.size() + e.text.size() + e.comment.size() + e.code.size() > UINT32_MAX) break;
    index.records.push_back({static_cast<uint32_t>(index.pool.size()), static_cast<uint32_t>(e.text.size()),
                             static_cast<uint32_t>(e.comment.size()), static_cast<uint32_t>(e.code.size())});
    index.pool += e.text;
    index.pool += e.comment;
    index.pool += e.code;
  }
  return index;
}

Result<std::shared_ptr<const CommentDict>> CommentDict::open(const std::filesystem::path& path) {
  // Taken before mapping: if the file is replaced in between, the registered stamp is the older
  // one, and a later open that sees a different stamp maps again.
  const FileStamp stamp = file_stamp(path);
  RegistryCommentDict& reg = registry_comment_dict();
  // Held to the end, mapping included, so that two threads opening one path share a dictionary
  // instead of mapping the file twice.
  std::lock_guard lock(reg.mutex);
  if (const auto it = reg.files.find(path); it != reg.files.end() && it->second.first == stamp) {
    if (auto alive = it->second.second.lock()) return alive;
  }
  std::error_code ec;
  if (const uint64_t size = std::filesystem::file_size(path, ec); !ec && size < kQcmtHeaderSize) {
    return fail("comment qcmt too short");  // an empty file cannot even be mapped
  }
  Result<MappedFile> mapped = MappedFile::open(path);
  if (!mapped) return fail(mapped.error());
  const MappedFile& file = *mapped;
  const uint64_t length = file.size();
  if (length < kQcmtHeaderSize) return fail("comment qcmt too short");
  if (std::memcmp(file.bytes().data(), "QCMT", 4) != 0) return fail("invalid comment magic");
  const uint32_t version = file.read<uint32_t>(4).value_or(0);
  if (version != kQcmtVersion) return fail("unsupported comment version: {}", version);
  const uint32_t count = file.read<uint32_t>(8).value_or(0);
  const uint64_t entries = file.read<uint32_t>(12).value_or(0);
  const uint64_t pool = file.read<uint32_t>(16).value_or(0);
  // Computed in 64 bits: a count of 0x15555556 takes 4294967304 bytes, which 32 bits would cut to
  // 8. Offsets equal to the length pass, so an empty dictionary of 24 bytes opens. The strings of
  // the records are not checked until entry reads them.
  if (entries + kQcmtEntrySize * count > length || pool > length) return fail("comment qcmt offsets out of range");

  // The constructor is private, which rules out make_shared. The header values were copied out
  // above, because file refers to the object moved from here.
  std::shared_ptr<const CommentDict> dict(new CommentDict(std::move(*mapped), count, entries, pool));
  reg.files[path] = {stamp, dict};
  std::erase_if(reg.files, [](const auto& item) { return item.second.second.expired(); });
  log::info(kCommentLogTarget, "Opened comment dict: {} ({} entries)", path_to_utf8(path), count);
  return dict;
}

// The views point into the mapping and are valid only while this dictionary lives; lookup_one
// copies the comment before it returns.
std::optional<CommentDict::Entry> CommentDict::entry(uint32_t i) const {
  if (i >= count_) return std::nullopt;
  const uint64_t at = entries_offset_ + kQcmtEntrySize * i;
  const auto offset = file_.read<uint32_t>(at);
  const auto text_len = file_.read<uint16_t>(at + 4);
  const auto code_len = file_.read<uint16_t>(at + 6);
  const auto comment_len = file_.read<uint32_t>(at + 8);
  if (!offset || !text_len || !code_len || !comment_len) return std::nullopt;
  // One slice covers the three strings, so a single bounds check is enough and the splits below
  // stay inside it.
  const auto bytes = file_.slice(pool_offset_ + *offset, uint64_t{*text_len} + *comment_len + *code_len);
  if (!bytes) return std::nullopt;
  const std::string_view all(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  Entry e{all.substr(0, *text_len), all.substr(*text_len, *comment_len), all.substr(*text_len + size_t{*comment_len})};
  if (!is_valid_utf8(e.text) || !is_valid_utf8(e.comment) || !is_valid_utf8(e.code)) return std::nullopt;
  return e;
}

std::filesystem::path comment_cache_path(const std::filesystem::path& cache_folder, const std::filesystem::path& source) {
  std::string name = path_to_utf8(source.filename());
  std::string stem;
  if (name.empty()) {
    stem = "comment";
  } else {
    // Removes the last extension, then a ".dict" left at the end: "idioms.dict.yaml" becomes
    // "idioms.dict" and then "idioms". A name without a dot is kept whole.
    stem = name.substr(0, name.rfind('.'));
    if (stem.size() > 4 && stem.ends_with(".dict")) stem.resize(stem.size() - 5);
  }
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::absolute(source, ec).lexically_normal().parent_path();
  if (ec) parent = source.parent_path();
  std::filesystem::path folder = cache_folder;
  if (!parent.empty()) {
    const std::string parent_text = path_to_utf8(parent);
    // The hash covers the parent folder and not the file name, so sources of one folder share a
    // subfolder. Its upper 32 bits become eight hex digits after the folder's name, or stand alone
    // when there is no name, as for a root.
    const uint64_t hash = siphash13({reinterpret_cast<const uint8_t*>(parent_text.data()), parent_text.size()});
    std::string label = path_to_utf8(parent.filename());
    if (label == "." || label == "..") label.clear();
    folder /= path_from_utf8(fmt::format("{}{}{:08x}", label, label.empty() ? "" : "-", hash >> 32));
  }
  return folder / path_from_utf8(stem + ".qcmt");
}

// A pass goes through the sources before the next, looser one starts, so a match by code in the
// last source beats a match by text alone in the first.
std::string lookup_comments(std::span<const CommentSource> sources, std::string_view text, std::string_view code) {
  std::vector<View> views;
  views.reserve(sources.size());
  for (const auto& s : sources) views.push_back(view_of(s));
  if (!code.empty()) {
    for (const View& v : views) {
      if (auto found = lookup_one(v, text, &code)) return std::move(*found);
    }
  }
  for (const View& v : views) {
    if (auto found = lookup_one(v, text, nullptr)) return std::move(*found);
  }
  // Text without ASCII letters, such as "中国", skips this pass. Variants equal to the text or to
  // one another are left out: "bob" leaves "Bob" and "BOB", and "a" leaves just "A".
  if (std::any_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); })) {
    std::vector<std::string> variants;
    for (std::string candidate : {map_case(text, false, false), map_case(text, true, false), map_case(text, true, true)}) {
      if (candidate != text && std::find(variants.begin(), variants.end(), candidate) == variants.end()) {
        variants.push_back(std::move(candidate));
      }
    }
    // The variant is the outer loop, so a lower-case match in the last source comes before a
    // capitalised one in the first. The code plays no part here.
    for (const std::string& variant : variants) {
      for (const View& v : views) {
        if (auto found = lookup_one(v, variant, nullptr)) return std::move(*found);
      }
    }
  }
  return {};
}

}  // namespace kavelune::lexicon
