/*
 * Gathers a user's settings files, the store's data and the schema and theme folders into one zip
 * bundle. Each entry passes through a single Admission, which keeps the names, bytes and count
 * taken so far and asks what a restore would ask. An entry it refuses is noted in the outcome's
 * left_out with the reason and the export goes on, while a failed read, store query or write ends
 * the export at once. The order is fixed: settings, then each scheme's data, phrases, statistics,
 * folders, and the writer's finish last.
 */
#include "kavelune/bundle/backup.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <system_error>

#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bundle/archive.h"
#include "kavelune/bundle/entry_path.h"
#include "kavelune/bundle/manifest.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/store/qdict.h"
#include "kavelune/store/stats_export.h"
#include "kavelune/store/store.h"

namespace kavelune::bundle {
namespace {

using nlohmann::json;

// The compact form keeps a value on one line, which the .jsonl entries rely on. With the `replace`
// handler, invalid UTF-8 becomes U+FFFD; the default handler would throw.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The error_code overload makes a missing or unreadable path come out as false instead of an
// exception. The check follows symbolic links, so a link to a regular file counts as one.
bool names_regular_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// A JSON string as `dump` writes it; the common text that needs no escape skips building a
// JSON value (a backup writes hundreds of thousands of them).
void append_json_text(std::string& out, std::string_view text) {
  // The cast matters where char is signed: a UTF-8 byte such as 0xE5 would be negative there,
  // compare below 0x20 and send all Chinese text down the slow path. Invalid UTF-8 takes the slow
  // path on purpose, to have its bad bytes replaced.
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
  }) && is_valid_utf8(text);
  if (!plain) {
    out += dump(json(text));
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// The keys in byte order, as `dump` orders an object's.
std::string freq_lines(const std::vector<store::FreqRow>& rows) {
  // A row with code "a", count 3, last_used 5 and text "工" becomes
  // {"code":"a","count":3,"last_used":5,"text":"工"}. A newline inside a text is escaped, so a row
  // never spreads over two lines.
  std::string out;
  for (const store::FreqRow& row : rows) {
    out += R"({"code":)";
    append_json_text(out, row.code);
    fmt::format_to(std::back_inserter(out), R"(,"count":{},"last_used":{},"text":)", row.count, row.last_used);
    append_json_text(out, row.text);
    out += "}\n";
  }
  return out;
}

std::string shadow_lines(const std::vector<std::pair<std::string, store::ShadowRecord>>& records) {
  std::string out;
  for (const auto& [code, record] : records) {
    // Begun as an array so that a record without pins writes "pinned":[]; a default json value
    // would write null.
    json pinned = json::array();
    for (const store::ShadowPin& pin : record.pinned) {
      json item{{"position", pin.position}, {"word", pin.word}};
      if (pin.cand_id) item["cand_id"] = *pin.cand_id;
      pinned.push_back(std::move(item));
    }
    out += dump(json{{"code", code}, {"rec", json{{"deleted", record.deleted}, {"pinned", std::move(pinned)}}}});
    out += '\n';
  }
  return out;
}

// What the restore of this bundle will ask of every entry, asked before the entry is written.
class Admission {
 public:
  // The manifest's name is taken before any entry, so later names are checked against it as well;
  // count_ starts at 1 for the same reason.
  Admission() { (void)names_.take(kManifestEntry); }

  // The restore's refusal of an entry of `size` bytes named `path` (a file entry when `prefix`
  // is not empty), beside the entries taken so far.
  Result<void> check(std::string_view path, std::string_view prefix, uint64_t size) const {
    // Asked first because the refusals further down put the name into their texts as it stands.
    if (!is_valid_utf8(path)) return fail("stream did not contain valid UTF-8: {}", encode_utf8(decode_utf8(path)));
    if (Result<void> bounded = check_entry_bounds(path); !bounded) return bounded;
    if (!prefix.empty()) {
      if (Result<std::string> rest = check_entry_path(path, prefix); !rest) return std::unexpected(rest.error());
    }
    if (size > limits_.entry_bytes) return std::unexpected(entry_too_large_error(limits_, path));
    // Subtracting cannot wrap: take follows a passed check, so total_ stays at or below the limit,
    // whereas total_ + size could overflow. With 900 MiB taken of 1 GiB, 124 MiB are left, so a
    // 200 MiB entry passes the line above and is refused here.
    if (size > limits_.total_bytes - total_) return std::unexpected(archive_too_large_error(limits_, path));
    // With the manifest counted from the start, a limit of 10,000 leaves room for 9,999 other
    // entries.
    if (count_ >= limits_.entries) return fail("归档条目过多(最多 {} 个): {}", limits_.entries, path);
    return names_.check(path);
  }
  // Call it once per entry, after check has passed. check itself records nothing, so the same
  // entry may be checked twice without being counted twice.
  void take(std::string_view path, uint64_t size) {
    (void)names_.take(path);
    total_ += size;
    ++count_;
  }

 private:
  ArchiveLimits limits_;
  EntryNames names_;
  uint64_t total_ = 0;
  uint64_t count_ = 1;  // the manifest
};

}  // namespace

// The two days go through dump to become valid JSON values; the other fields are printed directly.
std::string stats_meta_json(const store::StatsMeta& m) {
  return fmt::format(R"({{"total_chars":{},"first_day":{},"streak_current":{},"streak_max":{},"streak_last_day":{},"max_speed":{}}})",
                     m.total_chars, dump(m.first_day), m.streak_current, m.streak_max, dump(m.streak_last_day),
                     m.max_speed);
}

// Returns pairs of entry name and path on disk, sorted by name: sub\a.toml under the themes folder
// becomes "themes/sub/a.toml". Links are not followed; their names are appended to `links` when it
// is given, after whatever it already holds.
Result<std::vector<std::pair<std::string, std::filesystem::path>>> collect_dir_files(
    const std::filesystem::path& folder, std::string_view prefix, std::vector<std::string>* links) {
  auto entries = platform::list_tree(folder);
  if (!entries) return fail("cannot list {}: {}", path_to_utf8(folder), platform::os_error_text(entries.error()));
  std::vector<std::pair<std::string, std::filesystem::path>> files;
  std::vector<std::string> passed_over;
  for (platform::DirEntry& entry : *entries) {
    // Folders get no entry of their own, so an empty one leaves no trace in the result.
    if (entry.kind != platform::EntryKind::File && entry.kind != platform::EntryKind::Link) continue;
    std::string rel = path_to_utf8(entry.path.lexically_relative(folder));
    std::replace(rel.begin(), rel.end(), '\\', '/');
    if (entry.kind == platform::EntryKind::Link) {
      passed_over.push_back(std::string(prefix) + rel);
    } else {
      files.emplace_back(std::string(prefix) + rel, std::move(entry.path));
    }
  }
  // Sorting makes the result independent of the order of the walk, and it settles which files
  // reach the admission limits first.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::sort(passed_over.begin(), passed_over.end());
  if (links) links->insert(links->end(), passed_over.begin(), passed_over.end());
  return files;
}

Result<BackupOutcome> export_backup_bundle(store::Store& store, const BackupSources& sources,
                                           const std::filesystem::path& output, std::string_view created_at,
                                           bool include_stats, bool include_state) {
  Result<BundleWriter> writer = BundleWriter::open(output, std::string(created_at));
  if (!writer) return std::unexpected(writer.error());
  BackupOutcome outcome{output, {}, {}};
  Admission admission;
  // False when the entry is left out.
  const auto admitted = [&](std::string_view path, std::string_view prefix, uint64_t size) {
    // The name is decoded and encoded again for the record, since it may be refused for being
    // invalid UTF-8.
    Result<void> ok = admission.check(path, prefix, size);
    if (!ok) outcome.left_out.push_back(LeftOut{encode_utf8(decode_utf8(path)), ok.error().message});
    return ok.has_value();
  };
  const auto add = [&](std::string_view path, std::string bytes, std::string_view type, std::string meta = {},
                       std::string_view prefix = {}) -> Result<void> {
    // Leaving an entry out still returns success, so callers see an error only when the writer
    // fails.
    if (!admitted(path, prefix, bytes.size())) return {};
    // Must come before the bytes are moved into the writer, while their size can still be read.
    admission.take(path, bytes.size());
    if (Result<void> added = writer->add_entry(path, std::move(bytes), type, std::move(meta)); !added) return added;
    outcome.entries.emplace_back(path);
    return {};
  };
  const auto add_file = [&](const std::optional<std::filesystem::path>& source, std::string_view path,
                            std::string_view type) -> Result<void> {
    // A source that is unset or no regular file is passed over without a note in left_out.
    if (!source || !names_regular_file(*source)) return {};
    Result<std::string> bytes = read_file(*source);
    if (!bytes) return std::unexpected(bytes.error());
    return add(path, std::move(*bytes), type);
  };

  if (Result<void> r = add_file(sources.config, "config/config.toml", "config"); !r) return std::unexpected(r.error());
  if (Result<void> r = add_file(sources.compat, "config/compat.toml", "compat"); !r) return std::unexpected(r.error());
  if (include_state) {
    if (Result<void> r = add_file(sources.state, "state/state.toml", "state"); !r) return std::unexpected(r.error());
  }

  Result<std::vector<std::string>> schemes = store.list_user_data_schemes();
  if (!schemes) return std::unexpected(schemes.error());
  // Each scheme is offered four entries, user words, temporary words, frequencies and shadow
  // records, even when one of them has no rows.
  for (const std::string& id : *schemes) {
    const std::string meta = scheme_meta(id);
    // Each entry's rows are let go before the entry is compressed: the rows of 100k words take
    // several times the room of their text.
    std::string text;
    {
      Result<std::vector<store::WordRow>> words = store.export_user_words(id);
      if (!words) return std::unexpected(words.error());
      text = store::write_qdict_words(*words, created_at);
    }
    if (Result<void> r = add("userdata/user_words/" + id + ".qdict", std::move(text), "dict", meta); !r) {
      return std::unexpected(r.error());
    }
    {
      Result<std::vector<store::WordEntry>> temps = store.scan_temp_words(id, {}, 0);
      if (!temps) return std::unexpected(temps.error());
      std::vector<store::WordRow> temp_rows;
      temp_rows.reserve(temps->size());
      for (const store::WordEntry& e : *temps) {
        // Temporary words are turned into the row type of the user words so that both go through
        // the same qdict writer.
        temp_rows.push_back(store::WordRow{store::join_syllable_code(e.code, e.syllable_mask), e.word, e.weight, 0});
      }
      // Frees the strings of the first set before the text is built, so the words are not held
      // three times over.
      temps->clear();
      text = store::write_qdict_words(temp_rows, created_at);
    }
    if (Result<void> r = add("userdata/temp_words/" + id + ".qdict", std::move(text), "temp", meta); !r) {
      return std::unexpected(r.error());
    }
    {
      Result<store::FreqPage> freq = store.scan_freq(id, {}, 0, 0);
      if (!freq) return std::unexpected(freq.error());
      text = freq_lines(freq->rows);
    }
    if (Result<void> r = add("userdata/freq/" + id + ".jsonl", std::move(text), "freq", meta); !r) {
      return std::unexpected(r.error());
    }
    Result<std::vector<std::pair<std::string, store::ShadowRecord>>> shadow = store.list_shadow(id);
    if (!shadow) return std::unexpected(shadow.error());
    if (Result<void> r = add("userdata/shadow/" + id + ".jsonl", shadow_lines(*shadow), "shadow", meta); !r) {
      return std::unexpected(r.error());
    }
  }

  // Phrases are exported once for the whole store, not per scheme.
  Result<std::string> phrases = store::export_user_phrases(store, created_at);
  if (!phrases) return std::unexpected(phrases.error());
  if (Result<void> r = add("userdata/phrases.qdict", std::move(*phrases), "phrase"); !r) return std::unexpected(r.error());

  if (include_stats) {
    Result<std::string> days = store::write_stats_jsonl(store);
    if (!days) return std::unexpected(days.error());
    if (Result<void> r = add("userdata/stats.jsonl", std::move(*days), "stats"); !r) return std::unexpected(r.error());
    Result<store::StatsMeta> meta = store.get_stats_meta();
    if (!meta) return std::unexpected(meta.error());
    if (Result<void> r = add("userdata/stats_meta.json", stats_meta_json(*meta), "stats_meta"); !r) {
      return std::unexpected(r.error());
    }
  }

  // The tuples hold pointers to the optional paths, hence the double dereference below. An unset
  // or absent folder is skipped.
  for (auto [folder, prefix, type] : {std::tuple{&sources.schemas, "schemas/", "schema_file"},
                                      std::tuple{&sources.schema_overrides, "schema_overrides/", "schema_override_file"},
                                      std::tuple{&sources.themes, "themes/", "theme_file"}}) {
    if (!*folder || !is_folder(**folder)) continue;
    std::vector<std::string> links;
    auto files = collect_dir_files(**folder, prefix, &links);
    if (!files) return std::unexpected(files.error());
    for (const auto& [name, path] : *files) {
      std::error_code ec;
      const uintmax_t size = std::filesystem::file_size(path, ec);
      // A 300 MiB file is turned away here from its size alone. If the size cannot be had, 0 is
      // passed and the decision falls to add, which checks again with the bytes really read, as
      // the file may have grown meanwhile.
      if (!admitted(name, prefix, ec ? 0 : size)) continue;  // not read at all
      // Read from the folder down by handle: a file or a folder on its way swapped for a link
      // since the walk is left out too, never read through.
      auto bytes = platform::read_file_below(**folder, path.lexically_relative(**folder));
      if (!bytes && bytes.error() == platform::kLinkNotFollowed) {
        links.push_back(name);
        continue;
      }
      // Unlike a link, any other read failure ends the whole export.
      if (!bytes) return fail("cannot open {}: {}", path_to_utf8(path), platform::os_error_text(bytes.error()));
      if (Result<void> r = add(name, std::move(*bytes), type, {}, prefix); !r) return std::unexpected(r.error());
    }
    // Reported after the loop because the reads above may have added links to those the walk
    // found.
    for (const std::string& name : links) outcome.left_out.push_back(LeftOut{name, "链接，未备份"});
  }

  // Reached only when every entry was added or left out; the error returns above all go without
  // it.
  if (Result<void> finished = writer->finish(); !finished) return std::unexpected(finished.error());
  return outcome;
}

}  // namespace kavelune::bundle
