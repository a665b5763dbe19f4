#include "kavelune/platform/shared_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "kavelune/platform/named_event.h"
#include "kavelune/platform/object_security.h"
#include "kavelune/platform/process.h"

#ifndef _WIN32
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>

#include "kavelune/base/test_dir.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/platform_testing.h"
#include "kavelune/platform/posix/runtime_names.h"
#include "kavelune/platform/service_process.h"
#endif

namespace kavelune::platform {
namespace {

std::string unique_name_shared_memory_test(std::string_view what) {
  static std::atomic<int> counter{0};
  return fmt::format("Local\\KaveluneTest_{}_{}_{}", what, current_process_id(), counter++);
}

TEST(SharedSection, SecondOpenSeesTheSameBytes) {
  const std::string name = unique_name_shared_memory_test("SHM");
  auto first = open_shared_section(name, 65536, nullptr);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_FALSE(first->existed());
  ASSERT_EQ(first->size(), 65536u);
  EXPECT_EQ(first->data()[100], 0);
  std::memcpy(first->data() + 100, "KVLI", 4);

  auto second = open_shared_section(name, 65536, nullptr);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_TRUE(second->existed());
  EXPECT_EQ(std::memcmp(second->data() + 100, "KVLI", 4), 0);
  second->data()[65535] = 7;
  EXPECT_EQ(first->data()[65535], 7);
}

TEST(SharedSection, ReadOnlyOpenSeesWritesAndNeedsAnExistingSectionOfTheSize) {
  const std::string name = unique_name_shared_memory_test("SHMRO");
  EXPECT_FALSE(open_existing_section_read_only(name, 4096)) << "nothing to open yet";
  auto writer = open_shared_section(name, 8192, nullptr);
  ASSERT_TRUE(writer) << writer.error().message;
  auto reader = open_existing_section_read_only(name, 8192);
  ASSERT_TRUE(reader) << reader.error().message;
  EXPECT_TRUE(reader->existed());
  std::memcpy(writer->data() + 8188, "KVIC", 4);
  EXPECT_EQ(std::memcmp(reader->data() + 8188, "KVIC", 4), 0);
  reader = {};
  auto writer_again = open_shared_section(name, 8192, nullptr);
  ASSERT_TRUE(writer_again) << "a reader that lets go leaves the name to its creator";
  EXPECT_TRUE(writer_again->existed());
}

#ifndef _WIN32
// A section whose creator ended without letting go (killed) would be gone on Windows; natively
// the next creator takes it over as a new one of its own, and it goes with that one.
TEST(SharedSection, ALeftoverOfAnEndedCreatorIsTakenOverAsNew) {
  const std::string name = unique_name_shared_memory_test("LEFT");
  const auto posix_name = posix::object_name(name);
  ASSERT_TRUE(posix_name);
  const int fd = ::shm_open(posix_name->c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 4096), 0);
  ASSERT_EQ(::pwrite(fd, "KVLI", 4, 100), 4);
  ::close(fd);
  {
    auto taken = open_shared_section(name, 8192, nullptr);
    ASSERT_TRUE(taken) << taken.error().message;
    EXPECT_FALSE(taken->existed());
    EXPECT_EQ(taken->data()[100], 0) << "as a new section shows";
    taken->data()[8191] = 7;  // grown to the size asked
    auto second = open_shared_section(name, 8192, nullptr);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_TRUE(second->existed()) << "its new creator lives";
    EXPECT_EQ(second->data()[8191], 7);
  }
  EXPECT_FALSE(open_existing_section_read_only(name, 1));
}

// A service killed in a runtime folder of its own (a tool's, a test's) leaves its sections and
// semaphores in /dev/shm under that session's names, which nothing would use again; removing the
// session's objects takes every one of them and leaves other sessions' alone. (Windows removes a
// process's objects with it: there the call does nothing, and there is nothing to test.)
TEST(SessionObjects, TheLeftoversOfOneSessionGoAndOthersStay) {
  kavelune::testing::TempDir dir;
  testing::ScopedEnv env({"XDG_RUNTIME_DIR"});
  const auto leave = [&](const std::string& session) {
    EXPECT_TRUE(set_env("XDG_RUNTIME_DIR", (dir.path() / session).string()));
    std::filesystem::create_directories(dir.path() / session);
    const auto section = posix::object_name(unique_name_shared_memory_test("SESSION"));
    const auto event = posix::object_name(unique_name_shared_memory_test("SESSIONEV"));
    EXPECT_TRUE(section && event);
    const int fd = ::shm_open(section->c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0);
    ::close(fd);
    sem_t* sem = ::sem_open(event->c_str(), O_CREAT | O_EXCL, 0600, 0);
    EXPECT_NE(sem, SEM_FAILED);
    ::sem_close(sem);
    return std::pair{*section, *event};
  };
  const auto there = [](const std::pair<std::string, std::string>& names) {
    const int fd = ::shm_open(names.first.c_str(), O_RDONLY, 0);
    if (fd >= 0) ::close(fd);
    sem_t* sem = ::sem_open(names.second.c_str(), 0);
    if (sem != SEM_FAILED) ::sem_close(sem);
    return std::pair{fd >= 0, sem != SEM_FAILED};
  };
  const auto other = leave("other");
  const auto own = leave("own");
  remove_session_objects();
  EXPECT_EQ(there(own), (std::pair{false, false}));
  EXPECT_EQ(there(other), (std::pair{true, true}));
  ::shm_unlink(other.first.c_str());
  ::sem_unlink(other.second.c_str());
}
#endif

TEST(NamedEvent, AutoResetSignalWakesOneWaitAndDoesNotAddUp) {
  const std::string name = unique_name_shared_memory_test("EVT");
  auto event = create_named_event(name, nullptr);
  ASSERT_TRUE(event) << event.error().message;
  auto client = open_named_event(name);
  ASSERT_TRUE(client) << client.error().message;
  EXPECT_FALSE(client->wait_for(std::chrono::milliseconds(10)));
  event->signal();
  event->signal();
  EXPECT_TRUE(client->wait_for(std::chrono::seconds(5)));
  EXPECT_FALSE(client->wait_for(std::chrono::milliseconds(10)));

  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event->signal();
  });
  EXPECT_TRUE(client->wait_for(std::chrono::seconds(5)));
  later.join();
}

TEST(NamedEvent, OpeningAnEventThatDoesNotExistFails) {
  EXPECT_FALSE(open_named_event(unique_name_shared_memory_test("NONE")));
}

TEST(ObjectSecurity, UserSidHasTheStringForm) {
  auto sid = current_user_sid();
  ASSERT_TRUE(sid) << sid.error().message;
  EXPECT_TRUE(sid->starts_with("S-1-")) << *sid;
}

// The descriptor the service creates its objects with; Wine may not parse it, and the objects
// then take default security, so either outcome is accepted and the one seen is printed.
TEST(ObjectSecurity, ObjectsCanBeCreatedWithTheServiceDescriptor) {
  auto sid = current_user_sid();
  ASSERT_TRUE(sid);
  auto descriptor =
      security_from_sddl(fmt::format("D:P(A;;GA;;;{})(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;AC)S:(ML;;NW;;;LW)", *sid));
  std::printf("[ security descriptor: %s ]\n",
              descriptor ? (descriptor->bytes.empty() ? "not used on this platform" : "parsed")
                         : ("not parsed: " + descriptor.error().message).c_str());
  const SecurityDescriptor* security = descriptor ? &*descriptor : nullptr;
  auto section = open_shared_section(unique_name_shared_memory_test("SDSHM"), 4096, security);
  ASSERT_TRUE(section) << section.error().message;
  const std::string event_name = unique_name_shared_memory_test("SDEVT");
  auto event = create_named_event(event_name, security);
  ASSERT_TRUE(event) << event.error().message;
  EXPECT_TRUE(open_named_event(event_name));
#ifdef _WIN32
  EXPECT_FALSE(security_from_sddl("D:(not sddl"));
#endif
}

}  // namespace
}  // namespace kavelune::platform
