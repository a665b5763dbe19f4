#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/learning/learning.h"

namespace kavelune::coordinator::learning {

Features install(Coordinator& core) {
  Seams& seams = CoreAccess::seams(core);
  if (!seams.smart_symbol) seams.smart_symbol = std::make_shared<PunctFeature>(core);
  if (!seams.association) seams.association = std::make_shared<AssociationFeature>(core);
  if (!seams.learning) seams.learning = std::make_shared<LearningFeature>(core);
  return Features{std::dynamic_pointer_cast<PunctFeature>(seams.smart_symbol),
                  std::dynamic_pointer_cast<AssociationFeature>(seams.association),
                  std::dynamic_pointer_cast<LearningFeature>(seams.learning)};
}

}  // namespace kavelune::coordinator::learning
