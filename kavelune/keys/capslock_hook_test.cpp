#include "kavelune/keys/capslock_hook.h"

#include <gtest/gtest.h>

#include <thread>

namespace kavelune::keys {
namespace {

using platform::LowLevelKey;

TEST(CapslockVerdict, OnlyPhysicalCapsLockDuringASessionIsTaken) {
  struct Case {
    LowLevelKey key;
    bool session;
    CapsVerdict want;
  };
  constexpr uint32_t kDown = platform::kKeyMessageDown, kUp = platform::kKeyMessageUp;
  for (const Case& c : std::initializer_list<Case>{
           {{20, 0, kDown}, true, CapsVerdict::signal},
           {{20, 0x01, platform::kKeyMessageSysDown}, true, CapsVerdict::signal},  // extended bit alone
           {{20, 0, kUp}, true, CapsVerdict::swallow},
           {{20, 0, platform::kKeyMessageSysUp}, true, CapsVerdict::swallow},
           {{20, platform::kKeyFlagInjected, kDown}, true, CapsVerdict::pass},
           {{20, platform::kKeyFlagInjected, kUp}, true, CapsVerdict::pass},
           {{20, 0, kDown}, false, CapsVerdict::pass},
           {{20, 0, kUp}, false, CapsVerdict::pass},
           {{'A', 0, kDown}, true, CapsVerdict::pass},
           {{0x10, 0, kDown}, true, CapsVerdict::pass},
       }) {
    EXPECT_EQ(capslock_verdict(c.key, c.session), c.want)
        << "vk=" << c.key.vk << " flags=" << c.key.flags << " message=" << c.key.message << " session=" << c.session;
  }
}

TEST(CapsSignal, EveryEventIsReceivedOnceAndCloseEndsTheWait) {
  CapsSignal signal;
  std::atomic<int> received{0};
  std::thread consumer([&] {
    uint64_t taken = 0;
    while (signal.receive(taken)) ++received;
  });
  for (int i = 0; i < 1000; ++i) signal.send();
  while (received.load() < 1000) std::this_thread::yield();
  signal.close();
  consumer.join();
  EXPECT_EQ(received.load(), 1000);
}

}  // namespace
}  // namespace kavelune::keys
