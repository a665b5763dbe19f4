// kavelune/engine/mixed/mixed_build.h: the builds of the engines that stand on other parts of
// the system, and the hooks that plug them into build_engine.
#pragma once

#include <memory>

#include "kavelune/engine/engine_builder.h"
#include "kavelune/engine/mixed/mixed_engine.h"

namespace kavelune::engine::mixed {

// The code-table scheme it names as primary is required; a failed pinyin or English half only
// leaves the engine without it.
std::shared_ptr<MixedEngine> build_mixed_engine(const BuildInputs& inputs, const scheme::Schema& schema,
                                                const BuildHooks& hooks);

// The pinyin and mixed builds, for the manager of a program that converts every kind of scheme.
BuildHooks engine_build_hooks();

}  // namespace kavelune::engine::mixed
