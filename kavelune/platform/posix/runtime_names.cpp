#include "kavelune/platform/posix/runtime_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "kavelune/platform/env.h"

namespace kavelune::platform::posix {
namespace {

Result<void> ensure_private_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail("cannot create {}: {}", folder.string(), std::strerror(errno));
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return fail("cannot read {}: {}", folder.string(), std::strerror(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return fail("{} is not a private folder of this user", folder.string());
  }
  return {};
}

}  // namespace

Result<std::filesystem::path> runtime_folder() {
  std::filesystem::path folder;
  const Result<std::optional<std::string>> xdg = get_env("XDG_RUNTIME_DIR");
  if (xdg && *xdg && !(*xdg)->empty() && (**xdg)[0] == '/') {
    folder = std::filesystem::path(**xdg) / "kavelune";
  } else {
    folder = fmt::format("/tmp/kavelune-{}", ::geteuid());
  }
  if (auto made = ensure_private_folder(folder); !made) return fail(made.error());
  return folder;
}

Result<std::filesystem::path> socket_path(std::string_view pipe_name) {
  const size_t slash = pipe_name.find_last_of("\\/");
  const std::string_view leaf = slash == std::string_view::npos ? pipe_name : pipe_name.substr(slash + 1);
  if (leaf.empty() || leaf.find('\0') != std::string_view::npos) return fail("invalid pipe name: {}", pipe_name);
  auto folder = runtime_folder();
  if (!folder) return fail(folder.error());
  std::filesystem::path path = *folder / std::string(leaf);
  if (path.native().size() >= 108) return fail("pipe path too long: {}", path.string());  // sun_path
  return path;
}

Result<std::string> object_name(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return fail("invalid object name: {}", name);
  auto folder = runtime_folder();
  if (!folder) return fail(folder.error());
  uint32_t session = 2166136261u;  // FNV-1a of the folder's path
  for (const char ch : folder->native()) session = (session ^ static_cast<uint8_t>(ch)) * 16777619u;
  std::string out = fmt::format("/kavelune-{}-{:08x}-", ::geteuid(), session);
  for (char ch : name) out += (ch == '\\' || ch == '/') ? '_' : ch;
  if (out.size() > 250) return fail("object name too long: {}", name);
  return out;
}

}  // namespace kavelune::platform::posix
