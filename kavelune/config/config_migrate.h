// kavelune/config/config_migrate.h: bringing a configuration read from older files into the
// current form.
#pragma once

#include "kavelune/config/config.h"

namespace kavelune::config {

// Runs on every load, after reading and before the configuration is handed out; it changes the
// in-memory configuration only. Lead keys listed under the temporary modes and mix modes move
// into `keys.key_actions`, letters as lead keys are dropped (z goes to
// `schema.codetable.z_key_action`), old member names are rewritten, a page size of 0 becomes 7
// and leftover `schema.special_modes` are reported and emptied. Idempotent: a second run changes
// nothing and logs nothing.
void migrate_config(Config& config);

}  // namespace kavelune::config
