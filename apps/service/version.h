// apps/service/version.h
#pragma once

namespace kavelune::service {

// Fixed when the program is built.
extern const char* const kVersion;
extern const char* const kBuildTime;
extern const char* const kGitCommit;

}  // namespace kavelune::service
