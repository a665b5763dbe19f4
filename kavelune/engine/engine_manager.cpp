/*
 * Keeps one built engine per scheme id, builds missing ones on demand and answers conversions
 * through the active scheme's engine. Settings, engines and each group of facts read from scheme
 * files sit behind mutexes of their own, and slow work such as reading a scheme or building runs
 * without those locks held. Two counters guard against stale answers: one tells current_engine to
 * look its engine up again, the other rejects code-table settings worked out before a reload. A
 * reload replaces the settings first, then drops the engines, then switches the active id and
 * builds for it.
 */
#include "kavelune/engine/engine_manager.h"

#include <system_error>

#include "kavelune/base/confined_path.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/engine/dict_files.h"
#include "kavelune/engine/engine_manager_p.h"
#include "kavelune/engine/log_targets.h"
#include "kavelune/engine/pinyin_scheme.h"
#include "kavelune/engine/schema_id.h"
#include "kavelune/lexicon/dict_cache.h"
#include "kavelune/scheme/schema_load.h"
#include "kavelune/scheme/schema_queries.h"

namespace kavelune::engine {
namespace fs = std::filesystem;
namespace {

// A stamp is only ever compared for equality, so the wrap-around of the multiplication does not
// matter. A file whose size cannot be read gets one fixed value, which lets its later appearance
// show as a change. If only the time cannot be read, the stamp is the size alone.
uint64_t stamp_of(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return 0x9e3779b97f4a7c15ULL;
  const auto time = fs::last_write_time(path, ec);
  const auto ticks = ec ? 0 : static_cast<uint64_t>(time.time_since_epoch().count());
  return (ticks * 1000003ULL) ^ size;
}

}  // namespace

EngineManager::EngineManager(const EngineSettings& settings, std::optional<fs::path> resource_dir,
                             std::shared_ptr<lexicon::Store> store, BuildHooks hooks)
    : resource_dir_(std::move(resource_dir)),
      user_data_dir_(settings.user_data_dir),
      hooks_(std::move(hooks)),
      store_(std::move(store)) {
  // The cache folder is set up before anything below can load a dictionary or ask where its
  // compiled file lies.
  set_up_cache_folder_once(settings.cache_dir);
  if (user_data_dir_) overrides_dir_ = *user_data_dir_ / "schema_overrides";
  // The order counts: filter_available needs the active id, resolve_primary_codetable needs the
  // filtered list, and both read scheme files through the folders set above. No lock is taken, as
  // no other thread can hold the manager yet.
  active_ = pick_active(settings);
  available_ = filter_available(settings, active_);
  primary_codetable_ = resolve_primary_codetable(settings.primary_codetable, available_);
  codetable_ = settings.codetable;
  table_texts_ = settings.table_texts;
  mix_ = settings.mix;
  temp_pinyin_ = settings.temp_pinyin;
  primary_pinyin_ = settings.primary_pinyin;
  pinyin_ = settings.pinyin;
  english_ = settings.english;
  // This comes last because a build copies the settings stored above. Its result is not looked at:
  // after a failure the manager still stands, and current_engine tries again when asked.
  engine_for(active_);
}

std::optional<scheme::Schema> EngineManager::load(std::string_view id) const {
  // The id becomes part of file names, so an invalid one is answered before any path is made from
  // it.
  if (!is_valid_schema_id(id)) return std::nullopt;
  return scheme::load_schema(id, resource_dir_, overrides_dir_, user_data_dir_);
}

// The chosen id is not checked here. It may name a scheme that does not load, in which case the
// engine build for it fails.
std::string EngineManager::pick_active(const EngineSettings& settings) {
  if (!settings.active.empty()) return settings.active;
  if (!settings.available.empty()) return settings.available.front();
  return "wubi86";
}

// An empty list becomes the active id alone. The active id is kept even when its scheme does not
// load, while others must load and have a supported pinyin mode. An active id that is absent from
// a configured list is not added to it.
std::vector<std::string> EngineManager::filter_available(const EngineSettings& settings,
                                                         const std::string& active) const {
  std::vector<std::string> list = settings.available.empty() ? std::vector<std::string>{active} : settings.available;
  std::erase_if(list, [&](const std::string& id) {
    if (id == active) return false;
    const auto schema = load(id);
    return !schema || !scheme::is_supported_pinyin_mode(*schema);
  });
  return list;
}

std::string EngineManager::resolve_primary_codetable(const std::string& configured,
                                                     const std::vector<std::string>& available) const {
  // A configured id is taken as it is, without loading its scheme. The search only runs when
  // nothing is configured, and an empty answer means that no available scheme has the type
  // "codetable".
  if (!configured.empty()) return configured;
  for (const std::string& id : available) {
    const auto schema = load(id);
    if (schema && to_lower(schema->engine.type) == "codetable") return id;
  }
  return {};
}

// Works in two steps. The scheme's own files in each layer give a first stamp, under which the
// list of its dictionary files is remembered; the state of those files is then folded in afresh on
// every call. Multiplying by 31 before each addition makes a file's place in the sequence count.
// Without a resource folder or with an invalid id the answer is the constant 0, so a failure noted
// under it stands until a reload clears it.
uint64_t EngineManager::files_stamp(std::string_view id) const {
  if (!resource_dir_ || !is_valid_schema_id(id)) return 0;
  const std::string file = std::string(id) + ".schema.toml";
  uint64_t stamp = stamp_of(*resource_dir_ / "schemas" / file);
  if (user_data_dir_) stamp = stamp * 31 + stamp_of(*user_data_dir_ / "schemas" / file);
  if (overrides_dir_) stamp = stamp * 31 + stamp_of(*overrides_dir_ / (std::string(id) + ".toml"));
  // Installing a missing dictionary, or only its compiled file, in either layer lets the next
  // request build again. The scheme is read once per change of its own files, and quietly: the
  // dictionary resolver would log its choice on every key.
  std::vector<fs::path> dict_files;
  bool known = false;
  {
    std::lock_guard lock(stamp_files_mutex_);
    // The remembered list is valid only for the first stamp it was made under: an edited scheme
    // may name other dictionaries.
    if (const auto it = stamp_files_.find(std::string(id)); it != stamp_files_.end() && it->second.first == stamp) {
      dict_files = it->second.second;
      known = true;
    }
  }
  // The scheme is read without the lock. Two threads may both do so, and the later one simply
  // stores its list over the other.
  if (!known) {
    if (const auto schema = load(id)) {
      const fs::path install = *resource_dir_ / "schemas";
      for (const scheme::DictSpec& dict : schema->dictionaries) {
        // Paths that are absolute or lead out of the scheme folder are not watched.
        if (!is_confined_relative_path(dict.path)) continue;
        const fs::path rel = path_from_utf8(dict.path).lexically_normal();
        std::vector<fs::path> candidates{install / rel};
        if (user_data_dir_) candidates.push_back(*user_data_dir_ / "schemas" / rel);
        for (const fs::path& source : candidates) {
          dict_files.push_back(source);
          if (auto compiled = lexicon::cache_path_for_source(source)) dict_files.push_back(std::move(*compiled));
        }
      }
    }
    std::lock_guard lock(stamp_files_mutex_);
    // A scheme that does not load is remembered with an empty list, so it is not read again until
    // its own files change.
    stamp_files_[std::string(id)] = {stamp, dict_files};
  }
  for (const fs::path& path : dict_files) stamp = stamp * 31 + stamp_of(path);
  return stamp;
}

bool EngineManager::has_engine(std::string_view id) const {
  std::lock_guard lock(engines_mutex_);
  return engines_.contains(std::string(id));
}

// The caller gets a share of the engine, so a reload that empties the map does not destroy an
// engine still in use.
std::shared_ptr<Engine> EngineManager::cached_engine(std::string_view id) const {
  std::lock_guard lock(engines_mutex_);
  const auto it = engines_.find(std::string(id));
  return it == engines_.end() ? nullptr : it->second;
}

// Checks, locks, then checks again. Each id has its own build lock, so two threads asking for one
// scheme build it once, while different schemes can build side by side. True means that the engine
// was put into the map, though a reload may have removed it since; callers look it up again and
// test for null.
bool EngineManager::engine_for(std::string_view id) {
  if (has_engine(id)) return true;
  std::shared_ptr<std::mutex> build_lock;
  {
    std::lock_guard lock(build_locks_mutex_);
    auto& slot = build_locks_[std::string(id)];
    if (!slot) slot = std::make_shared<std::mutex>();
    build_lock = slot;
  }
  std::lock_guard building(*build_lock);
  // Another thread may have finished this scheme while this one waited for the build lock.
  if (has_engine(id)) return true;
  // A scheme that failed is not rebuilt on every key: only once its files changed.
  const uint64_t stamp = files_stamp(id);
  {
    std::lock_guard lock(failures_mutex_);
    if (const auto it = failures_.find(std::string(id)); it != failures_.end() && it->second.stamp == stamp) {
      return false;
    }
  }
  // The inputs are a snapshot: each settings group is copied under its own lock, and the build
  // then runs without holding any of them, so readers and a reload need not wait for a dictionary
  // to load.
  BuildInputs inputs;
  inputs.id = std::string(id);
  {
    std::lock_guard lock(codetable_mutex_);
    inputs.codetable = codetable_;
    inputs.table_texts = table_texts_;
  }
  {
    std::lock_guard lock(mix_mutex_);
    inputs.mix = mix_;
  }
  {
    std::lock_guard lock(pinyin_mutex_);
    inputs.pinyin = pinyin_;
  }
  inputs.resource_dir = resource_dir_;
  inputs.user_data_dir = user_data_dir_;
  inputs.overrides_dir = overrides_dir_;
  inputs.store = store_;
  inputs.built = std::make_shared<BuiltDictionaries>();
  std::shared_ptr<Engine> engine = is_valid_schema_id(id) ? build_engine(inputs, hooks_) : nullptr;
  if (!engine) {
    log::warn(kManagerTarget, "Failed to build engine for schema: {}", id);
    std::lock_guard lock(failures_mutex_);
    // The stamp was taken before the build. If a file changes while the build is failing, the next
    // call sees a different stamp and tries again.
    failures_[std::string(id)] = Failure{stamp};
    return false;
  }
  log::info(kManagerTarget, "Loaded engine: {} (type={})", id, engine_kind_name(engine->kind()));
  {
    std::lock_guard lock(failures_mutex_);
    failures_.erase(std::string(id));
  }
  {
    std::lock_guard lock(built_dictionaries_mutex_);
    for (const auto& [scheme, dict] : inputs.built->by_scheme) built_dictionaries_.insert_or_assign(scheme, WeakDictionary(dict));
  }
  {
    std::lock_guard lock(engines_mutex_);
    engines_[std::string(id)] = std::move(engine);
  }
  // The engine must be in the map before the count goes up. In the other order, current_engine
  // could read the new count, still find the old state of the map and keep that answer as up to
  // date.
  engines_changed();
  // The code-hint index is not made here: most starts show no hint, and the first that does maps
  // the index from the file beside the dictionary's cache that an earlier start wrote.
  remember_scheme_facts(id);
  return true;
}

// Fills several caches from one reading of the scheme file, so that the first key or commit need
// not read it again. It runs after the engine is in the map because it asks for the engine's kind.
// try_emplace leaves alone an answer that another thread stored first.
void EngineManager::remember_scheme_facts(std::string_view id) {
  const auto schema = load(id);
  if (!schema) return;  // each fact is read, and found missing, when it is asked
  const std::string key(id);
  {
    std::lock_guard lock(types_mutex_);
    engine_types_.try_emplace(key, scheme_type_of(*schema));
  }
  CodetableSettings global;
  uint64_t generation = 0;
  {
    std::lock_guard lock(codetable_mutex_);
    global = codetable_;
    // The generation is copied together with the settings, under one lock, so that it tells
    // exactly which settings the results below were worked out from.
    generation = effective_codetable_generation_;
  }
  bool known = false;
  {
    std::lock_guard lock(freq_settings_mutex_);
    known = freq_settings_.contains(key);
  }
  if (!known) {
    FreqFacts facts;
    facts.settings = freq_settings_of(id, &*schema, global, facts.codetable_half_life);
    std::lock_guard lock(freq_settings_mutex_);
    freq_settings_.try_emplace(key, facts);
  }
  // The merged code-table settings are prepared for the active scheme only.
  if (key != current_schema_id()) return;
  const auto engine = cached_engine(key);
  const bool mixed = engine && engine->kind() == EngineKind::mixed;
  // The added line break gives the mixed reading of an id its own key beside the plain one.
  const std::string settings_key = mixed ? key + "\n" : key;
  {
    std::lock_guard lock(codetable_mutex_);
    if (effective_codetable_.contains(settings_key) || effective_codetable_generation_ != generation) return;
  }
  // A mixed scheme's settings are its primary's, read from that scheme's file.
  CodetableSettings settings = codetable_settings_of(key, mixed, &*schema);
  std::lock_guard lock(codetable_mutex_);
  // The generation is compared again because the settings were worked out without the lock. If it
  // was 3 at the start and a reload has made it 4, the result rests on replaced settings and is
  // dropped.
  if (effective_codetable_generation_ == generation) effective_codetable_.try_emplace(settings_key, std::move(settings));
}

std::string EngineManager::current_schema_id() const {
  std::lock_guard lock(active_mutex_);
  return active_;
}

void EngineManager::engines_changed() {
  engines_changes_.fetch_add(1, std::memory_order_acq_rel);
  // Declared before the lock, `dropped` is destroyed after it. If this was the last share, the
  // engine and its dictionaries are freed without holding up other threads at current_mutex_.
  std::shared_ptr<Engine> dropped;
  std::lock_guard lock(current_mutex_);
  dropped = std::move(current_);
  // UINT64_MAX marks that nothing is kept: the count goes up by one per change and does not reach
  // it in practice.
  current_at_ = UINT64_MAX;
}

std::shared_ptr<Engine> EngineManager::current_engine() {
  // Read before the engine is looked up: a change made meanwhile leaves the answer kept under
  // an older count, so the next call looks again.
  const uint64_t changes = engines_changes_.load(std::memory_order_acquire);
  {
    std::lock_guard lock(current_mutex_);
    // The usual path for a key: when no engine has changed since the last lookup, the kept engine
    // is returned without searching the map.
    if (current_at_ == changes) return current_;
  }
  std::shared_ptr<Engine> engine;
  {
    // The active id is looked up where it is kept, not copied.
    std::scoped_lock lock(active_mutex_, engines_mutex_);
    if (const auto it = engines_.find(active_); it != engines_.end()) engine = it->second;
  }
  if (!engine) {
    // The id is copied here so that no lock is held during a build, which takes several of them
    // itself.
    const std::string id = current_schema_id();
    engine = cached_engine(id);
    if (!engine && engine_for(id)) engine = cached_engine(id);
  }
  // No engine is not kept: the next call tries to build it again, as before.
  if (engine) {
    std::lock_guard lock(current_mutex_);
    // After a build in this call the kept count is already out of date. If `changes` was 5,
    // engine_for has raised the count to 6, so the next call looks the engine up once more and
    // keeps it under 6.
    current_at_ = changes;
    current_ = engine;
  }
  return engine;
}

bool EngineManager::current_is_pinyin() {
  const auto engine = current_engine();
  return engine && engine->kind() == EngineKind::pinyin;
}

// A missing engine and a failed conversion both come back as the empty output, the latter with a
// warning. The local share keeps the engine alive until the call ends, even if a reload drops it
// meanwhile.
ConvertOutput EngineManager::convert(std::string_view input, size_t wanted_count) {
  const auto engine = current_engine();
  if (!engine) return {};
  auto out = engine->convert(input, wanted_count);
  if (!out) {
    log::warn(kManagerTarget, "convert error: {}", out.error().message);
    return {};
  }
  return std::move(*out);
}

// Converts with any scheme, building it if needed, and leaves the active one as it is.
ConvertOutput EngineManager::convert_with(std::string_view id, std::string_view input, size_t wanted_count) {
  if (!engine_for(id)) return {};
  const auto engine = cached_engine(id);
  if (!engine) return {};
  auto out = engine->convert(input, wanted_count);
  if (!out) {
    log::warn(kManagerTarget, "convert_with error: {}", out.error().message);
    return {};
  }
  return std::move(*out);
}

EngineManager::SchemeType EngineManager::scheme_type_of(const scheme::Schema& schema) {
  return SchemeType{to_lower(schema.engine.type), engine::is_pinyin_scheme(schema), schema.engine.mixed.primary_schema,
                    schema.engine.mixed.secondary_schema};
}

// Unknown schemes are remembered too: none is stored for an id that does not load, so repeated
// questions do not read the disk, and the answer stands until a reload clears the map.
std::optional<EngineManager::SchemeType> EngineManager::scheme_type(std::string_view id) {
  {
    std::lock_guard lock(types_mutex_);
    if (const auto it = engine_types_.find(std::string(id)); it != engine_types_.end()) return it->second;
  }
  const auto schema = load(id);
  std::optional<SchemeType> type;
  if (schema) type = scheme_type_of(*schema);
  std::lock_guard lock(types_mutex_);
  engine_types_[std::string(id)] = type;
  return type;
}

std::optional<std::string> EngineManager::engine_type_of(std::string_view id) {
  auto type = scheme_type(id);
  if (!type) return std::nullopt;
  // `type` is this call's own copy, so moving a string out of it leaves the cached entry whole.
  return std::move(type->type);
}

bool EngineManager::is_pinyin_scheme(std::string_view id) {
  const auto type = scheme_type(id);
  return type && type->pinyin;
}

std::optional<std::string> EngineManager::mixed_primary_schema(std::string_view id) {
  // Every commit asks: the answer is read with the type, not from the file each time.
  auto type = scheme_type(id);
  if (!type || type->type != "mixed" || type->mixed_primary.empty()) return std::nullopt;
  return std::move(type->mixed_primary);
}

// The scheme's type is not tested here, unlike for the primary: the name is returned as the file
// gives it. An empty string means that none is named or that the scheme does not load.
std::string EngineManager::mixed_secondary_schema(std::string_view id) {
  auto type = scheme_type(id);
  return type ? std::move(type->mixed_secondary) : std::string();
}

std::string EngineManager::primary_codetable() const {
  std::lock_guard lock(primary_codetable_mutex_);
  return primary_codetable_;
}

// Chooses whose codes are shown as hints. A code table uses its own, a mixed scheme its primary's,
// or an empty id when it names none, and pinyin and English schemes use the configured primary
// code table.
std::string EngineManager::hint_table_of(std::string_view id, EngineKind kind) {
  if (kind == EngineKind::code_table) return std::string(id);
  if (kind == EngineKind::mixed) return mixed_primary_schema(id).value_or("");
  return primary_codetable();
}

std::string EngineManager::hint_codetable_schema() {
  const auto engine = current_engine();
  if (!engine) return primary_codetable();
  return hint_table_of(current_schema_id(), engine->kind());
}

std::optional<scheme::ChaiziSpec> EngineManager::chaizi_spec() {
  const std::string id = hint_codetable_schema();
  if (id.empty()) return std::nullopt;
  const auto schema = load(id);
  // Either path alone is enough; a scheme that sets neither has no spec to offer.
  if (!schema || (schema->engine.chaizi.db_path.empty() && schema->engine.chaizi.font_path.empty())) {
    return std::nullopt;
  }
  return schema->engine.chaizi;
}

std::shared_ptr<const EngineManager::KeyActions> EngineManager::shared_key_actions(std::string_view id) {
  {
    std::lock_guard lock(key_actions_mutex_);
    if (const auto it = key_actions_.find(std::string(id)); it != key_actions_.end()) return it->second;
  }
  const auto schema = load(id);
  // The map is shared as const, so holders can go on reading theirs after a reload clears the
  // cache. A scheme that does not load is kept with an empty map.
  auto actions = std::make_shared<const KeyActions>(schema ? schema->key_actions : KeyActions{});
  std::lock_guard lock(key_actions_mutex_);
  key_actions_[std::string(id)] = actions;
  return actions;
}

std::map<std::string, std::string> EngineManager::key_actions(std::string_view id) { return *shared_key_actions(id); }

std::shared_ptr<const EngineManager::KeyActions> EngineManager::current_key_actions() {
  {
    // The active id and the cache are read under both locks, which saves copying the id on the
    // usual path. scoped_lock takes the two without risk of deadlock, whatever order other code
    // uses.
    std::scoped_lock lock(active_mutex_, key_actions_mutex_);
    if (const auto it = key_actions_.find(active_); it != key_actions_.end()) return it->second;
  }
  return shared_key_actions(current_schema_id());
}

// The first three values are worked out from the new settings before any member changes, as they
// read scheme files and should not do so under a lock. The locks below are taken one at a time, so
// another thread can see a half-applied reload; the order of the steps and the two counters deal
// with that. The folders given at construction stay as they are.
void EngineManager::reload(const EngineSettings& settings) {
  const std::string active = pick_active(settings);
  auto available = filter_available(settings, active);
  const std::string primary = resolve_primary_codetable(settings.primary_codetable, available);
  {
    std::lock_guard lock(primary_codetable_mutex_);
    primary_codetable_ = primary;
  }
  {
    std::lock_guard lock(key_actions_mutex_);
    key_actions_.clear();
  }
  drop_derived_caches();
  {
    std::lock_guard lock(available_mutex_);
    available_ = std::move(available);
  }
  {
    std::lock_guard lock(codetable_mutex_);
    codetable_ = settings.codetable;
    // Settings without table texts leave the present ones in force instead of clearing them.
    if (settings.table_texts) table_texts_ = settings.table_texts;
    effective_codetable_.clear();
    // Raised under the same lock as the clearing, so a thread still working from the old settings
    // cannot put its result back into the emptied map.
    ++effective_codetable_generation_;
  }
  {
    std::lock_guard lock(mix_mutex_);
    mix_ = settings.mix;
  }
  {
    std::lock_guard lock(temp_pinyin_mutex_);
    temp_pinyin_ = settings.temp_pinyin;
  }
  {
    std::lock_guard lock(primary_pinyin_mutex_);
    primary_pinyin_ = settings.primary_pinyin;
  }
  {
    std::lock_guard lock(pinyin_mutex_);
    pinyin_ = settings.pinyin;
  }
  {
    std::lock_guard lock(english_mutex_);
    english_ = settings.english;
  }
  {
    // Engines are dropped only once the new settings are in place, so a build that starts from
    // here on copies the new ones.
    std::lock_guard lock(engines_mutex_);
    engines_.clear();
  }
  engines_changed();
  {
    std::lock_guard lock(built_dictionaries_mutex_);
    built_dictionaries_.clear();
  }
  {
    std::lock_guard lock(freq_settings_mutex_);
    freq_settings_.clear();
  }
  {
    std::lock_guard lock(display_layout_mutex_);
    display_layout_.reset();
  }
  {
    std::lock_guard lock(failures_mutex_);
    // New settings are a reason to try failed schemes again, even though their files, and so their
    // stamps, are unchanged.
    failures_.clear();
  }
  {
    std::lock_guard lock(types_mutex_);
    engine_types_.clear();
  }
  {
    std::lock_guard lock(names_mutex_);
    names_.clear();
  }
  bool changed = false;
  {
    std::lock_guard lock(active_mutex_);
    changed = active_ != active;
    active_ = active;
  }
  // A second raise is needed: since the first one, current_engine may have built and kept the
  // engine of the old active id. The new count makes it look again under the new id.
  engines_changed();
  // The active engine is built now, so that the next key does not have to wait for it. As in the
  // constructor, a failure does not stop the reload.
  engine_for(active);
  log::info(kManagerTarget, "EngineManager reloaded from config (active={}, changed={})", active, changed);
  // Only a different active id counts as a switch; a reload that keeps it leaves the counter alone
  // and calls no hook. The hook runs after the locks taken above are released, so it can call back
  // into the manager.
  if (changed) {
    switch_counter_.fetch_add(1);
    call_schema_changed_hook(active);
  }
}

}  // namespace kavelune::engine
