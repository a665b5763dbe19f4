// The format table and the system phrases that ship in data/.
#include <cstdlib>

#include <gtest/gtest.h>

#include "kavelune/base/log_capture.h"
#include "kavelune/quick/format_table.h"
#include "kavelune/quick/phrase_file.h"
#include "kavelune/quick/template.h"

namespace kavelune::quick {
namespace {

std::optional<std::filesystem::path> data_dir() {
  const char* root = std::getenv("KV_TEST_DATA");
  if (!root) return std::nullopt;
  return std::filesystem::path(root) / "data";
}

TEST(ShippedData, FormatTableFileEqualsTheBuiltinTable) {
  const auto dir = data_dir();
  if (!dir) GTEST_SKIP() << "KV_TEST_DATA is not set";
  kavelune::testing::LogCapture logs("warn");
  EXPECT_EQ(load_quick_format_file(*dir / "system.quick.toml"), builtin_quick_formats());
  EXPECT_TRUE(logs.lines().empty());
}

TEST(ShippedData, SystemPhrasesReadWithoutSkipsAndExpand) {
  const auto dir = data_dir();
  if (!dir) GTEST_SKIP() << "KV_TEST_DATA is not set";
  const auto phrases = parse_phrase_file(*dir / "system.phrases.toml");
  ASSERT_FALSE(phrases.empty());
  const LocalTime now{.year = 2024, .month = 2, .day = 10, .weekday = 6};
  for (const auto& p : phrases) {
    const auto text = expand_phrase_template(p.text, now);
    ASSERT_TRUE(text) << p.code << " " << p.text;
    EXPECT_FALSE(text->empty()) << p.code;
  }
}

}  // namespace
}  // namespace kavelune::quick
