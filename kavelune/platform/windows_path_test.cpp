/*
 * Feeds spellings through the path functions as plain text, so no drive or share has to exist.
 * Tables cover which paths count as absolute, what the full form makes of each and which folder
 * holds which path; single checks add POSIX roots and comparisons that depend on the path being
 * resolved first. The loops use EXPECT and print the path, so one bad row is named and the rest
 * still run.
 */
#include "kavelune/platform/windows_path.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

namespace kavelune::platform {
namespace {

TEST(IsWindowsAbsolutePath, Classifies) {
  struct Case {
    std::string_view path;
    bool absolute;
  };
  // Some rows look alike but fail for different reasons. "\\?" is too short for the device prefix,
  // so "?" is read as a server without a share, while "\\?\" is a prefix with nothing after it. A
  // drive letter must be ASCII, so a multi-byte character before the colon is turned down.
  // "\\.\pipe\kavelune" is absolute here, though full_path_form refuses pipe names.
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
  // Mixed slashes, upper case and a trailing separator are all evened out in one text.
  EXPECT_EQ(windows_compare_form("C:/Users/Me\\"), "c:\\users\\me");
  struct Case {
    std::string_view path, folder;
    bool inside, same_or_inside;
  };
  // The second row is the folder itself with a trailing separator, the one case where the two
  // answers differ. "C:\Users2" shares its leading text with "C:\Users" but not a whole component.
  // An empty folder has an empty compare form and must not match every path.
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

namespace kavelune::platform {
namespace {

// Every spelling Windows reads as the same place comes to one text, which is what is checked and
// what is acted on; what has no such text is refused.
TEST(FullPathForm, BringsEverySpellingToOneAndRefusesWhatHasNone) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> want;  // none: refused
  };
  // The trimming rows cut dots and spaces in any mix from the end of a component, so "Me . ."
  // becomes "Me", also in the middle of a path ("Users. "). "\\?\C:" is refused because a drive
  // after a device prefix needs its separator, while "\\server\share" is complete without one.
  for (const Case& c : std::initializer_list<Case>{
           {"C:\\Users\\Me", "C:\\Users\\Me"},
           {"C:\\Users\\Me\\.", "C:\\Users\\Me"},
           {"C:\\Users\\Me\\", "C:\\Users\\Me"},
           {"C:\\Users\\\\Me", "C:\\Users\\Me"},
           {"C:/Users/Me/Documents/..", "C:\\Users\\Me"},
           {"C:\\Users\\x\\..\\Me", "C:\\Users\\Me"},
           {"C:\\Users\\Me.", "C:\\Users\\Me"},
           {"C:\\Users\\Me . .", "C:\\Users\\Me"},
           {"C:\\Users. \\Me", "C:\\Users\\Me"},
           {"c:\\users\\me", "c:\\users\\me"},  // case is kept for acting
           {"\\\\?\\C:\\Users\\Me", "C:\\Users\\Me"},
           {"//?/C:/Users/Me/.", "C:\\Users\\Me"},
           {"\\\\.\\C:\\Users\\Me", "C:\\Users\\Me"},
           {"\\\\?\\UNC\\server\\share\\x\\..\\y", "\\\\server\\share\\y"},
           {"\\\\server\\share", "\\\\server\\share"},
           {"C:\\", "C:\\"},
           {"C:\\..", std::nullopt},                 // above the root
           {"\\\\server\\share\\..", std::nullopt},  // a share is a root
           {"C:\\Users\\...", std::nullopt},         // only dots: Windows names the folder above
           {"C:\\Users\\ ", std::nullopt},
           {"C:\\Users\\Me\\Documents::$INDEX_ALLOCATION", std::nullopt},  // Documents itself
           {"C:\\Users\\Me\\a*b", std::nullopt},
           {"\\\\?\\Volume{1234}\\x", std::nullopt},
           {"\\\\.\\pipe\\x", std::nullopt},
           {"\\\\?\\C:", std::nullopt},
           {"C:data", std::nullopt},
           {"\\data", std::nullopt},
           {"data\\x", std::nullopt},
           {"", std::nullopt},
           {"\\\\server", std::nullopt},
       }) {
    // The roots are named because the default differs between the two builds.
    const auto got = full_path_form(c.path, FullPathRoots::Windows);
    // Both sides become optional strings, so one comparison covers a wrong text, an unexpected
    // refusal and an unexpected success.
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt,
              c.want ? std::optional<std::string>(*c.want) : std::nullopt)
        << c.path;
  }
  // The native build's own paths, which its tests stand in for Windows ones with.
  EXPECT_FALSE(full_path_form("/home/me", FullPathRoots::Windows));
  // The parts go home, me, x; the empty piece and "." are skipped, ".." takes x off again, and the
  // last separator adds nothing.
  EXPECT_EQ(full_path_form("/home//me/./x/../", FullPathRoots::WindowsOrPosix), "/home/me");
  // The trailing dot is cut from "/" paths as well, though a POSIX file system would treat "me."
  // as another name.
  EXPECT_EQ(full_path_form("/home/me.", FullPathRoots::WindowsOrPosix), "/home/me");
}

TEST(WindowsPathCompare, ComparesFullForms) {
  EXPECT_EQ(windows_compare_form("C:\\Users\\Me\\."), windows_compare_form("c:/users//me"));
  // The device prefix goes and the trailing space is cut before the case is lowered.
  EXPECT_EQ(windows_compare_form("\\\\?\\C:\\Users\\Me "), "c:\\users\\me");
  EXPECT_FALSE(is_strictly_inside("C:\\Users\\Me\\..\\You", "C:\\Users\\Me"));
  // The reverse case: the text starts in another folder, but ".." leads back into this one.
  EXPECT_TRUE(is_strictly_inside("C:\\Users\\You\\..\\Me\\x", "C:\\Users\\Me"));
  // "\." resolves to the folder itself, so it is the same place but not below it, as the next line
  // confirms.
  EXPECT_FALSE(is_strictly_inside("C:\\Users\\Me\\Programs\\.", "C:\\Users\\Me\\Programs"));
  EXPECT_TRUE(is_same_or_inside("C:\\Users\\Me\\Programs\\.", "C:\\Users\\Me\\Programs"));
}

}  // namespace
}  // namespace kavelune::platform
