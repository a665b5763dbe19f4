#include "kavelune/config/runtime_state.h"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/config/config_testing.h"

namespace kavelune::config {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(RuntimeState, LoadGivesDefaultsUnlessTheWholeFileReads) {
  kavelune::testing::TempDir tmp;
  const RuntimeState defaults;
  EXPECT_TRUE(defaults.last_chinese_mode);
  EXPECT_FALSE(defaults.last_full_width);
  EXPECT_TRUE(defaults.last_chinese_punct);
  EXPECT_EQ(RuntimeState::load(tmp.path()), defaults);  // no file

  kavelune::testing::write_text(tmp / "state.toml", "last_full_width = true\nother = \"ignored\"\n");
  RuntimeState want;
  want.last_full_width = true;
  EXPECT_EQ(RuntimeState::load(tmp.path()), want);

  kavelune::testing::write_text(tmp / "state.toml",
             "last_chinese_mode = false\n[toolbar_positions]\n\"-1920,1040\" = [-1800, 20]\n"
             "[candidate_pin_positions.a]\nb = [1, 2]\n");
  want = {};
  want.last_chinese_mode = false;
  want.toolbar_positions["-1920,1040"] = {-1800, 20};
  want.candidate_pin_positions["a"]["b"] = {1, 2};
  EXPECT_EQ(RuntimeState::load(tmp.path()), want);

  // One bad value spoils the whole file, its valid keys included.
  for (std::string_view bad : {
           "last_chinese_mode = false\nlast_full_width = 1\n",
           "last_chinese_mode = false\nlangbar_icon_size_marks = \"on\"\n",
           "last_chinese_mode = false\n[toolbar_positions]\n\"1,1\" = [1]\n",
           "last_chinese_mode = false\n[toolbar_positions]\n\"1,1\" = [1, 2, 3]\n",
           "last_chinese_mode = false\n[toolbar_positions]\n\"1,1\" = [1, \"2\"]\n",
           "last_chinese_mode = false\n[toolbar_positions]\n\"1,1\" = [2147483648, 0]\n",
           "last_chinese_mode = false\ntoolbar_positions = [1, 2]\n",
           "last_chinese_mode = false\n[candidate_pin_positions]\na = [1, 2]\n",
           "last_chinese_mode = false\nlast_full_width =\n",
           "last_chinese_mode = false\n# \xFF\n",
       }) {
    kavelune::testing::write_text(tmp / "state.toml", bad);
    testing::LogLines log;
    EXPECT_EQ(RuntimeState::load(tmp.path()), defaults) << bad;
    EXPECT_TRUE(log.has("state.toml damaged, last session's state not restored: ")) << bad;
  }
}

TEST(RuntimeState, SaveWritesEveryKeyAndReadsBack) {
  kavelune::testing::TempDir tmp;
  const fs::path dir = tmp / "not" / "yet";
  RuntimeState state;
  state.last_full_width = true;
  state.toolbar_positions["1920,1040"] = {1500, 980};
  state.toolbar_positions["-1280,1024"] = {-1200, -10};
  ASSERT_TRUE(state.save(dir));
  const std::string text = read_file(dir / "state.toml").value();
  EXPECT_EQ(text,
            "last_chinese_mode = true\nlast_full_width = true\nlast_chinese_punct = true\n"
            "\n[toolbar_positions]\n\"-1280,1024\" = [-1200, -10]\n\"1920,1040\" = [1500, 980]\n"
            "\n[candidate_pin_positions]\n");
  EXPECT_FALSE(fs::exists(dir / "state.toml.tmp"));
  EXPECT_EQ(RuntimeState::load(dir), state);

  state.langbar_icon_size_marks = false;  // set to off is written, unlike not set
  state.candidate_pin_positions["屏幕 \"1\""]["k"] = {3, 4};
  state.candidate_pin_positions["b"] = {};
  ASSERT_TRUE(state.save(dir));
  EXPECT_THAT(read_file(dir / "state.toml").value(), HasSubstr("langbar_icon_size_marks = false\n"));
  EXPECT_EQ(RuntimeState::load(dir), state);

  state.toolbar_positions["bad\xFF"] = {};
  EXPECT_FALSE(state.save(dir));
  state.toolbar_positions.erase("bad\xFF");
  EXPECT_EQ(RuntimeState::load(dir), state);  // the failed save left the file alone
}

TEST(RuntimeState, UpdateChangesOneFieldAndKeepsTheRest) {
  kavelune::testing::TempDir tmp;
  ASSERT_TRUE(RuntimeState::update(tmp.path(), [](RuntimeState& s) { s.toolbar_positions["1,1"] = {5, 6}; }));
  ASSERT_TRUE(RuntimeState::update(tmp.path(), [](RuntimeState& s) { s.last_chinese_punct = false; }));
  RuntimeState want;
  want.toolbar_positions["1,1"] = {5, 6};
  want.last_chinese_punct = false;
  EXPECT_EQ(RuntimeState::load(tmp.path()), want);

  // Changes from many threads at once are all kept.
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int j = 0; j < 5; ++j) {
        EXPECT_TRUE(RuntimeState::update(tmp.path(), [&](RuntimeState& s) {
          s.toolbar_positions[fmt::format("t{}-{}", i, j)] = {i, j};
        }));
      }
    });
  }
  threads.clear();
  EXPECT_EQ(RuntimeState::load(tmp.path()).toolbar_positions.size(), 41u);
}

TEST(RuntimeState, UpdateNeverReplacesAnUnreadableFile) {
  kavelune::testing::TempDir tmp;
  for (std::string_view broken : {"last_full_width = \"yes\"\n[toolbar_positions]\n\"1,1\" = [1, 2]\n", "x = [1,\n"}) {
    kavelune::testing::write_text(tmp / "state.toml", broken);
    const Result<void> updated = RuntimeState::update(tmp.path(), [](RuntimeState& s) { s.last_chinese_mode = false; });
    ASSERT_FALSE(updated) << broken;
    EXPECT_THAT(updated.error().message, HasSubstr("state.toml"));
    EXPECT_EQ(read_file(tmp / "state.toml").value(), broken);
  }
}

}  // namespace
}  // namespace kavelune::config
