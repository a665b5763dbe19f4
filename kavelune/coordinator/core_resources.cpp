#include "kavelune/coordinator/core_resources.h"

#include "kavelune/base/utf8.h"
#include "kavelune/config/data_roots.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/resource_seam.h"

namespace kavelune::coordinator {

std::optional<fs::path> ResourceDirs::resolve(std::string_view sub, std::string_view name) const {
  if (name.empty()) return std::nullopt;
  const fs::path relative = path_from_utf8(name);
  for (const auto& base : {user_data_dir, system_data_dir}) {
    if (!base) continue;
    // An absolute name is taken as it is, wherever it points.
    fs::path p = relative.is_absolute() ? relative : (sub.empty() ? *base : *base / path_from_utf8(sub)) / relative;
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p;
    if (relative.is_absolute()) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<fs::path> ResourceDirs::cache_dir() const {
  if (!local_data_dir) return std::nullopt;
  return config::data_root(*local_data_dir / "cache");
}

std::shared_ptr<const SystemSync> system_sync(Coordinator& c) {
  CoreResources& res = c.resources();
  std::lock_guard lock(res.system_sync_mutex);
  if (!res.system_sync) res.system_sync = std::make_shared<const SystemSync>();
  return res.system_sync;
}

std::shared_ptr<CoreResources> ResourceSeam::load(const CoordinatorParts& parts, engine::EngineManager&) {
  auto res = std::make_shared<CoreResources>();
  res->dirs = {parts.system_data_dir, parts.user_data_dir, parts.local_data_dir};
  return res;
}

}  // namespace kavelune::coordinator
