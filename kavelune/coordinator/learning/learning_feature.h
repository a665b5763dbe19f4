// kavelune/coordinator/learning/learning_feature.h: what the service learns by itself. Pinyin
// compositions committed in several steps become temporary words; runs of single characters
// typed in a code table become temporary phrases; a temporary word chosen often enough is
// promoted to a user word. Each learning is one store transaction, learning and promotion
// together.
//
// Nothing here logs the words or codes it learns, only their lengths and counts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/coordinator/learning/word_code.h"
#include "kavelune/coordinator/seams.h"
#include "kavelune/lexicon/user_store.h"

namespace kavelune::store {
class Store;
}
namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::coordinator::learning {

inline constexpr int32_t kLearnedWeight = 800;

// Whether every character of a non-empty text is a Han character.
bool is_han(char32_t c);
bool all_han(std::u32string_view text);

// Single characters committed one after the other, and when the last came.
struct AutoPhraseRun {
  std::vector<char32_t> chars;
  std::optional<std::chrono::steady_clock::time_point> last;
};

// Offers an all-Han commit to the run; the finished run it hands back, if any.
std::optional<std::vector<char32_t>> auto_phrase_push(AutoPhraseRun& run, std::string_view text,
                                                      std::chrono::steady_clock::time_point now,
                                                      std::chrono::milliseconds idle_timeout);

// Whether one of the entries holds exactly `text`.
bool text_in_entries(const std::vector<lexicon::WordEntry>& entries, std::string_view text);

// The code `word` is kept under as a user word (`user`) or a temporary word: `code` itself, or
// another spelling of it that the store reads as it (Store::code_spellings); none when it is not
// kept, or the store cannot tell.
std::optional<std::string> kept_under(store::Store& store, bool user, std::string_view storage, std::string_view code,
                                      std::string_view word);

// One learning of a temporary word with its promotion at `threshold` (0: never); the new count,
// none when the store refused (logged at warn under `what`).
std::optional<uint32_t> learn_temp_word(store::Store& store, std::string_view storage, std::string_view code,
                                        std::string_view word, uint64_t mask, uint64_t threshold,
                                        std::string_view what);

class LearningFeature final : public LearningSeam {
 public:
  explicit LearningFeature(Coordinator& core) : core_(core) {}

  // LearningSeam.
  std::optional<std::string> auto_learn(const InputState& s, const Candidate& chosen) override;
  void bump_temp_word(const Candidate& c, std::string_view code) override;
  bool auto_phrase_enabled() override;
  void auto_phrase_commit(std::string_view text, const ConfigBundle& cfg) override;
  void auto_phrase_terminate(std::string_view reason) override;

  void auto_phrase_flush(const std::vector<char32_t>& chars);

 private:
  void evict(std::string_view storage);

  Coordinator& core_;
  std::mutex run_mutex_;
  AutoPhraseRun run_;
  std::atomic<uint64_t> evictions_{0};
};

}  // namespace kavelune::coordinator::learning
