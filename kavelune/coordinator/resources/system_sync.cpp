#include "kavelune/coordinator/resources/system_sync.h"

#include <mutex>

#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/resources/resources.h"

namespace kavelune::coordinator::resources {

void edit_system_sync(Coordinator& c, const std::function<void(SystemSync&)>& edit) {
  CoreResources& res = c.resources();
  std::lock_guard lock(res.system_sync_mutex);
  auto next = std::make_shared<SystemSync>(res.system_sync ? *res.system_sync : SystemSync{});
  edit(*next);
  res.system_sync = std::move(next);
}

std::shared_ptr<const SystemSync> system_sync(Coordinator& c) {
  CoreResources& res = c.resources();
  std::lock_guard lock(res.system_sync_mutex);
  if (!res.system_sync) res.system_sync = std::make_shared<const SystemSync>();
  return res.system_sync;
}

}  // namespace kavelune::coordinator::resources
