// kavelune/bridge/security.h: the security every shared object of the bridge is created with,
// the per-user pipe names, and the named sections of the host-render and icon memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kavelune/base/result.h"
#include "kavelune/platform/object_security.h"
#include "kavelune/platform/shared_memory.h"

namespace kavelune::bridge {

inline constexpr std::string_view kBridgePipeBase = "\\\\.\\pipe\\kavelune_input";
inline constexpr std::string_view kPushPipeBase = "\\\\.\\pipe\\kavelune_input_push";

// Full access for the user, LocalSystem, administrators and every AppContainer, with a
// low-integrity label, so sandboxed and low-integrity processes of the user can open the objects.
std::string object_sddl(std::string_view user_sid);
// Full access for the user only; LocalSystem, administrators and AppContainers may read, and
// low-integrity processes cannot write up. For what the service publishes for others to read.
std::string read_only_object_sddl(std::string_view user_sid);

// The descriptor built from the user's SID, or none after the error line "Failed to parse SDDL
// security descriptor" (the objects then get default security). Nothing is cached.
std::optional<platform::SecurityDescriptor> pipe_security_descriptor();
// The same from a given SID read (for callers that have it, and tests).
std::optional<platform::SecurityDescriptor> security_descriptor_for(const Result<std::string>& user_sid);
// The read-only form, with the same error line and fallback.
std::optional<platform::SecurityDescriptor> read_only_security_descriptor();

// "_" and the user's SID string, or "" when it cannot be read (silently).
std::string user_sid_suffix();
std::string user_suffix_from(const Result<std::string>& user_sid);

// Base name, then the variant suffix ("_dev" or ""), then the user suffix.
std::string pipe_name(std::string_view base, std::string_view variant_suffix, std::string_view user_suffix);

// One named section mapped read-write. `seq` belongs to the writer: frame sequence numbers come
// from here, never from the mapped header, which clients can write to.
class SharedMemory {
 public:
  SharedMemory(std::string name, platform::SharedSection section)
      : name_(std::move(name)), section_(std::move(section)) {}

  const std::string& name() const { return name_; }
  uint8_t* view() const { return section_.data(); }
  uint64_t size() const { return section_.size(); }
  uint32_t seq = 0;

 private:
  std::string name_;
  platform::SharedSection section_;
};

// Creates the section with the object descriptor, or maps the existing one of that name (its
// bytes unchanged), which is logged as suspicious: at start-up another process may have taken
// the name first. The error is the system's.
Result<SharedMemory> create_shared_memory(std::string_view name, uint32_t size);
// The same with a descriptor of the caller's (none: default security).
Result<SharedMemory> create_shared_memory(std::string_view name, uint32_t size,
                                          const std::optional<platform::SecurityDescriptor>& security);

// The language-bar icon writer's check of its rendered images against its layout.
struct IconVariantCount {
  size_t expected = 0;
  size_t actual = 0;
};
struct IconVariantLength {
  size_t index = 0;
  size_t expected = 0;
  size_t actual = 0;
};
struct IconShmError {
  std::variant<IconVariantCount, IconVariantLength> kind;
};
std::string to_string(const IconShmError& error);

}  // namespace kavelune::bridge
