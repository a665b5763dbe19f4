// kavelune/coordinator/resources/hot_reload.h: a changed user configuration taking effect while
// the service runs, and the service's own saves into the user layer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "kavelune/base/result.h"
#include "kavelune/config/config.h"
#include "kavelune/config/config_save.h"

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::coordinator::resources {

// Saves one value into the user config.toml of the core's folders; the file's new content
// counts as seen, so the file watch does not reload for it.
Result<void> save_user_setting(Coordinator& c, const config::KeyPath& path, const config::TomlValue& value);

// Whether the scheme settings (the `schema` section or `input.temp_pinyin`) differ.
bool schema_dirty(const config::Config& before, const config::Config& after);

// Loads the layered configuration again and brings the running core in line with it. True
// when it cannot be loaded (then nothing changes but a toast).
bool reload_user_config(Coordinator& c);

// The content hash the watch compares: 0 for a missing or unreadable file.
uint64_t config_file_hash(const std::filesystem::path& file);

// Watches the user config.toml on a thread of its own (the platform's change notification,
// checked once a second as well) and reloads for content the service has not seen. The thread
// ends by itself once the core is gone.
void start_config_watch(std::shared_ptr<Coordinator> c);

}  // namespace kavelune::coordinator::resources
