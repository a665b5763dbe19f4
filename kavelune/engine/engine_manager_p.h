// kavelune/engine/engine_manager_p.h: shared between the manager's source files.
#pragma once

#include <string>

namespace kavelune::engine {

// Calls the hook set by set_schema_changed_hook, when there is one.
void call_schema_changed_hook(const std::string& id);

}  // namespace kavelune::engine
