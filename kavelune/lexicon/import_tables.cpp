/*
 * Goes from the text of a dictionary to the names of the tables it imports, and from one such name
 * to a file path. import_table_names cuts out the header, parses that part alone and reads the
 * list through yaml_import_tables. The names come back unchecked; import_table_path is the step
 * that refuses one.
 */
#include "kavelune/lexicon/import_tables.h"

#include <string>

#include <yaml-cpp/yaml.h>

#include "kavelune/base/confined_path.h"
#include "kavelune/base/utf8.h"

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
  // The bare name is tested, before the suffix is added, so "con" is refused although the file
  // would be "con.dict.yaml".
  if (!is_confined_relative_path(name)) return std::nullopt;
  return folder / path_from_utf8(std::string(name) + ".dict.yaml");
}

std::string_view dictionary_header(std::string_view text) {
  size_t start = text.find("---");
  start = start == std::string_view::npos ? 0 : start + 3;
  const std::string_view rest = text.substr(start);
  // Without a closing "...", find gives npos and substr keeps the whole rest.
  return rest.substr(0, rest.find("..."));
}

Result<std::vector<std::string>> import_table_names(std::string_view text) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(dictionary_header(text)));
  } catch (const YAML::Exception& e) {
    return fail("{}", e.what());
  }
  std::vector<std::string> names;
  const auto tables = yaml_import_tables(root);
  if (!tables) return names;
  // An exception while the items are read ends the loop but keeps the names gathered so far; an
  // error result comes from the parse above.
  try {
    if (!tables->IsSequence()) return names;
    for (const auto& item : *tables) {
      if (item.IsScalar()) names.push_back(item.Scalar());
    }
  } catch (const YAML::Exception&) {
  }
  return names;
}

}  // namespace kavelune::lexicon
