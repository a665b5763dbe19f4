// apps/service/readiness.h: before the configuration is read, wait for the user's folder to be
// usable, remember that a user configuration has existed, and clean stale keys out of it.
#pragma once

#include <chrono>
#include <cstddef>

#include "kavelune/config/data_dirs.h"

namespace kavelune::service {

struct ReadinessWait {
  std::chrono::milliseconds interval{250};
  std::chrono::milliseconds give_up{10000};
};

// Returns the last status seen: ready, or the one at which it gave up.
config::DataDirStatus wait_user_config_ready(const config::DataDirs& dirs, ReadinessWait wait = {});

// Writes "1" to user_config.seen in the local data folder once a user config.toml has been seen.
void mark_user_config_seen(const config::DataDirs& dirs);

// Removes the obsolete keys and the registered keys whose value equals the system baseline from
// the user config.toml; the file is rewritten only when something was removed. Returns the count.
size_t prune_user_config(const config::DataDirs& dirs);

}  // namespace kavelune::service
