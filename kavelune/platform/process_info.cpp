#include "kavelune/platform/process_info.h"

#include "kavelune/platform/process.h"

namespace kavelune::platform {

std::string process_image_name(uint32_t pid) {
  if (pid == 0) return {};
  auto path = process_image_path(pid);
  if (!path) return {};
  const size_t slash = path->find_last_of("\\/");
  return slash == std::string::npos ? std::move(*path) : path->substr(slash + 1);
}

}  // namespace kavelune::platform
