#include "kavelune/platform/win32/owned_handle.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavelune::platform::win32 {
namespace {

std::vector<int> closed;

struct CountedKind {
  using type = int;
  static type empty() { return -1; }
  static bool valid(type v) { return v >= 0; }
  static void close(type v) { closed.push_back(v); }
};
using Counted = Owned<CountedKind>;

TEST(OwnedHandle, EachHandleIsClosedOnceByItsLastOwner) {
  closed.clear();
  {
    Counted a(1);
    Counted b(std::move(a));
    EXPECT_FALSE(a);
    Counted c(2);
    c = std::move(b);  // 2 goes now, 1 moves on
    EXPECT_EQ(closed, std::vector<int>{2});
    *c.put() = 3;  // put closes 1 before the slot is written
    EXPECT_EQ(closed, (std::vector<int>{2, 1}));
    Counted d(4);
    EXPECT_EQ(d.release(), 4);
    Counted e;  // empty: nothing to close
  }
  EXPECT_EQ(closed, (std::vector<int>{2, 1, 3}));
}

TEST(OwnedHandle, KernelHandleClosesARealEvent) {
  HANDLE raw = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), raw, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  { OwnedHandle owned(copy); }
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(copy, &flags));  // closed with its owner
  EXPECT_TRUE(GetHandleInformation(raw, &flags));
  CloseHandle(raw);
  EXPECT_FALSE(OwnedHandle(INVALID_HANDLE_VALUE));
}

}  // namespace
}  // namespace kavelune::platform::win32
