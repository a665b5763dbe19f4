#include "kavelune/coordinator/resources/quick_adjustments.h"

#include <mutex>
#include <shared_mutex>

#include "kavelune/base/log.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/resources/resources_log_target.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::resources {

namespace {

Result<quick::QuickAdjustments> read_adjustments(Coordinator& c) {
  quick::QuickAdjustments read;
  store::Store* store = CoreAccess::parts(c).store.get();
  if (!store) return read;
  auto listed = store->list_quick_formats();
  if (!listed) return std::unexpected(std::move(listed.error()));
  for (auto& [kind, record] : *listed) read.insert_or_assign(std::move(kind), std::move(record));
  return read;
}

}  // namespace

quick::QuickAdjustments quick_adjustments(Coordinator& c) {
  CoreResources& res = CoreAccess::resources(c);
  {
    std::shared_lock lock(res.quick_adjustments_mutex);
    if (res.quick_adjustments) return *res.quick_adjustments;
  }
  // Read outside the lock; two first uses at once read twice and agree.
  auto read = read_adjustments(c);
  if (!read) {
    log::warn(kLogTarget, "quick formats: 读取用户调整失败: {}", read.error().message);
    return {};  // not kept: the next use tries again
  }
  std::unique_lock lock(res.quick_adjustments_mutex);
  if (!res.quick_adjustments) res.quick_adjustments = std::move(*read);
  return *res.quick_adjustments;
}

Result<void> reload_quick_adjustments(Coordinator& c) {
  CoreResources& res = CoreAccess::resources(c);
  auto read = read_adjustments(c);
  std::unique_lock lock(res.quick_adjustments_mutex);
  if (!read) {
    res.quick_adjustments.reset();
    return std::unexpected(std::move(read.error()));
  }
  res.quick_adjustments = std::move(*read);
  return {};
}

}  // namespace kavelune::coordinator::resources
