#include "tolvui/platform/single_instance/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tolvui/platform/single_instance/payload.h"

namespace tolvui::platform {
namespace {

using Args = std::vector<std::string>;

LRESULT send_copydata(uintptr_t tag, std::string_view payload) {
  COPYDATASTRUCT copy = {};
  copy.dwData = tag;
  copy.cbData = DWORD(payload.size());
  copy.lpData = const_cast<char*>(payload.data());
  return single_instance_wnd_proc(nullptr, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
}

std::string unique_key(const char* what) {
  return std::string("tolvui_test_") + what + "_" + std::to_string(GetCurrentProcessId());
}

TEST(SingleInstanceReceiver, IgnoresForeignTagsAndRepairsText) {
  std::vector<Args> got;
  single_instance_register({unique_key("receiver"), [&](const Args& a) { got.push_back(a); }}, nullptr);
  EXPECT_EQ(send_copydata(2, std::string_view("a\0b", 3)), TRUE);
  EXPECT_EQ(send_copydata(kHandOverTag, ""), TRUE);
  EXPECT_EQ(single_instance_wnd_proc(nullptr, WM_COPYDATA, 0, 0), TRUE);
  EXPECT_EQ(send_copydata(kHandOverTag, std::string(kMaxHandOverBytes + 1, 'x')), TRUE);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(send_copydata(kHandOverTag, std::string_view("app\0bad\xFF", 8)), TRUE);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Args{"app", "bad\xEF\xBF\xBD"}));
}

TEST(SingleInstanceReceiver, ACallbackThatInstallsAnotherKeepsTheNewOne) {
  const std::string key = unique_key("replace");
  int first = 0, second = 0;
  single_instance_register({key, [&](const Args&) {
                              ++first;
                              single_instance_register({key, [&](const Args&) { ++second; }}, nullptr);
                            }},
                           nullptr);
  send_copydata(kHandOverTag, "x");
  send_copydata(kHandOverTag, "x");
  send_copydata(kHandOverTag, "x");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

// The second start runs on another thread of this process: a named mutex is shared by name, and
// the receiver answers while this thread pumps its messages.
TEST(SingleInstanceHandOver, ASecondStartHandsItsArgumentsToTheFirst) {
  const std::string key = unique_key("handover");
  std::vector<Args> got;
  const SingleInstance setting{key, [&](const Args& a) { got.push_back(a); }};
  ASSERT_FALSE(single_instance_check(setting, {"first.exe"})) << "the first start runs";
  single_instance_register(setting, nullptr);

  // A thread that has not looked at its queue for five seconds, and is not waiting on it, counts
  // as hung, and the hand-over gives up on it at once: the tests before this one may have kept
  // this thread busy that long, and the second start can send before the loop below waits.
  MSG peeked;
  PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE);
  std::atomic<int> handed{-1};
  std::thread second([&] { handed = single_instance_check(setting, {"second.exe", "--open", "文件.txt"}) ? 1 : 0; });
  while (handed < 0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT | QS_SENDMESSAGE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  second.join();
  EXPECT_EQ(handed, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Args{"second.exe", "--open", "文件.txt"}));

  // Another key runs on its own; too many arguments are not handed over (the start runs).
  EXPECT_FALSE(single_instance_check({key + "_other", nullptr}, {"x"}));
  std::thread crowded([&] { handed = single_instance_check(setting, Args(kMaxHandOverArguments + 1, "a")) ? 1 : 0; });
  crowded.join();
  EXPECT_EQ(handed, 0);
  EXPECT_EQ(got.size(), 1u);
}

TEST(SingleInstanceHandOver, MutexTakenButNoReceiverYetRunsNormally) {
  const std::string key = unique_key("early");
  ASSERT_FALSE(single_instance_check({key, nullptr}, {"first.exe"}));
  EXPECT_FALSE(single_instance_check({key, nullptr}, {"second.exe"}));
}

// The second start as a real process: this program again, running only the child test below.
TEST(SingleInstanceHandOver, AnotherProcessHandsOverThroughTheMessageOnlyWindow) {
  const std::string key = unique_key("process");
  std::vector<Args> got;
  const SingleInstance setting{key, [&](const Args& a) { got.push_back(a); }};
  ASSERT_FALSE(single_instance_check(setting, {"first.exe"}));
  single_instance_register(setting, nullptr);

  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(program) + L"\" --gtest_filter=SingleInstanceChild.* 第二";
  SetEnvironmentVariableW(L"TOLVUI_SI_CHILD_KEY", std::wstring(key.begin(), key.end()).c_str());
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION child = {};
  ASSERT_TRUE(CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
  SetEnvironmentVariableW(L"TOLVUI_SI_CHILD_KEY", nullptr);
  const DWORD deadline = GetTickCount() + 30000;
  while (MsgWaitForMultipleObjects(1, &child.hProcess, FALSE, 50, QS_ALLINPUT | QS_SENDMESSAGE) != WAIT_OBJECT_0 &&
         GetTickCount() < deadline) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  DWORD code = 1234;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_EQ(code, 0u) << "the child handed over";
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 3u);
  EXPECT_EQ(got[0][1], "--gtest_filter=SingleInstanceChild.*");
  EXPECT_EQ(got[0][2], "第二");
}

TEST(SingleInstanceChild, HandsOverAndEnds) {
  char key[256] = {};
  if (GetEnvironmentVariableA("TOLVUI_SI_CHILD_KEY", key, sizeof(key)) == 0) GTEST_SKIP() << "run by the hand-over test";
  EXPECT_TRUE(single_instance_check({key, nullptr}, process_arguments()));
}

TEST(SingleInstance, ProcessArgumentsStartWithTheProgram) {
  const Args args = process_arguments();
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find("tolvui_platform_test_windows"), std::string::npos) << args[0];
}

}  // namespace
}  // namespace tolvui::platform
