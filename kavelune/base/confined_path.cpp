#include "kavelune/base/confined_path.h"

#include "kavelune/base/utf8.h"

#include <algorithm>
#include <array>

namespace kavelune {
namespace {

// Windows opens a device for these names in any case, whatever extension follows
// ("con.schema.toml", "CONOUT$.txt") and with the trailing dots and spaces it strips ("nul .").
// COM and LPT take a digit 0-9 or a superscript one, two or three.
bool is_device_name(std::string_view name) {
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kPlain{"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (auto device : kPlain) {
    if (equals_ignoring_ascii_case(name, device)) return true;
  }
  if (name.size() < 4) return false;
  const std::string_view port = name.substr(0, 3);
  if (!equals_ignoring_ascii_case(port, "com") && !equals_ignoring_ascii_case(port, "lpt")) return false;
  const std::string_view number = name.substr(3);
  static constexpr std::array<std::string_view, 3> kSuperscripts{"\u00B9", "\u00B2", "\u00B3"};  // ¹ ² ³
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
         std::find(kSuperscripts.begin(), kSuperscripts.end(), number) != kSuperscripts.end();
}

}  // namespace

bool is_portable_file_name(std::string_view part) {
  if (part.empty() || part.back() == '.' || part.back() == ' ' || is_device_name(part)) return false;
  for (unsigned char c : part) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::string_view("<>\"|?*:/\\").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  return true;
}

std::string portable_name_key(std::string_view text) {
  std::string slashed(text);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return to_lower(slashed);
}

bool is_confined_relative_path(std::string_view text) {
  // Refusing every ":" and a leading slash of either kind also refuses every absolute form
  // Windows knows: drives, UNC paths and the "\\?\" and "\\.\" device paths.
  if (text.empty() || text.find('\0') != std::string_view::npos || text.find(':') != std::string_view::npos) {
    return false;
  }
  if (text.front() == '/' || text.front() == '\\') return false;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find_first_of("/\\", start), text.size());
    const std::string_view part = text.substr(start, end - start);
    if (part == ".." || is_device_name(part)) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace kavelune
