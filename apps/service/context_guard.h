// apps/service/context_guard.h: the checks that come before logging: a process started in the
// wrong context, or a second instance, ends at once with a stage line and a message.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "kavelune/platform/service_process.h"

namespace kavelune::service {

// "Local\KaveluneInputIMEService" with the variant suffix ("_dev" or nothing).
std::string singleton_name(std::string_view variant_suffix);

// Ends the process with exit code 1 when the context is wrong.
void check_process_context();

// Claims the single instance, or ends the process with exit code 1. A relaunched copy
// (`restarted`) keeps trying for `patience` while the process that started it exits.
platform::InstanceGuard acquire_singleton(std::string_view name, bool restarted,
                                          std::chrono::milliseconds patience = std::chrono::seconds(10));

// The stage line and the error-stream text of a refused claim; none when it is owned. The
// stage log also gets the "DENIED" line before a blocked outcome that came from a refused creation.
struct SingletonRefusal {
  std::string stage;
  std::string message;
};
std::optional<SingletonRefusal> singleton_refusal(const platform::InstanceGuard& guard);

}  // namespace kavelune::service
