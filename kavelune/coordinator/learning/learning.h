// kavelune/coordinator/learning/learning.h: punctuation pairing and smart symbols, association,
// automatic learning and add-word, installed in a coordinator's seams.
#pragma once

#include <memory>

#include "kavelune/coordinator/learning/association.h"
#include "kavelune/coordinator/learning/learning_feature.h"
#include "kavelune/coordinator/learning/punct_feature.h"
#include "kavelune/coordinator/learning/word_code.h"

namespace kavelune::coordinator::learning {

struct Features {
  std::shared_ptr<PunctFeature> punct;
  std::shared_ptr<AssociationFeature> association;
  std::shared_ptr<LearningFeature> learning;
};

// Fills whichever of the three seams is still empty (every core gets them when it is made) and
// returns the installed features; a seam a caller brought of another kind gives a null handle.
Features install(Coordinator& core);

}  // namespace kavelune::coordinator::learning
