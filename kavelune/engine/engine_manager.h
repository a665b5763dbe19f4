// kavelune/engine/engine_manager.h: the service's registry of input schemes and their engines.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/base/toml_fwd.h"
#include "kavelune/engine/code_hints.h"
#include "kavelune/engine/engine.h"
#include "kavelune/engine/engine_builder.h"
#include "kavelune/engine/freq_rerank.h"
#include "kavelune/engine/settings.h"
#include "kavelune/engine/word_encoding.h"
#include "kavelune/lexicon/user_store.h"
#include "kavelune/scheme/schema.h"

namespace kavelune::engine {

namespace pinyin {
struct ShuangpinLayout;  // the pinyin library parses layouts; the manager only keeps one
}  // namespace pinyin

// One special-mode scheme (a scheme file with an [overlay] table).
struct OverlaySchemaEntry {
  std::string id;
  std::string name;
  std::string icon;  // the first character of icon_label
  scheme::OverlaySpec overlay;
  friend bool operator==(const OverlaySchemaEntry&, const OverlaySchemaEntry&) = default;
};

// The process-wide callback told the new active scheme id after a switch; filled once.
void set_schema_changed_hook(std::function<void(const std::string&)> hook);

// Deletes every "fp", "qdb" and "qdat" file under `folder`, never entering a link: one named so goes
// as a link, or is counted failed where the system cannot remove it without its target.
void purge_cache_dir(const std::filesystem::path& folder, uint64_t& deleted, uint64_t& failed);

class EngineManager {
 public:
  // Builds the active scheme's engine before it returns.
  EngineManager(const EngineSettings& settings, std::optional<std::filesystem::path> resource_dir,
                std::shared_ptr<lexicon::Store> store, BuildHooks hooks = {});
  EngineManager(const EngineManager&) = delete;
  EngineManager& operator=(const EngineManager&) = delete;

  // Engine cache.
  bool has_engine(std::string_view id) const;
  // Builds the scheme's engine once (per-scheme build lock); true when it is cached afterwards.
  // A failed build is remembered until the scheme's files change or it is invalidated.
  bool engine_for(std::string_view id);
  std::shared_ptr<Engine> cached_engine(std::string_view id) const;
  std::string current_schema_id() const;
  std::shared_ptr<Engine> current_engine();
  bool current_is_pinyin();

  // Conversion never fails towards the caller: errors become the empty output.
  ConvertOutput convert(std::string_view input, size_t wanted_count);
  ConvertOutput convert_with(std::string_view id, std::string_view input, size_t wanted_count);

  // Scheme facts read from the files (cached where noted).
  std::optional<std::string> engine_type_of(std::string_view id);  // lower-cased; cached
  // The builder's own pinyin test (pinyin_scheme.h) on the scheme file; cached with the type.
  bool is_pinyin_scheme(std::string_view id);
  std::optional<std::string> mixed_primary_schema(std::string_view id);
  // [engine.mixed] secondary_schema as written, empty without one; cached with the type.
  std::string mixed_secondary_schema(std::string_view id);
  std::string hint_codetable_schema();
  std::optional<scheme::ChaiziSpec> chaizi_spec();
  std::string primary_codetable() const;
  // The key_actions table of a scheme, loaded on first use.
  using KeyActions = std::map<std::string, std::string>;
  std::map<std::string, std::string> key_actions(std::string_view id);
  // The same table shared, for the active scheme: every key asks for it several times. A new
  // object after the scheme's file changed, a reload or a switch, so its address tells whether
  // what was built from it still holds.
  std::shared_ptr<const KeyActions> current_key_actions();

  // Registry and switching.
  std::string schema_name(std::string_view id);
  std::vector<std::string> available_schemas() const;
  // Takes `id` out of the available list (a deleted scheme); memory only.
  void forget_available_schema(std::string_view id);
  std::vector<std::string> schema_ids();
  std::vector<OverlaySchemaEntry> list_schemas();
  // One entry of that list, without copying the rest; none past its end.
  std::optional<OverlaySchemaEntry> schema_entry(size_t index);
  std::optional<size_t> schema_index(std::string_view id);
  bool switch_schema(std::string_view id);
  std::optional<std::string> cycle_schema();
  uint64_t switch_count() const { return switch_counter_.load(); }
  std::string schema_icon_label(std::string_view id);
  uint8_t cached_engine_kind(std::string_view id) const;
  uint8_t current_engine_kind();
  void invalidate_schema(std::string_view id);

  // A configuration reload that changed the scheme settings.
  void reload(const EngineSettings& settings);

  // Overrides and cache maintenance.
  Result<void> save_schema_overrides(std::string_view id, const toml::table& table);
  Result<void> save_schema_overrides_and_invalidate(std::string_view id, const toml::table& table);
  Result<bool> reset_schema_overrides(std::string_view id);
  bool set_dict_enabled(std::string_view id, std::string_view name, bool enabled);

  // Facts for other subsystems.
  std::string storage_schema_id(std::string_view id);
  std::optional<std::string> storage_schema_id_for_source(std::string_view id, uint8_t source);
  bool has_user_schema_file(std::string_view id) const;
  bool has_longer_code(std::string_view code);
  CodetableSettings current_codetable_settings();
  std::optional<std::string> temp_pinyin_schema();
  AutoLearnSettings pinyin_commit_settings() const;
  std::optional<std::string> spell_with(std::string_view id, std::string_view text);
  std::string pinyin_of(std::string_view text);

  // Code hints: the scheme's reverse code index (possibly empty), all codes of a text joined
  // with "/", and the longest code of a text in the primary code table.
  CodeHintIndex code_hint_index(std::string_view id);
  // The same index with the answers given from it so far, kept and forgotten with the index.
  std::shared_ptr<CodeHintAnswers> code_hint_answers(std::string_view id);
  std::string code_hint(std::string_view id, std::string_view text);
  std::string hint_codes(std::string_view text);

  // Word encoding. The rules are read from the scheme file on every call; the table is cached.
  std::expected<std::string, WordEncodeError> encode_word(std::string_view id, std::string_view word);
  std::vector<scheme::EncoderRule> encoder_rules(std::string_view id) const;
  std::shared_ptr<const SingleCharTable> single_char_table(std::string_view id);

  // Frequency re-ranking: the scheme's settings and the half-life in hours as configured for the
  // path taken, both cached until the scheme is invalidated or the manager reloads.
  FreqRerankSettings freq_rerank_settings(std::string_view id);
  double freq_half_life(std::string_view id, bool pinyin_path);

  const std::optional<std::filesystem::path>& resource_dir() const { return resource_dir_; }
  const std::optional<std::filesystem::path>& overrides_dir() const { return overrides_dir_; }
  const std::optional<std::filesystem::path>& user_data_dir() const { return user_data_dir_; }

  // The double-pinyin layout the composition display last asked for, with the scheme it was
  // asked for (the layout is none when that scheme has none). Filled through
  // pinyin::display_shuangpin_layout; emptied by invalidate_schema and reload.
  struct DisplayLayout {
    std::string id;
    std::shared_ptr<const pinyin::ShuangpinLayout> layout;
  };
  std::optional<DisplayLayout> cached_display_layout() const;
  void store_display_layout(DisplayLayout entry);

 private:
  struct Failure {
    uint64_t stamp = 0;  // of the scheme's files when the build failed
  };
  std::optional<scheme::Schema> load(std::string_view id) const;
  std::vector<std::string> filter_available(const EngineSettings& settings, const std::string& active) const;
  static std::string pick_active(const EngineSettings& settings);
  std::string resolve_primary_codetable(const std::string& configured, const std::vector<std::string>& available) const;
  uint64_t files_stamp(std::string_view id) const;
  void drop_derived_caches();
  // Fills the caches of the facts a key asks about a scheme just built (its type, its frequency
  // settings, the active scheme's code-table settings) from one read of its file, so that no
  // key reads it.
  void remember_scheme_facts(std::string_view id);
  FreqRerankSettings freq_settings_of(std::string_view id, const scheme::Schema* schema, const CodetableSettings& global,
                                      std::optional<double>& codetable_half_life);
  // The code-table settings current_codetable_settings answers for `active`, with `loaded` its
  // file as the caller read it (null: read it here).
  CodetableSettings codetable_settings_of(const std::string& active, bool mixed, const scheme::Schema* loaded);

  std::optional<std::filesystem::path> resource_dir_;
  std::optional<std::filesystem::path> user_data_dir_;
  std::optional<std::filesystem::path> overrides_dir_;
  BuildHooks hooks_;

  mutable std::mutex engines_mutex_;
  std::unordered_map<std::string, std::shared_ptr<Engine>> engines_;
  mutable std::mutex active_mutex_;
  std::string active_;
  // Counts the changes of engines_ and active_ (each bumps it after its change): current_engine
  // keeps its answer for the count it was found at, since a key asks a dozen times.
  std::atomic<uint64_t> engines_changes_{0};
  // Also lets go of the kept engine, which would otherwise outlive its dropping until the next key.
  void engines_changed();
  mutable std::mutex current_mutex_;
  uint64_t current_at_ = UINT64_MAX;  // the count current_ was found at
  std::shared_ptr<Engine> current_;
  std::atomic<uint64_t> switch_counter_{0};
  mutable std::mutex available_mutex_;
  std::vector<std::string> available_;
  std::shared_ptr<lexicon::Store> store_;
  mutable std::mutex codetable_mutex_;
  CodetableSettings codetable_;
  std::shared_ptr<const lexicon::TextTest> table_texts_;  // guarded by codetable_mutex_ too
  // The active scheme's effective settings by its id: the key road and every commit ask, and
  // each answer otherwise reads the scheme file. Forgotten with the settings or any scheme.
  std::unordered_map<std::string, CodetableSettings> effective_codetable_;
  uint64_t effective_codetable_generation_ = 0;  // counts the forgettings
  mutable std::mutex mix_mutex_;
  MixSettings mix_;
  mutable std::mutex temp_pinyin_mutex_;
  TempPinyinSettings temp_pinyin_;
  mutable std::mutex types_mutex_;
  struct SchemeType {
    std::string type;  // lower-cased
    bool pinyin = false;
    std::string mixed_primary;    // [engine.mixed] primary_schema, as written
    std::string mixed_secondary;  // [engine.mixed] secondary_schema, as written
  };
  static SchemeType scheme_type_of(const scheme::Schema& schema);
  std::optional<SchemeType> scheme_type(std::string_view id);
  std::unordered_map<std::string, std::optional<SchemeType>> engine_types_;
  mutable std::mutex key_actions_mutex_;
  std::unordered_map<std::string, std::shared_ptr<const KeyActions>> key_actions_;
  std::shared_ptr<const KeyActions> shared_key_actions(std::string_view id);
  mutable std::mutex names_mutex_;
  std::unordered_map<std::string, std::string> names_;
  mutable std::mutex overlay_mutex_;
  std::optional<std::vector<OverlaySchemaEntry>> overlay_list_;
  mutable std::mutex primary_codetable_mutex_;
  std::string primary_codetable_;
  mutable std::mutex primary_pinyin_mutex_;
  std::string primary_pinyin_;
  mutable std::mutex pinyin_mutex_;
  PinyinSettings pinyin_;
  mutable std::mutex english_mutex_;
  EnglishSettings english_;
  mutable std::mutex display_layout_mutex_;
  std::optional<DisplayLayout> display_layout_;
  // The frequency facts of a scheme: its settings, and the code-table half-life once asked (the
  // pinyin and English ones come from the configuration alone). Both are read from the scheme
  // file, and forgotten together.
  struct FreqFacts {
    FreqRerankSettings settings;
    std::optional<double> codetable_half_life;
  };
  mutable std::mutex freq_settings_mutex_;
  std::unordered_map<std::string, FreqFacts> freq_settings_;
  mutable std::mutex build_locks_mutex_;
  std::unordered_map<std::string, std::shared_ptr<std::mutex>> build_locks_;
  mutable std::mutex failures_mutex_;
  std::unordered_map<std::string, Failure> failures_;
  // The dictionary files files_stamp watches, per scheme, with the stamp of the scheme's own
  // files they were read at.
  mutable std::mutex stamp_files_mutex_;
  mutable std::unordered_map<std::string, std::pair<uint64_t, std::vector<std::filesystem::path>>> stamp_files_;
  // Override files of every scheme are written one at a time, so two saves never interleave.
  std::mutex overrides_write_mutex_;
  CodeHintIndex build_code_hint_index(std::string_view id) const;
  // The dictionary the last engine build of `id` loaded for its code-hint index
  // (BuiltDictionaries), while an engine still holds it.
  std::optional<LoadedDictionary> built_dictionary(std::string_view id) const;
  // The scheme whose code hints a scheme of that kind shows: its own, its mixed primary's, or
  // the primary code table's.
  std::string hint_table_of(std::string_view id, EngineKind kind);
  std::shared_ptr<const SingleCharTable> build_single_char_table(std::string_view id) const;
  CodeHintCache code_hints_;
  // Held weakly, so a dropped engine's dictionary goes with it; dropped with the scheme's engine.
  mutable std::mutex built_dictionaries_mutex_;
  std::unordered_map<std::string, WeakDictionary> built_dictionaries_;
  SingleCharTableSlot single_char_table_;
};

}  // namespace kavelune::engine
