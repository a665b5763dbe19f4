// kavelune/coordinator/resources/quick_adjustments.h: the user's moves and hides of quick-input
// formats as the quick-input candidates read them.
#pragma once

#include "kavelune/base/result.h"
#include "kavelune/quick/query.h"

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::coordinator::resources {

// A copy of the adjustments by kind; read from the store on first use (none without a store, or
// when it cannot be read: the formats then keep their shipped order).
quick::QuickAdjustments quick_adjustments(Coordinator& c);

// Reads the store again now, for whoever changed them. When it cannot be read the copy is
// forgotten (the next use tries again) and the error is returned.
Result<void> reload_quick_adjustments(Coordinator& c);

}  // namespace kavelune::coordinator::resources
