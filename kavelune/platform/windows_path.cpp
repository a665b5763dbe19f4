#include "kavelune/platform/windows_path.h"

#include "kavelune/base/utf8.h"

namespace kavelune::platform {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the path component starting at `from` (up to the next separator or the end).
size_t component_length(std::string_view path, size_t from) {
  size_t end = from;
  while (end < path.size() && !is_separator(path[end])) ++end;
  return end - from;
}

}  // namespace

bool is_windows_absolute_path(std::string_view path) {
  if (path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && is_separator(path[2])) return true;
  if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) return false;
  // Windows takes "//?/" and "//./" as device paths too, so either slash is accepted here.
  if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && is_separator(path[3])) return path.size() > 4;
  const size_t server = component_length(path, 2);
  if (server == 0) return false;
  const size_t after_server = 2 + server;
  if (after_server >= path.size()) return false;  // "\\server"
  return component_length(path, after_server + 1) > 0;
}

std::string windows_compare_form(std::string_view path) {
  std::string text(path);
  for (char& ch : text) {
    if (ch == '/') ch = '\\';
  }
  while (!text.empty() && text.back() == '\\') text.pop_back();
  return to_lower(text);
}

bool is_strictly_inside(std::string_view path, std::string_view folder) {
  const std::string inner = windows_compare_form(path);
  const std::string outer = windows_compare_form(folder);
  return !outer.empty() && inner.size() > outer.size() + 1 && inner.starts_with(outer) && inner[outer.size()] == '\\';
}

bool is_same_or_inside(std::string_view path, std::string_view folder) {
  return windows_compare_form(path) == windows_compare_form(folder) || is_strictly_inside(path, folder);
}

}  // namespace kavelune::platform
