#include "kavelune/platform/known_folders.h"

#include <gtest/gtest.h>

#include "kavelune/platform/platform_testing.h"

namespace kavelune::platform {
namespace {

TEST(KnownFolders, ArePresentAndAbsolute) {
#ifndef _WIN32
  if (!get_env("HOME").value_or(std::nullopt)) GTEST_SKIP() << "HOME is not set";
#endif
  const auto roaming = roaming_app_data_folder();
  const auto local = local_app_data_folder();
  ASSERT_TRUE(roaming);
  ASSERT_TRUE(local);
  EXPECT_TRUE(roaming->is_absolute()) << *roaming;
  EXPECT_TRUE(local->is_absolute()) << *local;
  EXPECT_NE(*roaming, *local);
#ifdef _WIN32
  // Wine, like Windows, makes both folders with the user's profile.
  EXPECT_TRUE(std::filesystem::is_directory(*roaming)) << *roaming;
  EXPECT_TRUE(std::filesystem::is_directory(*local)) << *local;
#endif
}

#ifndef _WIN32
TEST(KnownFolders, FollowXdgRules) {
  testing::ScopedEnv env({"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"});
  struct Case {
    const char* home;  // nullptr: unset
    const char* data;
    const char* state;
    std::optional<std::filesystem::path> roaming;
    std::optional<std::filesystem::path> local;
  };
  const std::optional<std::filesystem::path> none;
  for (const Case& c : std::initializer_list<Case>{
           {"/home/kv", nullptr, nullptr, "/home/kv/.local/share", "/home/kv/.local/state"},
           {"/home/kv", "/xdg/数据", "/xdg/state", "/xdg/数据", "/xdg/state"},
           {"/home/kv", "rel/data", "./state", "/home/kv/.local/share", "/home/kv/.local/state"},
           {"/home/kv", "", "", "/home/kv/.local/share", "/home/kv/.local/state"},
           {nullptr, "/xdg/data", nullptr, "/xdg/data", none},
           {nullptr, nullptr, nullptr, none, none},
           {"", nullptr, nullptr, none, none},
           {"home/kv", nullptr, nullptr, none, none},
       }) {
    const auto put = [](const char* name, const char* value) {
      ASSERT_TRUE(value ? set_env(name, value) : unset_env(name)) << name;
    };
    put("HOME", c.home);
    put("XDG_DATA_HOME", c.data);
    put("XDG_STATE_HOME", c.state);
    const std::string shown = fmt::format("HOME={} XDG_DATA_HOME={} XDG_STATE_HOME={}", c.home ? c.home : "(unset)",
                                          c.data ? c.data : "(unset)", c.state ? c.state : "(unset)");
    EXPECT_EQ(roaming_app_data_folder(), c.roaming) << shown;
    EXPECT_EQ(local_app_data_folder(), c.local) << shown;
  }
}
#endif

}  // namespace
}  // namespace kavelune::platform
