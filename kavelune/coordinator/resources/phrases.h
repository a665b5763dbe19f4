// kavelune/coordinator/resources/phrases.h: the system phrase list kept in line with the store,
// and the in-memory phrase index the candidate query reads on every key.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/seams.h"
#include "kavelune/quick/phrase_candidates.h"
#include "kavelune/quick/program.h"

namespace kavelune::store {
class Store;
}

namespace kavelune::coordinator::resources {

// Finds system.phrases.toml, reads it and, with a store, syncs it into the store when its hash
// or the store's system phrases say so; then builds the phrase index.
void load_phrases_at_start(CoreResources& res, store::Store* store);

// The system phrases read again from their file; the list of the start when the file is gone or
// gives nothing (logged with `reason`).
std::vector<store::SystemPhrase> system_phrases_snapshot(CoreResources& res, std::string_view reason);

// Writes the system phrases missing from the store back (before a user edit of the table).
void seed_system_phrases(CoreResources& res, store::Store* store, std::string_view reason);

// Rebuilds the phrase index from the store's enabled phrases (empty without a store).
void reload_user_phrases(CoreResources& res, store::Store* store);

// What phrase programs read of the core: its commits (most recent first) and, for exact lookups,
// the host services (a text of the core's service, a text's comment). Unset: nothing.
struct PhraseSources {
  std::function<std::vector<std::string>()> history;
  quick::HostServices host;
};

// The commits of `core` while it lives, most recent first, as a phrase source's history.
std::function<std::vector<std::string>()> commit_history_source(std::weak_ptr<Coordinator> core);

// The phrases of the index as candidates for the query. Phrase texts that are programs are
// evaluated through `ops` (which must outlive the look-ups); without it they yield nothing.
class PhraseLookups {
 public:
  PhraseLookups(std::shared_ptr<CoreResources> res, const quick::ProgramOps* ops, PhraseSources sources);

  // Phrases whose code is exactly `code`, and those whose code is longer and starts with it.
  std::vector<Candidate> exact_phrases(std::string_view code) const;
  std::vector<Candidate> phrase_completions(std::string_view code) const;
  bool has_longer_phrase(std::string_view code) const;
  // Dictionary words of a finished list whose text is a "$" template or a program, expanded.
  std::vector<Candidate> eval_dict_candidates(std::vector<Candidate> list, std::string_view code) const;

 private:
  quick::PhraseLookup lookup() const;
  static std::vector<Candidate> to_candidates(std::vector<quick::PhraseCandidate>& found, std::string_view code);

  std::shared_ptr<CoreResources> res_;
  const quick::ProgramOps* ops_;
  std::function<std::vector<std::string>()> history_;
  quick::HostServices host_;
};

// The look-ups above as the core's phrase seam.
std::shared_ptr<PhraseSeam> make_phrase_seam(std::shared_ptr<CoreResources> res, const quick::ProgramOps* ops = nullptr,
                                             PhraseSources sources = {});

// A phrase seam made before the core it looks up exists (the command bar's): the look-ups are
// given once, later, by `set_lookups`; until then there are no phrases and dictionary words pass
// unchanged. Command candidates are run and shown by `commands`. The look-ups of every key are
// answered here, without a lock or a further hop.
class LatePhraseSeam final : public PhraseSeam {
 public:
  explicit LatePhraseSeam(std::shared_ptr<PhraseSeam> commands) : commands_(std::move(commands)) {}

  // The first call wins; later ones change nothing.
  void set_lookups(std::shared_ptr<const PhraseLookups> lookups);

  std::vector<Candidate> exact_phrases(std::string_view code) override;
  std::vector<Candidate> phrase_completions(std::string_view code) override;
  bool has_longer_phrase(std::string_view code) override;
  std::vector<Candidate> eval_dict_candidates(std::vector<Candidate> list, std::string_view code) override;
  void run_command(const Candidate& c, std::string_view argument) override { commands_->run_command(c, argument); }
  std::optional<std::string> command_text(const Candidate& c, std::string_view input) override {
    return commands_->command_text(c, input);
  }
  std::string command_actions(const Candidate& c) override { return commands_->command_actions(c); }

 private:
  const PhraseLookups* lookups() const { return lookups_.load(std::memory_order_acquire); }

  std::shared_ptr<PhraseSeam> commands_;
  std::mutex set_mutex_;
  std::shared_ptr<const PhraseLookups> owned_;  // written once, before `lookups_` shows it
  std::atomic<const PhraseLookups*> lookups_{nullptr};
};

}  // namespace kavelune::coordinator::resources
