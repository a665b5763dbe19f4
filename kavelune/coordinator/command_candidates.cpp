#include "kavelune/coordinator/command_candidates.h"

namespace kavelune::coordinator {

void CommitHistory::push(std::string_view text) {
  if (text.empty()) return;
  std::lock_guard lock(mutex_);
  texts_.emplace_front(text);
  while (texts_.size() > kCapacity) texts_.pop_back();
}

std::vector<std::string> CommitHistory::snapshot() const {
  std::lock_guard lock(mutex_);
  return {texts_.begin(), texts_.end()};
}

void HostTexts::set(std::array<std::string, 3> texts) {
  std::lock_guard lock(mutex_);
  texts_ = std::move(texts);
}

std::array<std::string, 3> HostTexts::snapshot() const {
  std::lock_guard lock(mutex_);
  return texts_;
}

CommandContext command_context(const CommandSources& sources, std::string_view input) {
  CommandContext context;
  context.input = std::string(input);
  context.now = local_now();
  if (sources.history) context.commit_history = sources.history->snapshot();
  if (sources.host_texts) context.host_texts = sources.host_texts->snapshot();
  return context;
}

std::optional<std::string> eval_command_text(const CommandSources& sources, std::string_view command,
                                             std::string_view input) {
  if (!sources.evaluator) return std::nullopt;
  CommandOutcome outcome = sources.evaluator->evaluate(command, command_context(sources, input));
  if (outcome.kind != CommandOutcome::Kind::Text) return std::nullopt;
  return std::move(outcome.text);
}

CommandResolution resolve_command_candidate(const CommandSources& sources, const lexicon::Candidate& candidate,
                                            std::string_view input) {
  std::optional<std::string> text = eval_command_text(sources, candidate.command.str(), input);
  if (!text) return {CommandResolution::Kind::Candidate, {}, candidate};
  if (text->empty()) return {};
  return {CommandResolution::Kind::Text, std::move(*text), std::nullopt};
}

}  // namespace kavelune::coordinator
