#include "kavelune/lexicon/import_tables.h"

#include <string>
#include <system_error>

#include <yaml-cpp/yaml.h>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/codetable.h"
#include "kavelune/platform/windows_path.h"

namespace kavelune::lexicon {

std::optional<YAML::Node> yaml_import_tables(const YAML::Node& header) {
  try {
    if (!header.IsMap()) return std::nullopt;
    for (const auto& item : header) {
      if (item.first.IsScalar() && item.first.Scalar() == "import_tables") return item.second;
    }
  } catch (const YAML::Exception&) {
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> import_table_path(const std::filesystem::path& folder, std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos || name.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  if (name.front() == '/' || name.front() == '\\' || platform::is_windows_absolute_path(name)) return std::nullopt;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = std::min(name.find_first_of("/\\", start), name.size());
    if (name.substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  return folder / path_from_utf8(std::string(name) + ".dict.yaml");
}

std::vector<std::filesystem::path> read_import_tables(std::string_view text, const std::filesystem::path& main) {
  std::vector<std::filesystem::path> out;
  const std::string shown = path_to_utf8(main);
  size_t start = text.find("---");
  start = start == std::string_view::npos ? 0 : start + 3;
  const size_t end = text.find("\n...", start);
  const std::string header(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  YAML::Node root;
  try {
    root = YAML::Load(header);
  } catch (const YAML::Exception& e) {
    log::warn(kCodetableLogTarget, "词库 {} 的 YAML 头部无法解析，只加载主文件: {}", shown, e.what());
    return out;
  }
  const auto tables = yaml_import_tables(root);
  if (!tables) return out;
  try {
    if (!tables->IsSequence()) return out;
    for (const auto& item : *tables) {
      if (!item.IsScalar()) continue;
      const std::string name = item.Scalar();
      const auto path = import_table_path(main.parent_path(), name);
      if (!path) {
        log::warn(kCodetableLogTarget, "词库 {} 的 import_tables 项 {} 不是本目录下的相对名称，已忽略。", shown, name);
        continue;
      }
      std::error_code ec;
      if (!std::filesystem::is_regular_file(*path, ec)) {
        log::warn(kCodetableLogTarget, "词库 {} 的 import_tables 项 {} 找不到文件 {}，已跳过。", shown, name,
                  path_to_utf8(*path));
        continue;
      }
      out.push_back(*path);
    }
  } catch (const YAML::Exception&) {
  }
  return out;
}

}  // namespace kavelune::lexicon
