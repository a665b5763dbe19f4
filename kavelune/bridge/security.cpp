/*
 * Turns the current user's SID into access rules and pipe names, and opens named shared memory
 * under those rules. The SID is filled into an SDDL text, which the platform layer parses into a
 * descriptor. Each step can fail without stopping the caller: no SID means no descriptor and no
 * user suffix, and a section is then opened with a null descriptor.
 */
#include "kavelune/bridge/security.h"

#include <fmt/format.h>

#include "kavelune/base/log.h"

namespace kavelune::bridge {
namespace {
constexpr std::string_view kTargetSecurity = "kavelune::bridge::security";
}

std::string object_sddl(std::string_view user_sid) {
  // P keeps inherited entries out of the access list. The label sits at low integrity (LW) and its
  // no-write-up rule (NW) stops only callers below that level.
  return fmt::format("D:P(A;;GA;;;{})(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;AC)S:(ML;;NW;;;LW)", user_sid);
}

std::string read_only_object_sddl(std::string_view user_sid) {
  return fmt::format("D:P(A;;GA;;;{})(A;;GR;;;SY)(A;;GR;;;BA)(A;;GR;;;AC)S:(ML;;NW;;;LW)", user_sid);
}

namespace {

// An unreadable SID and a text that does not parse both end at the one error line; the caller sees
// no difference between them.
std::optional<platform::SecurityDescriptor> descriptor_from(const Result<std::string>& user_sid,
                                                            std::string (*sddl)(std::string_view)) {
  if (user_sid) {
    auto descriptor = platform::security_from_sddl(sddl(*user_sid));
    if (descriptor) return std::move(*descriptor);
  }
  log::error(kTargetSecurity, "Failed to parse SDDL security descriptor");
  return std::nullopt;
}

}  // namespace

std::optional<platform::SecurityDescriptor> security_descriptor_for(const Result<std::string>& user_sid) {
  return descriptor_from(user_sid, object_sddl);
}

std::optional<platform::SecurityDescriptor> read_only_security_descriptor() {
  return descriptor_from(platform::current_user_sid(), read_only_object_sddl);
}

std::optional<platform::SecurityDescriptor> pipe_security_descriptor() {
  return security_descriptor_for(platform::current_user_sid());
}

std::string user_suffix_from(const Result<std::string>& user_sid) {
  // An empty SID counts as unreadable, so a name does not end in a lone underscore.
  if (!user_sid || user_sid->empty()) return {};
  return "_" + *user_sid;
}

std::string user_sid_suffix() { return user_suffix_from(platform::current_user_sid()); }

// No separator is added here: each suffix brings its own underscore, and an empty one leaves no
// gap.
std::string pipe_name(std::string_view base, std::string_view variant_suffix, std::string_view user_suffix) {
  return fmt::format("{}{}{}", base, variant_suffix, user_suffix);
}

Result<SharedMemory> create_shared_memory(std::string_view name, uint32_t size) {
  return create_shared_memory(name, size, pipe_security_descriptor());
}

Result<SharedMemory> create_shared_memory(std::string_view name, uint32_t size,
                                          const std::optional<platform::SecurityDescriptor>& descriptor) {
  auto section = platform::open_shared_section(name, size, descriptor ? &*descriptor : nullptr);
  if (!section) return fail(section.error());
  // An existing name is still a success, so callers must not take the bytes for zeroed memory.
  if (section->existed()) {
    log::warn(kTargetSecurity, "共享内存 {} 已存在（可能被其他进程抢先创建），沿用其内容", name);
  }
  return SharedMemory(std::string(name), std::move(*section));
}

std::string to_string(const IconShmError& error) {
  if (const auto* count = std::get_if<IconVariantCount>(&error.kind)) {
    return fmt::format("图标变体数量应为 {}，实际 {}", count->expected, count->actual);
  }
  // With two alternatives, what is not a count is a length; a third kind would make std::get throw
  // here.
  const auto& length = std::get<IconVariantLength>(error.kind);
  return fmt::format("第 {} 个图标变体长度应为 {} 字节，实际 {}", length.index, length.expected, length.actual);
}

}  // namespace kavelune::bridge
