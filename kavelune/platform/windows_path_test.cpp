#include "kavelune/platform/windows_path.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace kavelune::platform {
namespace {

TEST(IsWindowsAbsolutePath, Classifies) {
  struct Case {
    std::string_view path;
    bool absolute;
  };
  for (const Case& c : std::initializer_list<Case>{
           // drive letter, colon, root
           {"C:\\x", true}, {"c:/x", true}, {"Z:\\", true}, {"C:\\用户\\数据", true},
           {"C:", false}, {"D:data", false}, {"1:\\x", false}, {"::\\x", false}, {"\xe4\xb8\xad:\\x", false},
           // root-relative and relative
           {"\\data", false}, {"/data", false}, {"data", false}, {"", false}, {".\\x", false},
           // UNC, either slash
           {"\\\\server\\share", true}, {"\\\\server\\share\\a\\b", true}, {"//server/share/x", true},
           {"\\\\server/share", true}, {"\\\\服务器\\共享", true},
           {"\\\\", false}, {"\\\\server", false}, {"\\\\server\\", false}, {"\\\\\\share", false},
           // device and verbatim
           {"\\\\?\\C:\\x", true}, {"\\\\.\\pipe\\kavelune", true}, {"\\\\?\\UNC\\server\\share", true},
           {"//./pipe/x", true}, {"\\\\?\\", false}, {"\\\\.\\", false}, {"\\\\?", false},
       }) {
    EXPECT_EQ(is_windows_absolute_path(c.path), c.absolute) << c.path;
  }
}

}  // namespace
}  // namespace kavelune::platform

namespace kavelune::platform {
namespace {

TEST(WindowsPathCompare, JudgesWholeComponentsWhateverTheSlashesAndCase) {
  EXPECT_EQ(windows_compare_form("C:/Users/Me\\"), "c:\\users\\me");
  struct Case {
    std::string_view path, folder;
    bool inside, same_or_inside;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"C:\\Users\\Me\\Desktop\\a.lnk", "c:/users/me/desktop", true, true},
           {"C:\\Users\\Me\\Desktop", "C:\\Users\\Me\\Desktop\\", false, true},
           {"C:\\Users2\\x", "C:\\Users", false, false},
           {"C:\\x", "", false, false},
       }) {
    EXPECT_EQ(is_strictly_inside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    EXPECT_EQ(is_same_or_inside(c.path, c.folder), c.same_or_inside) << c.path << " in " << c.folder;
  }
}

}  // namespace
}  // namespace kavelune::platform
