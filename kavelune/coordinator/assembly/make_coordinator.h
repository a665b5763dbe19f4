// kavelune/coordinator/assembly/make_coordinator.h: the service core as every caller gets it,
// assembled from the core and the parts every core carries.
#pragma once

#include <memory>

#include "kavelune/coordinator/coordinator.h"

namespace kavelune::coordinator {

// The one entry point: the core (`make_core`) with the resources layer's steps (unless the
// parts bring their own), so that it loads them while it is built, punctuation pairing and smart
// symbols, association and automatic learning in its seams (whichever the parts left empty), its
// key bindings checked for conflicts, ready to be installed in the bridge's deferred handler.
// Never fails.
std::shared_ptr<Coordinator> make_coordinator(CoordinatorParts parts);

}  // namespace kavelune::coordinator
