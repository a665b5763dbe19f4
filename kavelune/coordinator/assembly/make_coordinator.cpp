#include "kavelune/coordinator/assembly/make_coordinator.h"

#include "kavelune/coordinator/learning/learning.h"
#include "kavelune/coordinator/resources/construction.h"
#include "kavelune/engine/pinyin/pinyin_build.h"
#include "kavelune/engine/pinyin_scheme.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator {

std::shared_ptr<Coordinator> make_coordinator(CoordinatorParts parts) {
  // The resources load while the core is built, so their steps go in with the parts, unless a
  // test or a later part brings its own.
  if (!parts.seams.resources) parts.seams.resources = resources::make_resource_seam();
  // Pinyin's ü has two spellings; the store's keys of a code then stand for both.
  if (parts.store) parts.store->set_code_spellings(engine::kPinyinStorageKey, engine::pinyin::pinyin_key_spellings());
  auto core = make_core(std::move(parts));
  learning::install(*core);
  resources::check_key_conflicts(*core);
  return core;
}

}  // namespace kavelune::coordinator
