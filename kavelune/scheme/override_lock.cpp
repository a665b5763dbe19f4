/*
 * Keeps one mutex per scheme id, made on first request and never removed, so a returned reference
 * stays valid after `guard` is released.
 */
#include "kavelune/scheme/override_lock.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace kavelune::scheme {

std::mutex& schema_override_lock(std::string_view id) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> locks;
  std::lock_guard lock(guard);
  auto it = locks.find(id);
  if (it == locks.end()) it = locks.emplace(std::string(id), std::make_unique<std::mutex>()).first;
  return *it->second;
}

SchemaOverrideLocks::SchemaOverrideLocks(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  // A repeated id would make this thread lock one non-recursive mutex twice. unique drops only
  // neighbouring duplicates, so the sort must come first.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  held_.reserve(ids.size());
  for (const std::string& id : ids) held_.emplace_back(schema_override_lock(id));
}

}  // namespace kavelune::scheme
