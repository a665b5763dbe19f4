// kavelune/bundle/grow_within.h: growing an output buffer whose limit comes from sizes that an
// archive, not this program, declared.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kavelune::bundle {

// Makes room for `more` bytes after what `out` holds, growing by doubling but never past `cap`:
// a buffer that runs into its limit has taken at most that, not the next doubling on top of
// what it held.
inline void reserve_within(std::string& out, uint64_t more, uint64_t cap) {
  if (out.size() + more > out.capacity()) {
    out.reserve(static_cast<size_t>(
        std::min<uint64_t>(std::max<uint64_t>(uint64_t{out.capacity()} * 2, out.size() + more), cap)));
  }
}

}  // namespace kavelune::bundle
