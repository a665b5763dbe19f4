/*
 * Table-driven tests of which import names may become paths and of which names a header yields.
 * Each failure prints the name or text of its case.
 */
#include "kavelune/lexicon/import_tables.h"

#include <gtest/gtest.h>

#include <yaml-cpp/yaml.h>


namespace kavelune::lexicon {
namespace {

TEST(ImportTablePath, StaysInTheDictionaryFolder) {
  const std::filesystem::path folder = "dicts";
  struct Case {
    const char* name;
    bool allowed;
  };
  // Separators of both kinds, drive prefixes and ".." steps count on every platform. Reserved
  // device names match whatever their case, and also with an extension or a trailing space, but
  // not as a mere beginning: "COM10" and "console" pass.
  const Case cases[] = {
      {"luna_pinyin", true},
      {"sub/extra", true},
      {"", false},
      {"../secret", false},
      {"a/../../b", false},
      {"a\\..\\b", false},
      {"/etc/passwd", false},
      {"\\\\server\\share\\x", false},
      {"C:\\x", false},
      {"C:x", false},
      {"name:stream", false},
      {"..", false},
      {"con", false},
      {"sub/NUL.txt", false},
      {"aux ", false},
      {"Com1", false},
      {"COM0", false},
      {"LPT¹", false},
      {"COM10", true},
      {"console", true},
  };
  for (const Case& c : cases) {
    const auto path = import_table_path(folder, c.name);
    EXPECT_EQ(path.has_value(), c.allowed) << c.name;
    if (path) {
      EXPECT_EQ(*path, folder / (std::string(c.name) + ".dict.yaml"));
    }
  }
}

TEST(ImportTableNames, StringItemsOfTheHeaderSequence) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* text;
    Names names;
  };
  // In the first case the nested list is dropped as no scalar, while the second "extra" and
  // "../up" stay, since refusing a path is left to import_table_path.
  const Case cases[] = {
      {"# head\n---\nname: p\nimport_tables:\n  - extra\n  - [not, a, string]\n  - ../up\n  - extra\n...\n字\tzi\n",
       {"extra", "../up", "extra"}},
      {"import_tables: [extra]\n...\n字\tzi\n", {"extra"}},           // no "---": from the start
      {"---\nimport_tables: [a, b]...\n", {"a", "b"}},                 // the header ends at the first "..."
      {"---\nimport_tables: extra\n...\n", {}},                       // a single string is no sequence
      {"---\n- a\n...\n", {}},                                        // no mapping
      {"---\nname: p\n...\nimport_tables: [body]\n", {}},            // only the header counts
  };
  for (const Case& c : cases) {
    const auto names = import_table_names(c.text);
    // Must be an ASSERT: the next check dereferences the result, which holds no names after a
    // failure.
    ASSERT_TRUE(names) << c.text;
    EXPECT_EQ(*names, c.names) << c.text;
  }
  // The header is cut before "...", which leaves the "[" unclosed.
  EXPECT_FALSE(import_table_names("---\nimport_tables: [\n...\n"));  // unparsable header
  EXPECT_TRUE(yaml_import_tables(YAML::Load("!tag {import_tables: [a]}")));
  EXPECT_FALSE(yaml_import_tables(YAML::Load("{Import_tables: [a]}")));
}

}  // namespace
}  // namespace kavelune::lexicon
