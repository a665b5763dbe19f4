#include "kavelune/coordinator/assembly/make_coordinator.h"

#include "kavelune/coordinator/learning/learning.h"
#include "kavelune/coordinator/resources/construction.h"

namespace kavelune::coordinator {

std::shared_ptr<Coordinator> make_coordinator(CoordinatorParts parts) {
  auto core = make_core(std::move(parts));
  learning::install(*core);
  resources::check_key_conflicts(*core);
  return core;
}

}  // namespace kavelune::coordinator
