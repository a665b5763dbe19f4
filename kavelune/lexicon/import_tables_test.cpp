#include "kavelune/lexicon/import_tables.h"

#include <gtest/gtest.h>

#include <yaml-cpp/yaml.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/lexicon/testing.h"

namespace kavelune::lexicon {
namespace {

TEST(ImportTablePath, StaysInTheDictionaryFolder) {
  const std::filesystem::path folder = "dicts";
  struct Case {
    const char* name;
    bool allowed;
  };
  const Case cases[] = {
      {"luna_pinyin", true}, {"sub/extra", true},    {"", false},         {"../secret", false},
      {"a/../../b", false},  {"a\\..\\b", false},   {"/etc/passwd", false}, {"\\\\server\\share\\x", false},
      {"C:\\x", false},      {"C:x", false},        {"name:stream", false}, {"..", false},
  };
  for (const Case& c : cases) {
    const auto path = import_table_path(folder, c.name);
    EXPECT_EQ(path.has_value(), c.allowed) << c.name;
    if (path) {
      EXPECT_EQ(*path, folder / (std::string(c.name) + ".dict.yaml"));
    }
  }
}

TEST(ReadImportTables, TakesStringItemsThatExist) {
  kavelune::testing::TempDir dir;
  const auto main = dir / "rime_pinyin.dict.yaml";
  testing::write_text(dir / "extra.dict.yaml", "...\n");
  const std::string text =
      "# head\n---\nname: rime_pinyin\nimport_tables:\n  - extra\n  - missing\n  - [not, a, string]\n  - ../up\n"
      "...\n字\tzi\n";
  testing::LogCapture log;
  EXPECT_EQ(read_import_tables(text, main), std::vector<std::filesystem::path>{dir / "extra.dict.yaml"});
  EXPECT_EQ(log.count("import_tables 项 missing"), 1u);
  EXPECT_EQ(log.count("import_tables 项 ../up"), 1u);

  EXPECT_TRUE(read_import_tables("---\nimport_tables: [\n...\n", main).empty());  // unparsable header
  EXPECT_TRUE(read_import_tables("---\n- a\n...\n", main).empty());               // no mapping
  EXPECT_EQ(read_import_tables("import_tables: [extra]\n...\n", main).size(), 1u);  // no "---"
  EXPECT_TRUE(yaml_import_tables(YAML::Load("!tag {import_tables: [a]}")));
  EXPECT_FALSE(yaml_import_tables(YAML::Load("{Import_tables: [a]}")));
}

}  // namespace
}  // namespace kavelune::lexicon
