/*
 * Pins the exact texts that other processes depend on, pipe names and SDDL strings, and the
 * behaviour when the user's SID cannot be read. Failed SID reads are passed in as values, so those
 * cases need no special account. The shared-memory test opens one name twice within the process
 * and uses captured log lines to tell a new section from an existing one.
 */
#include "kavelune/bridge/security.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "kavelune/bridge/bridge_testing.h"
#include "kavelune/bridge/transport_testing.h"

namespace kavelune::bridge {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// The four cases cover both bases, with and without a variant, and with a readable and an
// unreadable SID.
TEST(PipeNames, BaseThenVariantThenUser) {
  struct Case {
    std::string_view base, variant;
    Result<std::string> sid;
    std::string_view want;
  };
  const Case cases[] = {
      {kPushPipeBase, "_dev", std::string("S-1-5-21-1-2-3-1001"),
       "\\\\.\\pipe\\kavelune_input_push_dev_S-1-5-21-1-2-3-1001"},
      {kBridgePipeBase, "", std::string("S-1-5-21-1-2-3-1001"), "\\\\.\\pipe\\kavelune_input_S-1-5-21-1-2-3-1001"},
      // A SID that cannot be read leaves the variant suffix alone.
      {kBridgePipeBase, "_dev", fail("no token"), "\\\\.\\pipe\\kavelune_input_dev"},
      {kPushPipeBase, "", fail("no token"), "\\\\.\\pipe\\kavelune_input_push"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pipe_name(c.base, c.variant, user_suffix_from(c.sid)), c.want);
  }
  // This reads the SID of the account running the test, so only its fixed beginning can be
  // compared.
  EXPECT_THAT(user_sid_suffix(), ::testing::StartsWith("_S-1-"));
}

TEST(PipeSecurity, DescriptorTextAndTheFallbackWhenNoSidIsRead) {
  EXPECT_EQ(object_sddl("S-1-5-21-1-2-3-1001"),
            "D:P(A;;GA;;;S-1-5-21-1-2-3-1001)(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;AC)S:(ML;;NW;;;LW)");
  // What others only read (the icon memory): full access stays with the user.
  EXPECT_EQ(read_only_object_sddl("S-1-5-21-1-2-3-1001"),
            "D:P(A;;GA;;;S-1-5-21-1-2-3-1001)(A;;GR;;;SY)(A;;GR;;;BA)(A;;GR;;;AC)S:(ML;;NW;;;LW)");
  testing::LogCapture log;
  // The failed read is passed in directly; the missing descriptor and the logged error are checked
  // as a pair.
  EXPECT_FALSE(security_descriptor_for(fail("no token")));
  EXPECT_THAT(log.texts("ERROR"), Contains("Failed to parse SDDL security descriptor"));
  // Under Wine the descriptor may not parse; either way the service goes on, so only report it.
  log.clear();
  const auto descriptor = pipe_security_descriptor();
  std::printf("[ object security descriptor: %s ]\n",
              descriptor ? (descriptor->bytes.empty() ? "owner-only POSIX objects" : "built") : "default security");
}

TEST(CreateSharedMemory, ExistingNameMapsTheSameBytesAndIsReported) {
  // The unique suffix keeps a section of another run from being found, which would log a warning
  // on the first creation.
  const std::string name = "Local\\KaveluneInput_SHM_TEST" + testing::unique_suffix();
  testing::LogCapture log;
  auto first = create_shared_memory(name, 8192);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->name(), name);
  EXPECT_EQ(first->size(), 8192u);
  EXPECT_EQ(first->seq, 0u);
  // Written through the first mapping at offset 10 and looked for at the same offset through the
  // second. The first stays in scope, so the section still exists when it is opened again.
  std::memcpy(first->view() + 10, "abc", 3);
  // Checked before the second creation, because the same capture holds that one's warning
  // afterwards.
  EXPECT_TRUE(log.texts("WARN").empty());

  auto second = create_shared_memory(name, 8192);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(std::memcmp(second->view() + 10, "abc", 3), 0);
  EXPECT_THAT(log.texts("WARN"), Contains(HasSubstr(name)));
}

TEST(IconShmError, Texts) {
  EXPECT_EQ(to_string(IconShmError{IconVariantCount{14, 13}}), "图标变体数量应为 14，实际 13");
  // The index is printed as stored, counted from zero: 3 stays 3.
  EXPECT_EQ(to_string(IconShmError{IconVariantLength{3, 4096, 4000}}), "第 3 个图标变体长度应为 4096 字节，实际 4000");
}

}  // namespace
}  // namespace kavelune::bridge
