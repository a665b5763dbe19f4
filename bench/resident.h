// bench/resident.h: the resident set of this process, for the benchmarks that report memory.
#pragma once

#include <fstream>
#include <string>

namespace kavelune::bench {

// VmRSS of /proc/self/status in kB; 0 where it cannot be read.
inline long resident_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace kavelune::bench
