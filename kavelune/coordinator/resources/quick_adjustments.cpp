#include "kavelune/coordinator/resources/quick_adjustments.h"

#include <mutex>
#include <shared_mutex>

#include "kavelune/base/log.h"
#include "kavelune/coordinator/resources/access.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::resources {

quick::QuickAdjustments quick_adjustments(Coordinator& c) {
  CoreResources& res = Access::resources(c);
  {
    std::shared_lock lock(res.quick_adjustments_mutex);
    if (res.quick_adjustments) return *res.quick_adjustments;
  }
  // Read outside the lock; two first uses at once read twice and agree.
  quick::QuickAdjustments read;
  if (store::Store* store = Access::parts(c).store.get()) {
    if (auto listed = store->list_quick_formats()) {
      for (auto& [kind, record] : *listed) read.insert_or_assign(std::move(kind), std::move(record));
    } else {
      log::warn(kLogTarget, "quick formats: 读取用户调整失败: {}", listed.error().message);
      return read;  // not kept: the next use tries again
    }
  }
  std::unique_lock lock(res.quick_adjustments_mutex);
  if (!res.quick_adjustments) res.quick_adjustments = std::move(read);
  return *res.quick_adjustments;
}

void reload_quick_adjustments(Coordinator& c) {
  CoreResources& res = Access::resources(c);
  std::unique_lock lock(res.quick_adjustments_mutex);
  res.quick_adjustments.reset();
}

}  // namespace kavelune::coordinator::resources
