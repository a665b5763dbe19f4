#include "kavelune/config/variant.h"

#include <string>

#include "kavelune/base/utf8.h"

namespace kavelune::config {
namespace {

bool equals_ascii_nocase_variant(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool detect_dev_variant(const platform::EnvReader& env, const std::optional<std::filesystem::path>& executable) {
  // A value that is set but not Unicode is treated as unset, so the file name decides.
  if (const Result<std::optional<std::string>> value = env("KAVELUNE_VARIANT"); value && *value) {
    return equals_ascii_nocase_variant(**value, "dev");
  }
  if (!executable || !executable->has_filename()) return false;
  const std::string stem = encode_utf8(decode_utf8(path_to_utf8(executable->stem())));
  return stem.ends_with("_dev");
}

}  // namespace kavelune::config
