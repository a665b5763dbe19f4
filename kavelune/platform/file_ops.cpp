#include "kavelune/platform/file_ops.h"

#include <utility>

#include "kavelune/platform/file_ops_p.h"

namespace kavelune::platform {

std::expected<std::vector<DirEntry>, uint32_t> list_tree(const std::filesystem::path& root) {
  auto top = detail::list_entries(root);
  if (!top) return top;
  std::vector<DirEntry> out = std::move(*top);
  // `out` grows while it is read: each folder's entries go to its end, to be walked in turn.
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i].kind != EntryKind::Directory) continue;
    auto inner = list_directory(out[i].path);
    if (!inner) return std::unexpected(inner.error());
    for (DirEntry& entry : *inner) out.push_back(std::move(entry));
  }
  return out;
}

std::optional<std::filesystem::path> first_link_below(const std::filesystem::path& root,
                                                      const std::filesystem::path& path) {
  const std::filesystem::path rest = path.lexically_normal().lexically_relative(root.lexically_normal());
  if (rest.empty() || *rest.begin() == ".." || *rest.begin() == ".") return path;
  std::filesystem::path at = root;
  for (const std::filesystem::path& part : rest) {
    if (part.empty()) continue;
    at /= part;
    switch (entry_kind(at)) {
      case EntryKind::Link: return at;
      case EntryKind::Missing: return std::nullopt;  // nothing below a missing part exists
      case EntryKind::File:
      case EntryKind::Directory: break;
    }
  }
  return std::nullopt;
}

}  // namespace kavelune::platform
