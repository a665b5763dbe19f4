// kavelune/scheme/override_lock.h: one lock per scheme id for everything that writes the
// scheme's override file or the user's scheme file under it.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kavelune::scheme {

// A settings save reads the scheme and its override and writes the override back; a restore or
// a package import that writes the scheme's files takes the same lock, so that neither lands
// between the other's read and write. Held only while files are read and written.
std::mutex& schema_override_lock(std::string_view id);

// The locks of several schemes, taken in ascending byte order of their ids so that two holders
// of overlapping sets never wait on each other; released when this goes.
class SchemaOverrideLocks {
 public:
  explicit SchemaOverrideLocks(std::vector<std::string> ids);
  SchemaOverrideLocks(const SchemaOverrideLocks&) = delete;
  SchemaOverrideLocks& operator=(const SchemaOverrideLocks&) = delete;

 private:
  std::vector<std::unique_lock<std::mutex>> held_;
};

}  // namespace kavelune::scheme
