#include "kavelune/coordinator/cmdhost/working_dir.h"

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/platform/launch.h"

namespace kavelune::coordinator::cmdhost {

namespace {

WorkingDir from_target(std::string_view target) {
  if (target.find("://") != std::string_view::npos) return {{}, WorkingDirOutcome::Defaulted};
  const std::filesystem::path path = path_from_utf8(target);
  if (!path.has_relative_path()) return {{}, WorkingDirOutcome::Defaulted};  // empty or a root
  const std::filesystem::path parent = path.parent_path();
  if (parent.empty() || !platform::is_plain_directory(parent)) return {{}, WorkingDirOutcome::Defaulted};
  return {path_to_utf8(parent), WorkingDirOutcome::Resolved};
}

}  // namespace

WorkingDir default_working_dir(WorkingDirOutcome outcome, const platform::EnvReader& env) {
  auto profile = env("USERPROFILE");
  if (profile && *profile && !(*profile)->empty()) return {std::move(**profile), outcome};
  return {{}, WorkingDirOutcome::Unresolved};
}

WorkingDir resolve_working_dir(std::string_view label, std::string_view target, std::string_view requested,
                               const platform::EnvReader& env) {
  WorkingDir found;
  if (!trim(requested).empty()) {
    if (platform::is_plain_directory(path_from_utf8(requested))) {
      return {std::string(requested), WorkingDirOutcome::Resolved};
    }
    found = default_working_dir(WorkingDirOutcome::CwdInvalid, env);
  } else {
    found = from_target(target);
    if (found.outcome == WorkingDirOutcome::Resolved) return found;
    found = default_working_dir(WorkingDirOutcome::Defaulted, env);
  }
  if (found.outcome == WorkingDirOutcome::CwdInvalid) {
    log::warn(kLogTarget, "{}: cwd 不是存在的目录，已改用默认工作目录 {}（cwd={}）", label, found.dir, requested);
  } else if (found.outcome == WorkingDirOutcome::Unresolved) {
    log::warn(kLogTarget, "{}: 定位不到默认工作目录，子进程将继承本进程当前目录（结果不确定）", label);
  }
  return found;
}

}  // namespace kavelune::coordinator::cmdhost
