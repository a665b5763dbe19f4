/*
 * Checks reading, setting and removing variables in the real environment of the test process, so
 * the tests share state and each declares the names it changes to a ScopedEnv. Values that set_env
 * refuses are planted with set_raw, which has one form for Windows and one for POSIX and takes its
 * samples from kNotUnicode.
 */
#include "kavelune/platform/env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavelune/platform/platform_testing.h"

#ifdef _WIN32
#include "kavelune/platform/win32/raw_env_for_test.h"
#else
#include <cstdlib>
#endif

namespace kavelune::platform {
namespace {

using ::testing::HasSubstr;
using testing::ScopedEnv;

constexpr std::string_view kName = "KV_PLATFORM_TEST";
constexpr std::string_view kChineseName = "KV_变量";

// Values another program may leave behind, which set_env refuses to write.
#ifdef _WIN32
const wchar_t kHigh = 0xD800, kLow = 0xDC00;
// Surrogates without their partner: a high one before a letter, a low one at the end, a pair in
// the wrong order and a high one alone.
const std::vector<std::wstring> kNotUnicode = {
    {L'a', kHigh, L'b'}, {L'a', kLow}, {kLow, kHigh}, {kHigh}};

// Widens the name byte by byte, which is right for ASCII names such as kName but would garble
// kChineseName.
bool set_raw(std::string_view name, const std::wstring& value) {
  return win32::set_raw_env_for_test(std::wstring(name.begin(), name.end()), value);
}
#else
// Bytes that never occur in UTF-8, a three-byte character cut after two bytes, and a surrogate
// encoded as if it were a character.
const std::vector<std::string> kNotUnicode = {"\xff\xfe", "ok\xe4\xb8", "\xed\xa0\x80"};

bool set_raw(std::string_view name, const std::string& value) {
  // The 1 asks setenv to overwrite. With 0 it would keep the earlier value and still report
  // success, so a loop over samples would test the first one again and again.
  return ::setenv(std::string(name).c_str(), value.c_str(), 1) == 0;
}
#endif

TEST(Env, RoundTripsUnicodeNamesAndValues) {
  ScopedEnv env({kName, kChineseName});
  // "𠀀" lies past U+FFFF: a surrogate pair on Windows, four bytes in UTF-8.
  for (std::string_view name : {kName, kChineseName}) {
    for (std::string_view value : {"中文路径", "𠀀x", "C:\\用户\\数据 1"}) {
      ASSERT_TRUE(set_env(name, value)) << name;
      const auto got = get_env(name);
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, std::optional<std::string>(value)) << name;
    }
  }
}

TEST(Env, TellsUnsetFromSetEmpty) {
  ScopedEnv env({kName});
  ASSERT_TRUE(unset_env(kName));
  // value() throws when get_env answers with an error, so an error cannot pass for an unset
  // variable.
  EXPECT_EQ(get_env(kName).value(), std::nullopt);
  ASSERT_TRUE(set_env(kName, ""));
  EXPECT_EQ(get_env(kName).value(), std::optional<std::string>(""));
  ASSERT_TRUE(unset_env(kName));
  EXPECT_EQ(get_env(kName).value(), std::nullopt);
  EXPECT_TRUE(unset_env(kName)) << "removing an absent variable is not a failure";
}

TEST(Env, ReadsLongValuesWhole) {
  ScopedEnv env({kName});
  std::string value;
  for (int i = 0; i < 2000; ++i) value += "长";  // past the first read buffer
  ASSERT_TRUE(set_env(kName, value));
  EXPECT_EQ(get_env(kName).value(), std::optional<std::string>(value));
}

TEST(Env, ReportsValueThatIsNotUnicode) {
  ScopedEnv env({kName});
  for (const auto& raw : kNotUnicode) {
    ASSERT_TRUE(set_raw(kName, raw));
    const auto got = get_env(kName);
    // The streamed text is evaluated only when the assertion fails, that is, when got does hold a
    // value to show.
    ASSERT_FALSE(got) << "read as " << got->value_or("(unset)");
    EXPECT_THAT(got.error().message, HasSubstr(std::string(kName)));
  }
}

TEST(Env, RefusesBadNamesAndValuesWithoutChangingAnything) {
  ScopedEnv env({kName});
  ASSERT_TRUE(set_env(kName, "before"));
  // The length 3 keeps the NUL inside the name; without it the view would end at the NUL and be
  // the valid name "A".
  for (std::string_view name : {std::string_view(""), std::string_view("A=B"), std::string_view("A\0B", 3),
                                std::string_view("\xff")}) {
    EXPECT_FALSE(get_env(name)) << name;
    EXPECT_FALSE(set_env(name, "x")) << name;
    EXPECT_FALSE(unset_env(name)) << name;
  }
  for (std::string_view value : {std::string_view("a\0b", 3), std::string_view("\xff\xfe")}) {
    EXPECT_FALSE(set_env(kName, value));
  }
  EXPECT_EQ(get_env(kName).value(), std::optional<std::string>("before"));
}

TEST(Env, ProcessReaderSeesTheLiveEnvironment) {
  ScopedEnv env({kName});
  // Made before the variable is set, so the checks below hold only if the reader looks at the
  // environment on each call and keeps no snapshot.
  const EnvReader read = process_env_reader();
  ASSERT_TRUE(set_env(kName, "中文"));
  EXPECT_EQ(read(kName).value(), std::optional<std::string>("中文"));
  ASSERT_TRUE(unset_env(kName));
  EXPECT_EQ(read(kName).value(), std::nullopt);
}

}  // namespace
}  // namespace kavelune::platform
