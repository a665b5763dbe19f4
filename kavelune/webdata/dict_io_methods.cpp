// The export and import of a scheme's user data as one text document, or of a word list from
// elsewhere.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "kavelune/base/time.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/program_ops.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/quick/program.h"
#include "kavelune/scheme/schema_load.h"
#include "kavelune/store/import_formats.h"
#include "kavelune/store/qdict.h"
#include "kavelune/store/store.h"
#include "kavelune/webdata/conventions.h"
#include "kavelune/webdata/data_methods.h"
#include "kavelune/webdata/data_params.h"

namespace kavelune::webdata {
namespace {

using nlohmann::json;
using store::WordEntry;

// A merge writes this many rows per transaction, so that key handling, which needs the store's
// one lock for learning, never waits behind a whole import.
constexpr size_t kMergeChunkRows = 2000;

// Both tables are indexed by the numeric value of UserDataSection, so their order must follow that
// enum. This one holds the section names as a document spells them, the next one the "key" values
// in the preview's answer.
constexpr std::string_view kSectionNames[] = {"words", "temp_words", "freq", "shadow"};
constexpr std::string_view kSectionKeys[] = {"userWords", "tempWords", "freq", "shadow"};

// A scheme that cannot be loaded counts as "codetable". Its export then takes all four sections by
// default, and an import compares the document's engine type with "codetable".
std::string scheme_engine_type(coordinator::Coordinator& c, std::string_view id) {
  auto& m = c.engines();
  auto schema = scheme::load_schema(id, m.resource_dir(), m.overrides_dir(), m.user_data_dir());
  return schema ? std::string(schema_engine_label(*schema)) : std::string("codetable");
}

// Used only for the refusal text in `dict_import`; a type outside the three known ones is shown as
// "未知" instead of failing.
std::string_view engine_display_name(std::string_view type) {
  if (type == "pinyin") return "拼音";
  if (type == "codetable") return "码表";
  if (type == "mixed") return "混输";
  return "未知";
}

// The mask a frequency row borrows from the word of the same code and text.
uint64_t borrowed_mask(store::Store& st, std::string_view key, std::string_view code, std::string_view text) {
  // User words win over temporary ones. A failed lookup is treated like a missing word and falls
  // through to the next source, so a frequency row is still exported, with mask 0, when neither
  // source has its text.
  if (auto user = st.lookup_user_words(key, code)) {
    if (auto mask = store::find_word_entry(std::move(*user), text)) return *mask;
  }
  if (auto temp = st.lookup_temp_words(key, code)) {
    if (auto mask = store::find_word_entry(std::move(*temp), text)) return *mask;
  }
  return 0;
}

// Fills the one field of `out` that belongs to the section and leaves the others untouched, so the
// caller may ask for sections in any order. A store error ends the call before that field is set.
Result<void> read_export_section(store::Store& st, std::string_view key, UserDataSection section,
                                 store::ExportSections& out) {
  switch (section) {
    case UserDataSection::UserWords:
      return {};  // `dict_export` writes them straight from the store
    case UserDataSection::TempWords: {
      KV_TRY(words, st.scan_temp_words(key, {}, 0));
      std::vector<store::WordRow> rows;
      rows.reserve(words->size());
      for (const WordEntry& w : *words) {
        rows.push_back({store::join_syllable_code(w.code, w.syllable_mask), w.word, w.weight, w.count});
      }
      out.temp_words = std::move(rows);
      return {};
    }
    case UserDataSection::Freq: {
      KV_TRY(page, st.scan_freq(key, {}, 0, 0));
      for (store::FreqRow& row : page->rows) {
        // A frequency row has no syllable mask of its own, unlike a word entry. The lookup uses
        // the stored code, which is replaced by the joined form only after the mask has been
        // found.
        row.code = store::join_syllable_code(row.code, borrowed_mask(st, key, row.code, row.text));
      }
      out.freq = std::move(page->rows);
      return {};
    }
    case UserDataSection::Shadow: {
      KV_TRY(records, st.list_shadow(key));
      std::vector<store::ShadowRow> rows;
      // Each code is flattened into its pins followed by its deletions, one row per rule;
      // `import_document_section` applies such rows in the order they are parsed.
      for (const auto& [code, record] : *records) {
        for (const auto& pin : record.pinned) {
          // The position is capped before it is narrowed to 32 bits: 3000000000 becomes
          // 2147483647, where a bare cast would give a negative number.
          rows.push_back({"pin", code, pin.word, static_cast<int32_t>(std::min<uint64_t>(pin.position, INT32_MAX)),
                          pin.cand_id});
        }
        for (const std::string& word : record.deleted) rows.push_back({"del", code, word, 0, std::nullopt});
      }
      out.shadow = std::move(rows);
      return {};
    }
  }
  return {};
}

// Word lists from elsewhere may hold command-bar programs as word texts; picking such a word
// would run its actions, so they stay out of an import and count as skipped.
uint64_t drop_program_rows(std::vector<store::WordRow>& rows) {
  // Works on the rows in place, so callers must take the row count after this call if they want
  // the kept rows only. Import and preview both use it, which keeps their skipped counts in step.
  const quick::ProgramOps& ops = coordinator::display_program_ops();
  const size_t before = rows.size();
  std::erase_if(rows, [&](const store::WordRow& r) { return quick::is_program_text(ops, r.text); });
  return before - rows.size();
}

// Replacing is one transaction: the old rows stay unless the new ones are all written.
Result<store::WordImportCounts> write_user_words(store::Store& st, std::string_view key,
                                                 const std::vector<store::WordRow>& rows, bool replace) {
  store::WordImportCounts total;
  if (replace) {
    auto done = st.apply_in_one_transaction([&]() -> Result<void> {
      total = {};
      // The clear must come before the import and inside the same body. Handing its error back out
      // of the body makes the whole replacement fail, rather than merging into the old rows.
      if (auto cleared = st.clear_user_words(key); !cleared) return std::unexpected(cleared.error());
      KV_TRY(counts, st.import_user_words(key, rows));
      total = *counts;
      return {};
    });
    if (!done) return std::unexpected(done.error());
    return total;
  }
  // With 4500 rows the chunks start at 0, 2000 and 4000 and hold 2000, 2000 and 500 rows; the
  // store is given 1, 2001 and 4001 as the number of the first row. The `at == 0` test lets an
  // empty list make one call with no rows. An error in a later chunk leaves the earlier chunks
  // written.
  for (size_t at = 0; at < rows.size() || at == 0; at += kMergeChunkRows) {
    const size_t n = std::min(kMergeChunkRows, rows.size() - at);
    KV_TRY(counts, st.import_user_words(key, std::span(rows).subspan(at, n), at + 1));
    total.added += counts->added;
    total.updated += counts->updated;
    total.unchanged += counts->unchanged;
    if (rows.empty()) break;
  }
  return total;
}

// A word list from elsewhere is read and written a chunk at a time, so that its rows are never
// all held at once; replacing still clears and writes in one transaction. The counts and the
// rows skipped.
Result<std::pair<store::WordImportCounts, uint64_t>> import_word_list(store::Store& st, std::string_view key,
                                                                      std::string_view content, bool replace) {
  store::WordImportCounts total;
  uint64_t programs = 0;
  // Shared by both strategies. The counters are reset on entry, so a repeated run of the body
  // would not add its counts to those of an earlier one.
  auto write = [&]() -> Result<store::ParsedWordList> {
    total = {};
    programs = 0;
    uint64_t written = 0;
    return store::read_word_list(content, kMergeChunkRows, [&](std::vector<store::WordRow>& rows) -> Result<void> {
      // Programs are removed before the write, so `written` numbers kept rows and not the rows of
      // the source. If 3 of the first 2000 rows are programs, 1997 are written and the next chunk
      // starts at 1998.
      programs += drop_program_rows(rows);
      KV_TRY(counts, st.import_user_words(key, rows, written + 1));
      written += rows.size();
      total.added += counts->added;
      total.updated += counts->updated;
      total.unchanged += counts->unchanged;
      return {};
    });
  };
  uint64_t skipped = 0;
  if (!replace) {
    // No transaction spans the chunks here, so rows merged before a failure stay. The replace
    // branch wraps the same reader in one transaction, because the old rows are cleared first.
    KV_TRY(read, write());
    skipped = read->skipped;
  } else {
    auto done = st.apply_in_one_transaction([&]() -> Result<void> {
      if (auto cleared = st.clear_user_words(key); !cleared) return std::unexpected(cleared.error());
      KV_TRY(read, write());
      skipped = read->skipped;
      return {};
    });
    if (!done) return std::unexpected(done.error());
  }
  // Rows the reader could not use and rows dropped as programs are reported as one number.
  return std::pair{total, skipped + programs};
}

// The answer for user words from either import path. It splits the rows into added, updated and
// unchanged, where the other sections report a single "imported" count.
json word_counts_object(const store::WordImportCounts& counts, uint64_t skipped) {
  return json{{"added", counts.added},
              {"key", "userWords"},
              {"skipped", skipped},
              {"unchanged", counts.unchanged},
              {"updated", counts.updated}};
}

// `clear` reports how many rows it removed; that number is dropped and only its error matters.
// Without `replace`, `write` runs with no transaction opened here, so a `write` made of several
// store calls can stop halfway with its first calls done.
Result<void> replace_or_merge(store::Store& st, bool replace, const std::function<Result<uint64_t>()>& clear,
                              const std::function<Result<void>()>& write) {
  if (!replace) return write();
  return st.apply_in_one_transaction([&]() -> Result<void> {
    if (auto cleared = clear(); !cleared) return std::unexpected(cleared.error());
    return write();
  });
}

// Each section is parsed before anything is cleared, so one that fails to parse returns its error
// with the stored rows untouched, even when replacing.
Result<json> import_document_section(store::Store& st, std::string_view key, std::string_view content,
                                     UserDataSection section, bool replace) {
  switch (section) {
    case UserDataSection::UserWords: {
      KV_TRY(parsed, store::parse_word_section(content, "words"));
      KV_TRY(counts, write_user_words(st, key, parsed->rows, replace));
      return word_counts_object(*counts, parsed->skipped);
    }
    case UserDataSection::TempWords: {
      KV_TRY(parsed, store::parse_word_section(content, "temp_words"));
      auto done = replace_or_merge(
          st, replace, [&] { return st.clear_temp_words(key); }, [&] { return st.merge_temp_words(key, parsed->rows); });
      if (!done) return std::unexpected(done.error());
      return json{{"imported", parsed->rows.size()}, {"key", "tempWords"}, {"skipped", parsed->skipped}};
    }
    case UserDataSection::Freq: {
      KV_TRY(parsed, store::parse_freq_section(content));
      auto done = replace_or_merge(
          st, replace, [&] { return st.clear_freq(key); }, [&] { return st.merge_freq(key, parsed->rows); });
      if (!done) return std::unexpected(done.error());
      return json{{"imported", parsed->rows.size()}, {"key", "freq"}, {"skipped", parsed->skipped}};
    }
    case UserDataSection::Shadow: {
      KV_TRY(parsed, store::parse_shadow_section(content));
      uint64_t applied = 0;
      auto done = replace_or_merge(
          st, replace, [&] { return st.clear_shadow(key); },
          [&]() -> Result<void> {
            // Reset inside the body, so that the count covers one run of the transaction only.
            applied = 0;
            for (const store::ShadowRow& row : parsed->rows) {
              Result<void> r;
              if (row.action == "pin") {
                // A negative position is raised to 0 before the unsigned conversion; -5 would
                // otherwise turn into 18446744073709551611.
                r = st.pin_candidate(key, row.code, row.word, row.cand_id,
                                     static_cast<uint64_t>(std::max(row.position, 0)));
              } else if (row.action == "del") {
                r = st.hide_candidate(key, row.code, row.word);
              } else {
                continue;
              }
              // The first rule the store refuses ends the section. When replacing, the error
              // leaves through the transaction body; when merging, nothing here undoes the rules
              // already applied.
              if (!r) return r;
              ++applied;
            }
            return {};
          });
      if (!done) return std::unexpected(done.error());
      return json{{"imported", applied}, {"key", "shadow"}, {"skipped", parsed->skipped}};
    }
  }
  return json::object();
}

// `count` is the number of rows that would be written, so the caller passes it after dropping
// programs; `skipped` is kept apart from it.
json preview_words_object(const store::WordImportPreview& p, uint64_t count, uint64_t skipped) {
  return json{{"count", count},          {"key", "userWords"},           {"samples", p.samples},
              {"skipped", skipped},      {"unchanged", p.counts.unchanged}, {"willAdd", p.counts.added},
              {"willUpdate", p.counts.updated}};
}

}  // namespace

Result<json> dict_export(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  const std::string engine_type = scheme_engine_type(c, scheme->id);
  KV_TRY(st, require_store(c));
  std::vector<UserDataSection> sections;
  // An explicit choice of sections overrides the defaults. Without one, a mixed scheme exports its
  // candidate rules alone and other schemes export all four sections.
  if (auto chosen = read_sections_param(params)) {
    sections = std::move(*chosen);
  } else if (engine_type == "mixed") {
    sections = {UserDataSection::Shadow};
  } else {
    sections = {UserDataSection::UserWords, UserDataSection::TempWords, UserDataSection::Freq,
                UserDataSection::Shadow};
  }
  // The user words, the large section, go from the store into the document without a copy.
  store::ExportSections out;
  bool words = false;
  for (UserDataSection s : sections) {
    if (s == UserDataSection::UserWords) {
      words = true;
      continue;
    }
    if (auto r = read_export_section(**st, scheme->key, s, out); !r) return std::unexpected(r.error());
  }
  const std::string exported_at = format_rfc3339(local_now(), Rfc3339Fraction::milliseconds);
  // Without user words the document is built from `out` alone. With them, the store is passed
  // along too, and the words are read from it while the document is written.
  if (!words) return json{{"content", store::write_qdict_document(out, exported_at, scheme->key, engine_type)}};
  KV_TRY(content, store::export_qdict_document(**st, scheme->key, out, exported_at, scheme->key, engine_type));
  return json{{"content", std::move(*content)}};
}

Result<json> dict_import(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  KV_TRY(content, read_required_string(params, "content"));
  const std::optional<std::string> strategy = read_opt_string(params, "strategy");
  // Only "replace", in any ASCII case, clears old rows. A missing strategy or any other text means
  // merge.
  const bool replace = strategy && equals_ignoring_ascii_case(*strategy, "replace");
  KV_TRY(st, require_store(c));
  // A list in any other format has no header or sections to consult, so the engine check and the
  // "sections" parameter do not apply to it; all its rows go to the user words.
  if (store::detect_import_format(*content) != store::ImportFormat::KaveluneDict) {
    KV_TRY(done, import_word_list(**st, scheme->key, *content, replace));
    return json{{"sections", json::array({word_counts_object(done->first, done->second)})}};
  }
  const std::string target = scheme_engine_type(c, scheme->id);
  const std::string source = store::qdict_header_value(*content, "engine_type").value_or("");
  // Runs before the first write, so a refusal changes nothing. A "pinyin" document is refused for
  // a "codetable" scheme, while one whose header names no engine type is let through.
  if (!source.empty() && source != target) {
    return fail("该文件为「{}」类型词库，与当前「{}」方案不一致，导入会导致编码错乱，已阻止。", engine_display_name(source),
                engine_display_name(target));
  }
  std::vector<UserDataSection> present;
  const std::vector<std::string> names = store::qdict_section_names(*content);
  for (const std::string& name : names) {
    if (auto s = user_data_section_of(name)) present.push_back(*s);
  }
  std::vector<UserDataSection> chosen = present;
  // The request can only narrow what the document holds: a section asked for but absent is left
  // out without an error, and the order of the request becomes the order of import.
  if (auto asked = read_sections_param(params)) {
    chosen.clear();
    for (UserDataSection s : *asked) {
      if (std::find(present.begin(), present.end(), s) != present.end()) chosen.push_back(s);
    }
  }
  json results = json::array();
  for (UserDataSection s : chosen) {
    const std::string_view exact = kSectionNames[static_cast<size_t>(s)];
    // The section parsers are asked for the exact names, so a section present only under another
    // spelling is passed over here even if `user_data_section_of` accepted it.
    if (std::find(names.begin(), names.end(), exact) == names.end()) continue;
    // Sections are imported one by one, with no transaction around them all. An error in a later
    // one is returned in place of the results, while the sections before it stay imported.
    KV_TRY(result, import_document_section(**st, scheme->key, *content, s, replace));
    results.push_back(std::move(*result));
  }
  return json{{"sections", std::move(results)}};
}

Result<json> dict_preview_import(coordinator::Coordinator& c, const json& params) {
  KV_TRY(scheme, read_scheme_key(c, params));
  KV_TRY(content, read_required_string(params, "content"));
  KV_TRY(st, require_store(c));
  if (store::detect_import_format(*content) != store::ImportFormat::KaveluneDict) {
    KV_TRY(list, store::parse_word_list(*content));
    // This must precede the preview call and the `size()` below, which both work on the kept rows.
    // Unlike the import, the preview parses the whole list at once.
    const uint64_t skipped = list->skipped + drop_program_rows(list->rows);
    KV_TRY(preview, (*st)->preview_user_word_import(scheme->key, list->rows));
    return json{{"compatible", true},
                {"format", store::import_format_name(list->format)},
                {"sections", json::array({preview_words_object(*preview, list->rows.size(), skipped)})}};
  }
  json sections = json::array();
  for (const std::string& name : store::qdict_section_names(*content)) {
    const auto s = user_data_section_of(name);
    if (!s) continue;
    // Only user words are compared with the store, giving the add, update and unchanged counts.
    // The other sections are just parsed and counted.
    if (*s == UserDataSection::UserWords) {
      KV_TRY(parsed, store::parse_word_section(*content, "words"));
      KV_TRY(preview, (*st)->preview_user_word_import(scheme->key, parsed->rows));
      sections.push_back(preview_words_object(*preview, parsed->rows.size(), parsed->skipped));
      continue;
    }
    uint64_t count = 0, skipped = 0;
    if (*s == UserDataSection::TempWords) {
      KV_TRY(parsed, store::parse_word_section(*content, "temp_words"));
      count = parsed->rows.size(), skipped = parsed->skipped;
    } else if (*s == UserDataSection::Freq) {
      KV_TRY(parsed, store::parse_freq_section(*content));
      count = parsed->rows.size(), skipped = parsed->skipped;
    } else {
      KV_TRY(parsed, store::parse_shadow_section(*content));
      count = parsed->rows.size(), skipped = parsed->skipped;
    }
    sections.push_back(json{{"count", count}, {"key", kSectionKeys[static_cast<size_t>(*s)]}, {"skipped", skipped}});
  }
  const std::string target = scheme_engine_type(c, scheme->id);
  const std::string source_engine = store::qdict_header_value(*content, "engine_type").value_or("");
  // The same test that makes `dict_import` refuse, reported here as a flag so that the caller
  // still gets the counts of a document that does not match.
  return json{{"compatible", source_engine.empty() || source_engine == target},
              {"format", "kavelunedict"},
              {"sections", std::move(sections)},
              {"sourceEngine", source_engine},
              {"sourceSchema", store::qdict_header_value(*content, "schema_id").value_or("")},
              {"targetEngine", target}};
}

}  // namespace kavelune::webdata
