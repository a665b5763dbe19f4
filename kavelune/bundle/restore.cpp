#include "kavelune/bundle/restore.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <random>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <variant>

#include "kavelune/base/confined_path.h"
#include "kavelune/base/file.h"
#include "kavelune/base/move_file.h"
#include "kavelune/base/new_file.h"
#include "kavelune/base/strict_json.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bundle/archive.h"
#include "kavelune/bundle/entry_path.h"
#include "kavelune/bundle/manifest.h"
#include "kavelune/bundle/staging.h"
#include "kavelune/config/data_dirs.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/scheme/override_lock.h"
#include "kavelune/store/qdict.h"
#include "kavelune/store/stats.h"
#include "kavelune/store/store.h"

namespace kavelune::bundle {
namespace {

using nlohmann::json;

// A file entry, written to its temporary while the bundle is read and moved over its target at
// the end.
struct StagedFile {
  std::filesystem::path target;
  std::filesystem::path temp;
  std::string bytes;  // until written to `temp`
};
// A file entry whose file a later entry of the bundle writes again: applied, nothing to move.
struct Overwritten {};
struct Words {
  std::vector<store::WordRow> rows;
};
struct TempWords {
  std::vector<store::WordRow> rows;
};
struct Freq {
  std::vector<store::FreqRow> rows;
};
struct Shadow {
  std::vector<std::pair<std::string, store::ShadowRecord>> records;
};
struct Phrases {
  std::string document;
};
struct Stats {
  std::vector<std::pair<std::string, store::DailyStats>> days;
};
struct StatsMetaEntry {
  store::StatsMeta meta;
};
using Payload = std::variant<StagedFile, Overwritten, Words, TempWords, Freq, Shadow, Phrases, Stats, StatsMetaEntry>;

struct Step {
  std::string path;
  std::string scheme;
  Payload payload;
};

std::string repaired_utf8(std::string bytes) {
  if (is_valid_utf8(bytes)) return bytes;
  return encode_utf8(decode_utf8(bytes));
}

// Lines split at LF, one CR before it dropped, trimmed; empty lines left out.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Strict, as the store reads its records: a key given twice makes the line unreadable.
std::optional<json> object_line(std::string_view line) {
  Result<json> value = parse_strict_json(line);
  if (!value || !value->is_object()) return std::nullopt;
  return std::move(*value);
}

const std::string* text_member(const json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

std::vector<store::FreqRow> freq_rows(std::string_view text) {
  std::vector<store::FreqRow> rows;
  for (std::string_view line : text_lines(text)) {
    std::optional<json> value = object_line(line);
    if (!value) continue;
    const std::string* code = text_member(*value, "code");
    const std::string* word = text_member(*value, "text");
    if (!code || !word) continue;
    store::FreqRow row{*code, *word, 0, 0};
    if (auto c = value->find("count"); c != value->end() && c->is_number_unsigned()) {
      row.count = static_cast<uint32_t>(c->get<uint64_t>() & 0xFFFFFFFFu);
    }
    if (auto t = value->find("last_used"); t != value->end()) {
      if (t->is_number_integer() && !(t->is_number_unsigned() && t->get<uint64_t>() > INT64_MAX)) {
        row.last_used = t->get<int64_t>();
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::pair<std::string, store::ShadowRecord>> shadow_records(std::string_view text) {
  std::vector<std::pair<std::string, store::ShadowRecord>> records;
  for (std::string_view line : text_lines(text)) {
    std::optional<json> value = object_line(line);
    if (!value) continue;
    const std::string* code = text_member(*value, "code");
    auto rec = value->find("rec");
    if (!code || rec == value->end()) continue;
    Result<store::ShadowRecord> record = store::shadow_record_from_json(*rec);
    if (!record) continue;
    records.emplace_back(*code, std::move(*record));
  }
  return records;
}

// Days whose key is no date are left out: the statistics views read the key as a date. The
// day's record is under "stat"; bundles written before that name it "stats".
std::vector<std::pair<std::string, store::DailyStats>> stats_days(std::string_view text) {
  std::vector<std::pair<std::string, store::DailyStats>> days;
  for (std::string_view line : text_lines(text)) {
    std::optional<json> value = object_line(line);
    if (!value) continue;
    const std::string* date = text_member(*value, "date");
    auto stats = value->find("stat");
    if (stats == value->end()) stats = value->find("stats");
    if (!date || stats == value->end() || !store::parse_day_key(*date)) continue;
    Result<store::DailyStats> day = store::daily_stats_from_json(*stats);
    if (!day) continue;
    days.emplace_back(*date, std::move(*day));
  }
  return days;
}

// Beside the store's file, in the user data folder.
std::filesystem::path restore_journal_path(store::Store& store) { return store.path().parent_path() / "restore.journal"; }

bool lexically_inside(const std::filesystem::path& root, const std::filesystem::path& path) {
  const std::filesystem::path rest = path.lexically_normal().lexically_relative(root.lexically_normal());
  return !rest.empty() && is_confined_relative_path(path_to_utf8(rest));
}

// A journal line names two files by their full paths. Only what a restore stages is taken from
// it: a temporary beside its target (one of the names NewFile::create_fresh tries), the target
// in the user data folder (where the journal lies) or the local data folder's state file. A
// journal that says otherwise moves or removes nothing of the user's.
bool journal_line_allowed(const std::filesystem::path& user_dir, const std::filesystem::path& temp,
                          const std::filesystem::path& target) {
  if (!NewFile::is_fresh_name(extracted_temp_path(target), temp)) return false;
  if (lexically_inside(user_dir, target)) return true;
  const std::optional<std::filesystem::path> local = config::local_data_dir();
  return local && target.lexically_normal() == (*local / "state.toml").lexically_normal();
}

// The journal line of a folder a restore made: "folder", a tab, its full path. Versions that
// know only file lines pass over it (no temporary is named "folder").
constexpr std::string_view kFolderLine = "folder\t";

// The folder below which a journal's folder line may take a folder away: the user data folder
// for one inside it, the local data folder's parent for that folder (the state file's) or one
// inside it; none for any other.
std::optional<std::filesystem::path> journal_folder_root(const std::filesystem::path& user_dir,
                                                         const std::filesystem::path& folder) {
  if (lexically_inside(user_dir, folder)) return user_dir;
  const std::optional<std::filesystem::path> local = config::local_data_dir();
  if (!local) return std::nullopt;
  if (lexically_inside(*local, folder)) return local;
  if (folder.lexically_normal() == local->lexically_normal()) return local->parent_path();
  return std::nullopt;
}

// Moves or removes what a restore killed on the way left: with the store's mark equal to the
// journal's, the store's part committed and the files follow it; else they go.
Result<void> finish_interrupted_restore_locked(store::Store& store) {
  const std::filesystem::path journal = restore_journal_path(store);
  if (!path_exists(journal)) return {};
  Result<std::string> text = read_file(journal);
  if (!text) return std::unexpected(text.error());
  Result<std::optional<std::string>> mark = store.restore_mark();
  if (!mark) return std::unexpected(mark.error());
  size_t start = text->find('\n');
  const bool committed = start != std::string::npos && *mark && **mark == text->substr(0, start);
  std::vector<std::filesystem::path> folders;  // in the order they were made
  while (start != std::string::npos && start + 1 < text->size()) {
    const size_t end = std::min(text->find('\n', start + 1), text->size());
    const std::string line = text->substr(start + 1, end - start - 1);
    start = end < text->size() ? end : std::string::npos;
    if (line.starts_with(kFolderLine)) {
      folders.push_back(path_from_utf8(line.substr(kFolderLine.size())));
      continue;
    }
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::filesystem::path temp = path_from_utf8(line.substr(0, tab));
    const std::filesystem::path target = path_from_utf8(line.substr(tab + 1));
    if (!journal_line_allowed(journal.parent_path(), temp, target)) continue;
    const platform::EntryKind kind = platform::entry_kind(temp);
    if (kind == platform::EntryKind::Missing) continue;  // moved before the kill
    // Only the file the restore wrote: a link there since is neither moved (Wine would move
    // what it points at) nor followed.
    if (kind != platform::EntryKind::File) {
      return fail("cannot finish the interrupted restore at {}: {}", path_to_utf8(target),
                  platform::os_error_text(platform::kLinkNotFollowed));
    }
    if (committed) {
      if (const std::error_code ec = move_file_over(temp, target)) {
        return fail("cannot finish the interrupted restore at {}: {}", path_to_utf8(target), ec.message());
      }
    } else if (const uint32_t code = platform::delete_file(temp); code != 0) {
      return fail("cannot finish the interrupted restore at {}: {}", path_to_utf8(target), platform::os_error_text(code));
    }
  }
  // The deepest first; one that a moved file or the user has filled since stays.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    if (const auto root = journal_folder_root(journal.parent_path(), *folder)) remove_made_folder(*root, *folder);
  }
  if (const uint32_t code = platform::delete_file(journal); code != 0 && platform::path_exists(journal)) {
    return fail("cannot remove {}: {}", path_to_utf8(journal), platform::os_error_text(code));
  }
  if (*mark) return store.clear_restore_mark();
  return {};
}

// The scheme whose own file an entry writes: "schemas/<id>.schema.toml" or
// "schema_overrides/<id>.toml".
std::optional<std::string> scheme_of_file_entry(std::string_view type, std::string_view path) {
  std::string_view prefix, suffix;
  if (type == "schema_file") {
    prefix = "schemas/", suffix = ".schema.toml";
  } else if (type == "schema_override_file") {
    prefix = "schema_overrides/", suffix = ".toml";
  } else {
    return std::nullopt;
  }
  if (!path.starts_with(prefix) || !path.ends_with(suffix) || path.size() <= prefix.size() + suffix.size()) {
    return std::nullopt;
  }
  const std::string_view id = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  if (id.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
  return std::string(id);
}

std::mutex& restore_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The journal of a restore, written as the restore goes and flushed line by line: its mark
// first, then each folder and each temporary once the restore has made it, so that it names
// only what is the restore's own (never what stood at a name before) and leaves nothing made
// unnamed but for the moment between a making and its line. Removed at the end unless a file
// could not be moved, which the next start then finishes.
struct JournalGuard {
  std::optional<NewFile> file;
  bool keep = false;
  ~JournalGuard() {
    if (file && keep) file->keep();  // else dropping the file removes it
  }
  Result<void> add(std::string_view line) { return file->write_and_sync(line); }
};

// What the reading of a bundle takes from it, before anything changes.
struct RestorePlan {
  std::vector<Step> steps;
  std::vector<std::string> conflicts;       // file entries left alone (merging, target exists)
  std::vector<std::string> locked_schemes;  // whose scheme or override file is written
};

// 1. Read, check and parse every taken entry; nothing of the user's changes yet.
Result<RestorePlan> read_taken_entries(ArchiveReader& archive, const Manifest& manifest, const RestoreTargets& targets,
                                       bool replace, const std::optional<std::vector<std::string>>& sections) {
  RestorePlan plan;
  std::map<std::filesystem::path, size_t> staged_at;  // target -> the step that writes it
  for (const ContentEntry& entry : manifest.contents) {
    if (sections && std::find(sections->begin(), sections->end(), section_of_type(entry.type)) == sections->end()) {
      continue;
    }
    Result<std::string> bytes = archive.read(entry.path);
    if (!bytes) return std::unexpected(bytes.error());
    Step step{entry.path, scheme_of_meta(entry.meta), StagedFile{}};
    const std::string& t = entry.type;
    const bool per_scheme = t == "dict" || t == "temp" || t == "freq" || t == "shadow";
    if (per_scheme && step.scheme.empty()) continue;

    std::optional<std::filesystem::path> target;
    bool file = true;
    if (t == "config") {
      target = targets.config;
    } else if (t == "compat") {
      target = targets.compat;
    } else if (t == "state") {
      target = targets.state;
    } else if (t == "schema_file" || t == "schema_override_file" || t == "theme_file") {
      const auto& [folder, prefix] = t == "schema_file"            ? std::pair{&targets.schemas, "schemas/"}
                                     : t == "schema_override_file" ? std::pair{&targets.schema_overrides, "schema_overrides/"}
                                                                   : std::pair{&targets.themes, "themes/"};
      Result<std::string> rest = check_entry_path(entry.path, prefix);
      if (!rest) return std::unexpected(rest.error());
      if (*folder) {
        Result<std::filesystem::path> joined = join_inside(**folder, *rest);
        if (!joined) return std::unexpected(joined.error());
        target = std::move(*joined);
      }
    } else {
      file = false;
    }
    if (file) {
      if (!target) continue;
      // In manifest order: when merging, a file an earlier entry writes exists by the time a
      // later entry for it comes; when replacing, the later entry writes over it.
      const auto earlier = staged_at.find(*target);
      if (!replace && (earlier != staged_at.end() || path_exists(*target))) {
        plan.conflicts.push_back(entry.path);
        continue;
      }
      if (earlier != staged_at.end()) plan.steps[earlier->second].payload = Overwritten{};
      staged_at.insert_or_assign(*target, plan.steps.size());
      if (std::optional<std::string> id = scheme_of_file_entry(t, entry.path)) plan.locked_schemes.push_back(std::move(*id));
      step.payload = StagedFile{*target, {}, std::move(*bytes)};
    } else if (t == "dict" || t == "temp") {
      Result<store::SectionRows<store::WordRow>> rows = store::parse_word_section(repaired_utf8(std::move(*bytes)), "words");
      if (!rows) return std::unexpected(rows.error());
      if (t == "dict") {
        step.payload = Words{std::move(rows->rows)};
      } else {
        step.payload = TempWords{std::move(rows->rows)};
      }
    } else if (t == "freq") {
      step.payload = Freq{freq_rows(repaired_utf8(std::move(*bytes)))};
    } else if (t == "shadow") {
      step.payload = Shadow{shadow_records(repaired_utf8(std::move(*bytes)))};
    } else if (t == "phrase") {
      std::string document = repaired_utf8(std::move(*bytes));
      if (Result<void> header = store::check_qdict_header(store::qdict_header(document)); !header) {
        return std::unexpected(header.error());
      }
      step.payload = Phrases{std::move(document)};
    } else if (t == "stats") {
      step.payload = Stats{stats_days(repaired_utf8(std::move(*bytes)))};
    } else if (t == "stats_meta") {
      if (!replace) continue;
      Result<store::StatsMeta> meta = store::parse_stats_meta(*bytes);
      if (!meta) return std::unexpected(meta.error());
      step.payload = StatsMetaEntry{std::move(*meta)};
    } else {
      continue;  // a type this version does not know
    }
    plan.steps.push_back(std::move(step));
  }
  return plan;
}

// 2. The store's part, in manifest order and in one transaction: a restore that fails or is
// killed on the way leaves the store as it was. A replacing restore clears each kind of data
// the bundle carries once, before its first entry; the statistics clear covers the all-time
// totals too, so it happens at whichever of the two statistics entries comes first. The
// journal beside the store names the staged files and the folders made for them, so that a
// restore killed after the commit moves the files at the next start (and one killed before
// removes them and the folders).
Result<std::set<std::string>> apply_store_part(store::Store& store, std::vector<Step>& steps, bool replace,
                                               Staging& staging, JournalGuard& journal) {
  const std::string mark = fmt::format("{:x}-{:x}", static_cast<uint64_t>(std::time(nullptr)), std::random_device{}());
  const std::filesystem::path journal_path = restore_journal_path(store);
  auto journal_file = NewFile::create(journal_path);
  if (!journal_file) return fail("cannot write {}: {}", path_to_utf8(journal_path), journal_file.error().reason);
  journal.file.emplace(std::move(*journal_file));
  if (Result<void> noted = journal.add(mark + "\n"); !noted) return std::unexpected(noted.error());
  staging.note_folder = [&](const std::filesystem::path& folder) {
    return journal.add(fmt::format("{}{}\n", kFolderLine, path_to_utf8(folder)));
  };
  staging.note_temp = [&](const std::filesystem::path& temp, const std::filesystem::path& target) {
    return journal.add(path_to_utf8(temp) + "\t" + path_to_utf8(target) + "\n");
  };
  for (Step& step : steps) {
    auto* file = std::get_if<StagedFile>(&step.payload);
    if (!file) continue;
    Result<std::filesystem::path> temp = stage_file(file->target, file->bytes, staging);
    if (!temp) return std::unexpected(temp.error());
    file->temp = std::move(*temp);
    file->bytes = std::string();
  }
  std::set<std::string> touched;
  Result<void> stored = store.apply_in_one_transaction([&]() -> Result<void> {
    std::set<std::string> cleared;
    std::set<std::string> seen_days;
    bool days_listed = false;
    touched.clear();
    for (Step& step : steps) {
      const auto clear_once = [&](const std::string& label, auto&& clear) -> Result<void> {
        if (!replace || !cleared.insert(label).second) return {};
        auto done = clear();
        if (!done) return std::unexpected(done.error());
        return {};
      };
      Result<void> applied = std::visit(
          [&]<typename P>(P& p) -> Result<void> {
            if constexpr (std::is_same_v<P, StagedFile> || std::is_same_v<P, Overwritten>) {
              return {};
            } else if constexpr (std::is_same_v<P, Words>) {
              if (auto r = clear_once("dict:" + step.scheme, [&] { return store.clear_user_words(step.scheme); }); !r) return r;
              auto imported = store.import_user_words(step.scheme, p.rows);
              if (!imported) return std::unexpected(imported.error());
              return {};
            } else if constexpr (std::is_same_v<P, TempWords>) {
              if (auto r = clear_once("temp:" + step.scheme, [&] { return store.clear_temp_words(step.scheme); }); !r) return r;
              for (const store::WordRow& row : p.rows) {
                const store::SyllableCode code = store::split_syllable_code(row.code);
                auto learned = store.learn_temp_word(step.scheme, code.code, row.text, row.weight, code.syllable_mask);
                if (!learned) return std::unexpected(learned.error());
              }
              return {};
            } else if constexpr (std::is_same_v<P, Freq>) {
              if (auto r = clear_once("freq:" + step.scheme, [&] { return store.clear_freq(step.scheme); }); !r) return r;
              return store.merge_freq(step.scheme, p.rows);
            } else if constexpr (std::is_same_v<P, Shadow>) {
              if (auto r = clear_once("shadow:" + step.scheme, [&] { return store.clear_shadow(step.scheme); }); !r) return r;
              for (const auto& [code, record] : p.records) {
                for (auto pin = record.pinned.rbegin(); pin != record.pinned.rend(); ++pin) {
                  std::optional<std::string_view> cand_id;
                  if (pin->cand_id) cand_id = *pin->cand_id;
                  if (auto r = store.pin_candidate(step.scheme, code, pin->word, cand_id, pin->position); !r) return r;
                }
                for (const std::string& word : record.deleted) {
                  if (auto r = store.hide_candidate(step.scheme, code, word); !r) return r;
                }
              }
              return {};
            } else if constexpr (std::is_same_v<P, Phrases>) {
              if (auto r = clear_once("phrase", [&] { return store.clear_user_phrases(); }); !r) return r;
              auto imported = store::import_phrases(store, p.document);
              if (!imported) return std::unexpected(imported.error());
              return {};
            } else if constexpr (std::is_same_v<P, Stats>) {
              if (auto r = clear_once("stats", [&] { return store.clear_stats(); }); !r) return r;
              if (!replace && !days_listed) {
                auto stored = store.list_daily_stats("0000-01-01", "9999-12-31");
                if (!stored) return std::unexpected(stored.error());
                for (const auto& day : *stored) seen_days.insert(day.first);
                days_listed = true;
              }
              for (const auto& [date, day] : p.days) {
                if (!replace && !seen_days.insert(date).second) continue;
                if (auto r = store.put_daily_stats(date, day); !r) return r;
              }
              return {};
            } else {
              if (auto r = clear_once("stats", [&] { return store.clear_stats(); }); !r) return r;
              return store.put_stats_meta(p.meta);
            }
          },
          step.payload);
      if (!applied) return applied;
      const bool per_scheme = std::holds_alternative<Words>(step.payload) || std::holds_alternative<TempWords>(step.payload) ||
                              std::holds_alternative<Freq>(step.payload) || std::holds_alternative<Shadow>(step.payload);
      if (per_scheme) touched.insert(step.scheme);
    }
    return {};
  }, mark);
  if (!stored) return std::unexpected(stored.error());
  return touched;
}

// 3. The files, each moved over its target in one step.
Result<void> move_staged_files(const std::vector<Step>& steps, std::vector<std::string> locked_schemes,
                               JournalGuard& journal_guard, std::vector<std::string>& restored) {
  const scheme::SchemaOverrideLocks override_locks(std::move(locked_schemes));
  for (const Step& step : steps) {
    if (const auto* file = std::get_if<StagedFile>(&step.payload)) {
      // The service may be reading the target (a configuration it reloads) at that moment. The
      // temporary was made where nothing stood; one swapped for a link since is not moved.
      const std::error_code ec = platform::entry_kind(file->temp) == platform::EntryKind::File
                                     ? move_file_over(file->temp, file->target)
                                     : std::error_code(ELOOP, std::generic_category());
      if (ec) {
        journal_guard.keep = true;  // the next start moves the rest
        return fail("cannot replace {}: {}", path_to_utf8(file->target), ec.message());
      }
    }
    restored.push_back(step.path);
  }
  return {};
}

}  // namespace

Result<void> finish_interrupted_restore(store::Store& store) {
  std::lock_guard lock(restore_mutex());
  return finish_interrupted_restore_locked(store);
}

std::string_view section_of_type(std::string_view type) {
  if (type == "compat") return "config";
  if (type == "stats_meta") return "stats";
  if (type == "schema_file" || type == "schema_override_file") return "schemas";
  if (type == "theme_file") return "themes";
  return type;
}

Result<RestoreReport> restore_backup_bundle(const std::filesystem::path& archive_path, store::Store& store,
                                            const RestoreTargets& targets, bool replace,
                                            const std::optional<std::vector<std::string>>& sections) {
  std::unique_lock lock(restore_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return fail("另一个备份恢复正在进行,请稍后再试");
  if (Result<void> finished = finish_interrupted_restore_locked(store); !finished) return std::unexpected(finished.error());

  Result<ArchiveReader> archive = ArchiveReader::open(archive_path);
  if (!archive) return std::unexpected(archive.error());
  Result<Manifest> manifest = read_bundle_manifest(*archive);
  if (!manifest) return std::unexpected(manifest.error());
  if (manifest->kind != ArchiveKind::Backup) return fail("不是整机备份(kind={})", kind_display_name(manifest->kind));

  Result<RestorePlan> plan = read_taken_entries(*archive, *manifest, targets, replace, sections);
  if (!plan) return std::unexpected(plan.error());
  RestoreReport report;
  report.conflicts = std::move(plan->conflicts);
  // Declared in this order, a failure removes the journal first and then the temporaries.
  Staging staging;
  JournalGuard journal_guard;
  Result<std::set<std::string>> touched = apply_store_part(store, plan->steps, replace, staging, journal_guard);
  if (!touched) return std::unexpected(touched.error());
  if (Result<void> moved = move_staged_files(plan->steps, std::move(plan->locked_schemes), journal_guard, report.restored);
      !moved) {
    return std::unexpected(moved.error());
  }
  staging.keep();
  report.schemas_touched.assign(touched->begin(), touched->end());
  (void)store.clear_restore_mark();  // the journal is gone: the mark means nothing any more
  return report;
}

}  // namespace kavelune::bundle
