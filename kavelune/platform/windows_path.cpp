/*
 * Judges, normalizes and compares paths purely as text, without asking the file system.
 * full_path_form recognizes and takes off the root, has resolve_components turn the rest into a
 * list of components, and joins them behind the root again. windows_compare_form builds on that,
 * and both containment tests compare its results, so a change to the normal form changes them too.
 * is_windows_absolute_path stands apart: it looks only at how a path starts, and may accept one
 * that full_path_form refuses, such as a pipe name.
 */
#include "kavelune/platform/windows_path.h"

#include <algorithm>
#include <vector>

#include "kavelune/base/utf8.h"

namespace kavelune::platform {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the path component starting at `from` (up to the next separator or the end).
size_t component_length(std::string_view path, size_t from) {
  // A separator at `from`, or a `from` at or past the end, gives 0, which callers read as a
  // missing component.
  size_t end = from;
  while (end < path.size() && !is_separator(path[end])) ++end;
  return end - from;
}

bool is_drive_root(std::string_view path) {
  // A bare "C:" passes too, so callers that need the separator check the length themselves. "C:x"
  // does not pass.
  return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':' && (path.size() == 2 || is_separator(path[2]));
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// No Windows name holds these; ":" would name a stream of the entry before it.
bool is_forbidden_in_name(char c) {
  // Without the cast, the bytes of non-ASCII UTF-8 text would be negative where char is signed,
  // and would count as control characters.
  return static_cast<unsigned char>(c) < 0x20 || std::string_view(":*?\"<>|").find(c) != std::string_view::npos;
}

// Appends the components of `rest` to `parts`, resolved as Windows resolves them; `fixed` is how
// many of `parts` belong to the root (a share's server and name), which ".." never takes.
Result<void> resolve_components(std::string_view rest, std::vector<std::string>& parts, size_t fixed,
                                std::string_view whole) {
  size_t at = 0;
  // The loop also runs with `at` equal to the size, where substr gives an empty piece that is
  // skipped. This covers an empty `rest` and a trailing separator.
  while (at <= rest.size()) {
    const size_t length = component_length(rest, at);
    std::string_view piece = rest.substr(at, length);
    at += length + 1;
    // "." and ".." are recognized before the trimming below, which would reduce both to nothing.
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      // With a share `fixed` is 2, so ".." straight after "\\server\share" is refused. With a
      // drive it is 0.
      if (parts.size() <= fixed) return fail("路径越过了根: {}", whole);
      parts.pop_back();
      continue;
    }
    while (!piece.empty() && (piece.back() == '.' || piece.back() == ' ')) piece.remove_suffix(1);
    // "..." ends up here, and so does ".. " with a trailing space, which is refused, not taken as
    // a step up.
    if (piece.empty()) return fail("路径成分只有点和空格: {}", whole);
    for (char c : piece) {
      if (is_forbidden_in_name(c)) return fail("路径含 Windows 名称不能有的字符: {}", whole);
    }
    parts.emplace_back(piece);
  }
  return {};
}

}  // namespace

bool is_windows_absolute_path(std::string_view path) {
  if (path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && is_separator(path[2])) return true;
  if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) return false;
  // Windows takes "//?/" and "//./" as device paths too, so either slash is accepted here.
  if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && is_separator(path[3])) return path.size() > 4;
  // For "\\server\share" the server is 6 long, so `after_server` is 8, the separator, and the
  // share name is looked for from 9.
  const size_t server = component_length(path, 2);
  if (server == 0) return false;
  const size_t after_server = 2 + server;
  if (after_server >= path.size()) return false;  // "\\server"
  return component_length(path, after_server + 1) > 0;
}

Result<std::string> full_path_form(std::string_view path, FullPathRoots roots) {
  std::string_view rest = path;
  bool share = false;
  if (rest.size() >= 4 && is_separator(rest[0]) && is_separator(rest[1]) && (rest[2] == '?' || rest[2] == '.') &&
      is_separator(rest[3])) {
    // A device path names a drive or a share here, or nothing this program acts on.
    rest.remove_prefix(4);
    // "\\?\UNC\server\share" loses 4 characters and then 4 more, leaving "server\share", the same
    // shape the plain share branch leaves.
    if (starts_with_ignoring_case(rest, "UNC") && rest.size() > 3 && is_separator(rest[3])) {
      rest.remove_prefix(4);
      share = true;
    } else if (!(is_drive_root(rest) && rest.size() > 2)) {
      return fail("不是盘符或共享上的路径: {}", path);
    }
  } else if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
    rest.remove_prefix(2);
    // This branch comes before the "/" root, so "//a/b" is read as a share even with
    // WindowsOrPosix.
    share = true;
  } else if (!is_drive_root(rest) || rest.size() == 2) {
    if (roots != FullPathRoots::WindowsOrPosix || !rest.starts_with('/')) return fail("不是完整路径: {}", path);
  }
  std::vector<std::string> parts;
  std::string out;
  char separator = '\\';
  size_t fixed = 0;
  if (share) {
    // The server and the share stay, whatever ".." follows.
    const size_t server = component_length(rest, 0);
    const size_t name = server < rest.size() ? component_length(rest, server + 1) : 0;
    if (server == 0 || name == 0) return fail("不是完整路径: {}", path);
    if (auto root = resolve_components(rest.substr(0, server + 1 + name), parts, 0, path); !root) {
      return std::unexpected(root.error());
    }
    // Resolving may shrink the root: "\\server\.." leaves no parts and "\\server\." only one, so
    // neither names a share.
    if (parts.size() != 2) return fail("不是完整路径: {}", path);
    fixed = 2;
    rest.remove_prefix(std::min(rest.size(), server + 1 + name));
    out = "\\\\";
  } else if (is_drive_root(rest)) {
    out = std::string(rest.substr(0, 2)) + "\\";
    rest.remove_prefix(2);
  } else {
    separator = '/';
    out = "/";
  }
  // `rest` usually starts with a separator here, which only yields an empty piece.
  // "C:\Users\x\..\Me" gives Users and x, drops x and adds Me.
  if (auto resolved = resolve_components(rest, parts, fixed, path); !resolved) return std::unexpected(resolved.error());
  for (size_t i = 0; i < parts.size(); ++i) {
    // `out` already ends with the root's separator, so one is added only between parts, and a bare
    // "C:\" keeps its own.
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::string windows_compare_form(std::string_view path) {
  auto full = full_path_form(path);
  // A refused path is still compared, by its unresolved text, so any ".." in it stays as written.
  std::string text = full ? std::move(*full) : std::string(path);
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
