#include "kavelune/coordinator/cmdhost/eval_context.h"

#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/lexicon/s2t.h"

namespace kavelune::coordinator::cmdhost {

CoordinatorEvalContext::CoordinatorEvalContext(EvalSources sources, const cmdbar::HostServices* hosts,
                                               const CoreActions* actions, std::shared_ptr<Coordinator> core)
    : sources_(std::move(sources)), hosts_(hosts), actions_(actions), core_(std::move(core)) {}

std::string CoordinatorEvalContext::last_commit(int64_t n) {
  if (n < 1 || static_cast<uint64_t>(n) > sources_.history.size()) return {};
  return sources_.history[static_cast<size_t>(n - 1)];
}

std::string CoordinatorEvalContext::clipboard(int64_t) {
  if (!hosts_ || !hosts_->clipboard) return {};
  return hosts_->clipboard->get().value_or(std::string());
}

std::string CoordinatorEvalContext::reverse_lookup(std::string_view character, std::string_view templ) {
  if (!core_ || !actions_ || !actions_->render_comment) return {};
  return actions_->render_comment(*core_, character, templ);
}

std::optional<std::string> CoordinatorEvalContext::to_traditional(std::string_view text) {
  if (actions_ && actions_->to_traditional) return actions_->to_traditional(text);
  // The chain the core converts its output with, when its tables loaded.
  if (!core_) return std::nullopt;
  CoreResources& res = core_->resources();
  std::shared_ptr<const lexicon::S2tConverter> s2t;
  {
    std::lock_guard lock(res.s2t_mutex);
    s2t = res.s2t;
  }
  if (!s2t) return std::nullopt;
  return s2t->convert(text);
}

std::optional<std::string> CoordinatorEvalContext::to_simplified(std::string_view text) {
  if (!actions_ || !actions_->to_simplified) return std::nullopt;
  return actions_->to_simplified(text);
}

std::optional<std::string> CoordinatorEvalContext::pinyin_of(std::string_view text) {
  if (!core_) return std::nullopt;
  std::string readings = CoreAccess::engines(*core_).pinyin_of(text);
  if (readings.empty()) return std::nullopt;
  return readings;
}

EvalSources eval_sources(Coordinator& core, std::string_view input) {
  return {std::string(input), CoreAccess::commit_history_texts(core), CoreAccess::host_texts(core), local_now()};
}

}  // namespace kavelune::coordinator::cmdhost
