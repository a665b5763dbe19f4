// kavelune/coordinator/resources/construction.h: the resources the core loads while it is built
// (through the steps of the resources layer that the assembly puts into its parts), and the
// steps the service runs right after it (the background engine builds, the theme, the
// dictionaries, the UI settings).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "kavelune/coordinator/core_resources.h"

namespace kavelune::engine {
class EngineManager;
}

namespace kavelune::coordinator {
class Coordinator;
struct CoordinatorParts;
class ResourceSeam;
}  // namespace kavelune::coordinator

namespace kavelune::coordinator::resources {

// The resources layer's steps for the core to run while it is built and at its mode and scheme
// switches (resource_seam.h), over the functions of this folder.
std::shared_ptr<ResourceSeam> make_resource_seam();

// Phrases (synced into the store), the simplified-to-traditional chain, the split-character
// table, the quick-input formats, the per-character pinyin and the theme choice, in that order.
// Never fails: each missing or bad resource is logged and leaves its feature empty.
std::shared_ptr<CoreResources> load_core_resources(const CoordinatorParts& parts, engine::EngineManager& engines);

// Installs the phrase index as the query's phrase source unless the parts bring their own.
void install_resource_seams(Coordinator& c);

// The diagnostic of code characters that are also bound to other keys; changes nothing.
void check_key_conflicts(Coordinator& c);

// After the core is built: theme, split-character and comment dictionaries, UI settings, global
// hotkeys. The service runs the same steps through its seams.
void finish_start(Coordinator& c);

// The background builds of the other schemes' engines (after 1.5 s), on a thread of its own.
void start_prewarm(std::shared_ptr<Coordinator> c);
// The body of that thread without its delay.
void run_prewarm(Coordinator& c);

}  // namespace kavelune::coordinator::resources
