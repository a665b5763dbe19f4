// Inputs of sizes the fuzzers never reach: a layer nested 100,000 deep (arrays, inline tables,
// a header or a dotted key of 100,000 keys), a line of 100 MB, a value typed as JSON nested
// 100,000 deep. Each gives a clear error or is skipped like any other broken input; none may
// crash or exhaust the stack.
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/config_registry.h"

namespace kavelune::config {
namespace {

constexpr size_t kDeep = 100'000;
constexpr size_t kLongLine = 100 * 1024 * 1024;

std::string nested(std::string_view open, std::string_view inner, std::string_view close) {
  std::string out;
  out.reserve(kDeep * (open.size() + close.size()) + inner.size());
  for (size_t i = 0; i < kDeep; ++i) out += open;
  out += inner;
  for (size_t i = 0; i < kDeep; ++i) out += close;
  return out;
}

TEST(OversizedInput, UserLayerIsSkippedLikeAnyBrokenFile) {
  kavelune::testing::TempDir dir;
  const ConfigFolders folders{dir / "system", dir / "user"};
  const auto defaults = load_config(folders);
  ASSERT_TRUE(defaults) << defaults.error().message;
  struct Case {
    std::string name, text;
  };
  const Case cases[] = {
      {"arrays nested deep", "x = " + nested("[", "1", "]") + "\n"},
      {"inline tables nested deep", "x = " + nested("{a=", "1", "}") + "\n"},
      {"a header 100,000 keys deep", "[" + nested("a.", "a", "") + "]\nb = 1\n"},
      {"a dotted key 100,000 keys deep", nested("a.", "a", "") + " = 1\n"},
      {"a 100 MB comment line", "# " + std::string(kLongLine, 'a') + "\n"},
  };
  for (const Case& c : cases) {
    kavelune::testing::write_text(*folders.user / "config.toml", c.text);
    const auto config = load_config(folders);
    // Either the layer is refused and the defaults stand, or it reads (the long comment).
    ASSERT_TRUE(config) << c.name << ": " << config.error().message;
    EXPECT_EQ(*config, *defaults) << c.name;
  }
}

TEST(OversizedInput, ValueTypedAsDeepJsonIsAnError) {
  for (const std::string& text : {nested("[", "1", "]"), nested("{\"a\":", "1", "}")}) {
    const auto value = parse_config_value("keys.key_actions", text);
    ASSERT_FALSE(value);
    EXPECT_THAT(value.error().message, ::testing::HasSubstr("nested deeper than 128 levels"));
  }
}

}  // namespace
}  // namespace kavelune::config
