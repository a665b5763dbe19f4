// kavelune/coordinator/cmdhost/working_dir.h: the folder a program started for the user runs in.
// The folder the user named when it exists, else the folder of the target, else the profile
// folder; never a guess.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kavelune/platform/env.h"

namespace kavelune::coordinator::cmdhost {

enum class WorkingDirOutcome : uint8_t {
  CwdInvalid = 0,   // a folder was asked for but is not an existing directory: the default was used
  Defaulted = 1,    // none asked for and the target gave none: the default was used
  Unresolved = 2,   // no default either: the text is empty and the child inherits ours
  Resolved = 255,   // the asked-for folder or the target's folder
};

struct WorkingDir {
  std::string dir;
  WorkingDirOutcome outcome = WorkingDirOutcome::Unresolved;
  friend bool operator==(const WorkingDir&, const WorkingDir&) = default;
};

// `label` names the operation in log lines ("open", "proc.run", "proc.shell", "setting.open").
WorkingDir resolve_working_dir(std::string_view label, std::string_view target, std::string_view requested,
                               const platform::EnvReader& env = platform::process_env_reader());

// The profile folder (USERPROFILE) with `outcome`, or empty with Unresolved.
WorkingDir default_working_dir(WorkingDirOutcome outcome,
                               const platform::EnvReader& env = platform::process_env_reader());

}  // namespace kavelune::coordinator::cmdhost
