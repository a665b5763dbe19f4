// kavelune/coordinator/command_candidates.h: candidates that stand for a command-bar expression,
// and the context every evaluation of the coordinator sees: the recent commits and the three
// texts the host application last reported.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/time.h"
#include "kavelune/lexicon/candidate.h"

namespace kavelune::coordinator {

// The most recent committed texts, newest first, behind a mutex of their own.
class CommitHistory {
 public:
  static constexpr size_t kCapacity = 16;
  // Puts `text` in front (an empty text is not kept) and drops the oldest beyond the capacity.
  void push(std::string_view text);
  // A copy; index 0 is the latest commit.
  std::vector<std::string> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> texts_;
};

// The three context texts of the host's diagnostic-text message, replaced together; empty until
// the host first sends them.
class HostTexts {
 public:
  void set(std::array<std::string, 3> texts);
  std::array<std::string, 3> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::array<std::string, 3> texts_;
};

// What an evaluation knows of its surroundings.
struct CommandContext {
  std::string input;  // the input text the command stands for
  LocalTime now;
  std::vector<std::string> commit_history;  // newest first
  std::array<std::string, 3> host_texts;
};

// The result of evaluating a command text with the command-bar language.
struct CommandOutcome {
  enum class Kind : uint8_t {
    Text,    // every element gave text: `text` is their concatenation
    Action,  // some element is an action rather than a value
    Error,   // the text does not parse, or an element failed to evaluate
  };
  Kind kind = Kind::Error;
  std::string text;
};

// The command-bar language as the coordinator reaches it. The service installs it once, with
// the host services the built-in functions call; until then commands give no text.
class CommandEvaluator {
 public:
  virtual ~CommandEvaluator() = default;
  virtual CommandOutcome evaluate(std::string_view command, const CommandContext& context) = 0;
};

// The pieces of the coordinator an evaluation draws on.
struct CommandSources {
  CommandEvaluator* evaluator = nullptr;  // none until installed
  const CommitHistory* history = nullptr;
  const HostTexts* host_texts = nullptr;
};

// The context of an evaluation of `input` now.
CommandContext command_context(const CommandSources& sources, std::string_view input);

// The text a command evaluates to; none without an evaluator, for an action or for an error.
std::optional<std::string> eval_command_text(const CommandSources& sources, std::string_view command,
                                             std::string_view input);

// What the candidate pipeline does with a command candidate it wants to commit at once.
struct CommandResolution {
  enum class Kind : uint8_t {
    None,       // the command evaluated to the empty text: nothing to commit
    Text,       // commit `text`
    Candidate,  // run `candidate` as a command
  };
  Kind kind = Kind::None;
  std::string text;
  std::optional<lexicon::Candidate> candidate;
};
CommandResolution resolve_command_candidate(const CommandSources& sources, const lexicon::Candidate& candidate,
                                            std::string_view input);

}  // namespace kavelune::coordinator
