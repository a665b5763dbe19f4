// kavelune/platform/shared_memory.h: named memory shared with other processes of the user.
// Windows: a paging-file section. POSIX: shm_open, mode 0600, the name made per user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"
#include "kavelune/platform/object_security.h"

namespace kavelune::platform {

// A read-write view of a whole named section. Unmapped and closed when destroyed.
class SharedSection {
 public:
  struct State;

  SharedSection();
  SharedSection(SharedSection&&) noexcept;
  SharedSection& operator=(SharedSection&&) noexcept;
  ~SharedSection();

  uint8_t* data() const;
  size_t size() const;
  // The name existed before this call: the view shows what is already there. POSIX: a section
  // left by a creator that has ended is taken over as a new one and does not count.
  bool existed() const;

 private:
  friend Result<SharedSection> open_shared_section(std::string_view, size_t, const SecurityDescriptor*);
  friend Result<SharedSection> open_existing_section_read_only(std::string_view, size_t);
  State* state_ = nullptr;
};

// Creates the section or opens the one of that name; either way its bytes are mapped. An
// existing section smaller than `size` is an error. `security` may be null (default security).
Result<SharedSection> open_shared_section(std::string_view name, size_t size, const SecurityDescriptor* security);

// Maps the first `size` bytes of an existing section for reading only (as a client of what the
// service publishes opens it): writing through data() faults. A missing name is an error.
Result<SharedSection> open_existing_section_read_only(std::string_view name, size_t size);

}  // namespace kavelune::platform
