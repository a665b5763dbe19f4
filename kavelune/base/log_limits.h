// kavelune/base/log_limits.h: the limits of a running log file writer, for the few callers that
// change them after the log started (so that base/log.h, included everywhere, stays as it is).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "kavelune/base/log.h"

namespace kavelune::log {

// Changed from any thread, they hold from the next line the writer thread takes.
struct RotatingLimits {
  std::atomic<uint64_t> max_bytes{0};  // of one file; 0 is taken as 1
  std::atomic<uint64_t> max_files{0};  // rotated copies kept
};

// The limits of a writer made by `make_rotating_writer`, starting from its options; none for
// any other writer.
std::shared_ptr<RotatingLimits> rotating_limits(ByteWriter& writer);

}  // namespace kavelune::log
