// kavelune/coordinator/core_resources.h: what the service core holds besides its engines, loaded
// at start-up and kept current while it runs by the resources layer (resources/): the
// reverse-lookup data (per-character pinyin, the split-character table, the comment
// dictionaries), the phrases, the theme choice, the quick-input formats and the folders they all
// come from, and the system integration's operations a reload re-applies.
//
// Every field has its own lock, taken only for a copy or a replacement; the documented lock
// orders are those of the mounting operations (mounted paths, then the reverse data).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "kavelune/bridge/key_action.h"
#include "kavelune/lexicon/comment_dict.h"
#include "kavelune/lexicon/reverse_lookup.h"
#include "kavelune/quick/format_table.h"
#include "kavelune/quick/query.h"
#include "kavelune/quick/phrase_candidates.h"
#include "kavelune/store/phrases.h"

namespace kavelune::lexicon {
class S2tConverter;
}

namespace kavelune::coordinator {

namespace fs = std::filesystem;

class Coordinator;
namespace resources {
struct CapslockHookSlot;  // held here, made and used by the resources layer (capslock_hook.h)
}  // namespace resources

// One mounted comment dictionary: the resolved source (its identity) and the dictionary.
struct MountedCommentDict {
  fs::path path;
  lexicon::CommentSource dict;
};

struct ReverseData {
  lexicon::PinyinMap pinyin;
  lexicon::ChaiziDb chaizi;
  std::vector<MountedCommentDict> comment_dicts;  // mount order
  std::vector<lexicon::CommentSource> comment_sources;  // the same dictionaries, for lookups
};

// The folders resources are looked up in: the user's copy wins over the installation's.
struct ResourceDirs {
  std::optional<fs::path> system_data_dir;
  std::optional<fs::path> user_data_dir;
  std::optional<fs::path> local_data_dir;

  // `sub`/`name` under the user data folder, else under the installation folder, when it is a
  // file there; an empty name gives none.
  std::optional<fs::path> resolve(std::string_view sub, std::string_view name) const;
  std::optional<fs::path> cache_dir() const;
};

// What a configuration reload and an activation push re-apply of the service's reach into the
// system: the language-bar icon, the direct-switch entries and the Caps Lock hook. The parts that
// build them install their operations (resources::edit_system_sync); one not installed is
// skipped, so a core without it reloads as before.
struct SystemSync {
  // Called by the reload, in this order (the global hotkeys between the first two).
  std::function<void(Coordinator&)> apply_langbar_icon_config;
  std::function<void(Coordinator&)> sync_direct_switch_hotkeys;
  std::function<void(Coordinator&)> sync_capslock_hook;
  // Draws and publishes the icon images for a status about to be pushed to a client.
  std::function<bool(Coordinator&, const bridge::StatusUpdateData&)> render_langbar_icons;
};

struct CoreResources {
  ResourceDirs dirs;

  mutable std::shared_mutex reverse_mutex;
  ReverseData reverse;

  std::mutex comment_paths_mutex;
  std::vector<fs::path> mounted_comment_paths;  // of the last mount, failed sources included

  struct ChaiziMount {
    std::optional<fs::path> table;
    std::optional<std::pair<std::string, std::string>> font;  // path text, family
  };
  std::mutex chaizi_mutex;
  ChaiziMount chaizi_mount;

  std::optional<fs::path> system_phrases_path;
  mutable std::shared_mutex system_phrases_mutex;
  std::vector<store::SystemPhrase> system_phrases;
  mutable std::shared_mutex phrase_index_mutex;
  quick::PhraseIndex phrase_index;
  // What the index's programs are parsed by: the ops of the last phrase look-ups made with some.
  const quick::ProgramOps* phrase_ops = nullptr;

  std::optional<quick::QuickFormatTable> quick_formats;

  // The simplified-to-traditional chain; none when no table loaded.
  mutable std::mutex s2t_mutex;
  std::shared_ptr<const lexicon::S2tConverter> s2t;

  // The last Caps Lock press sent to cancel the capital lock on a mode switch; none before the
  // first.
  std::mutex caps_injected_mutex;
  std::optional<std::chrono::steady_clock::time_point> caps_injected_at;
  // True while input is in progress (an exclusive mode, a composition, candidates or held text);
  // the Caps Lock hook of this core reads it. Every path that hides the candidate window clears
  // it. Declared before the hook's slot, which points at it and is destroyed first.
  std::atomic<bool> hook_composing{false};
  // The Caps Lock hook, its action thread and what it owes the focused client (capslock_hook.h).
  std::shared_ptr<resources::CapslockHookSlot> capslock;

  // The user's moves and hides of quick-input formats by kind, read from the store when first
  // needed and dropped (to be read again) when they change.
  mutable std::shared_mutex quick_adjustments_mutex;
  std::optional<quick::QuickAdjustments> quick_adjustments;

  // Themes.
  std::optional<fs::path> system_themes_dir;
  std::mutex appearance_mutex;
  uint8_t appearance = 0;  // 0 follows the system, 1 light, 2 dark
  std::mutex theme_name_mutex;
  std::string theme_name = "default";
  mutable std::mutex theme_labels_mutex;
  std::vector<std::string> theme_labels;

  // The content hash of the user config.toml as the service last wrote or reloaded it (0: no
  // file). The file watch reloads only for content it has not seen, so the service's own saves
  // (toggles, positions) and a reload asked for over the control pipe do not reload again.
  std::atomic<uint64_t> seen_config_hash{0};

  // The system integration's operations; none installed at first.
  mutable std::mutex system_sync_mutex;
  std::shared_ptr<const SystemSync> system_sync;
};

// The system integration's operations as installed now (a copy that stays valid while it is held).
std::shared_ptr<const SystemSync> system_sync(Coordinator& c);

}  // namespace kavelune::coordinator
