#include "kavelune/coordinator/resources/system_sync.h"

#include <mutex>

#include "kavelune/coordinator/coordinator.h"

namespace kavelune::coordinator::resources {

void edit_system_sync(Coordinator& c, const std::function<void(SystemSync&)>& edit) {
  CoreResources& res = c.resources();
  std::lock_guard lock(res.system_sync_mutex);
  auto next = std::make_shared<SystemSync>(res.system_sync ? *res.system_sync : SystemSync{});
  edit(*next);
  res.system_sync = std::move(next);
}

}  // namespace kavelune::coordinator::resources
