// kavelune/base/fuzz/check.h: the property check of the fuzz targets.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>

namespace kavelune::fuzzing {

// Aborts when a property does not hold, so that libFuzzer keeps the input as a finding, after
// naming the line of the property in the target's source.
inline void check(bool ok, std::source_location where = std::source_location::current()) {
  if (ok) return;
  std::fprintf(stderr, "property failed at %s:%u\n", where.file_name(), static_cast<unsigned>(where.line()));
  std::abort();
}

}  // namespace kavelune::fuzzing
