// Several threads adding, looking up and removing words at once.
#include <gtest/gtest.h>

#include <thread>

#include "kavelune/store/store_testing.h"

namespace kavelune::store {
namespace {

using namespace store::testing;

// Each writer has its own codes, so its lookups have exact answers whatever the others do. All
// writers count on one shared row, where a lost update would show in the final sum.
TEST_F(StoreTest, ConcurrentWritersAndReadersSeeConsistentWords) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 40;
  // One list per writer and a last one for the reader: no two threads touch the same vector, so no
  // lock is needed, and the lists are read only after the joins.
  std::vector<std::string> problems[kThreads + 1];
  std::atomic<bool> writing{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      auto& out = problems[t];
      for (int i = 0; i < kRounds; ++i) {
        const std::string code = fmt::format("t{}c{}", t, i);
        if (!store->add_user_word("cc", code, "词", i, 0)) out.push_back("add " + code);
        Result<std::vector<WordEntry>> found = store->lookup_user_words("cc", code);
        if (!found || found->size() != 1) out.push_back("lookup " + code);
        if (!store->record_freq("cc", "shared", "共")) out.push_back("freq " + code);
        if (i % 2 == 0) {
          if (!store->remove_user_word("cc", code, "词")) out.push_back("remove " + code);
          if (!store->lookup_user_words("cc", code)->empty()) out.push_back("still there " + code);
        }
      }
    });
  }
  threads.emplace_back([&] {
    // Each read is one transaction: an add and its index entry are seen together or not at all.
    while (writing) {
      Result<std::vector<WordEntry>> words = store->scan_user_words("cc", "", 0);
      Result<std::vector<WordEntry>> indexed =
          store->lookup_by_abbrev(kUserAbbrevTable, kUserWordsTable, "cc", "t", 0);
      if (!words || !indexed) problems[kThreads].push_back("read failed");
    }
  });
  // The reader loops until `writing` is cleared, so the writers are joined first; joining the
  // reader before that would never return.
  for (int t = 0; t < kThreads; ++t) threads[t].join();
  writing = false;
  threads.back().join();
  for (const auto& list : problems) EXPECT_TRUE(list.empty()) << list.front();

  // Even rounds remove their word again, which leaves 20 of 40 per writer, 120 in all.
  EXPECT_EQ(store->scan_user_words("cc", "", 0)->size(), size_t{kThreads * kRounds / 2});
  EXPECT_EQ(store->lookup_by_abbrev(kUserAbbrevTable, kUserWordsTable, "cc", "t", 0)->size(),
            size_t{kThreads * kRounds / 2});
  const FreqKey shared{"cc", "shared", "共"};
  EXPECT_EQ((*store->get_freqs(std::span(&shared, 1)))[0]->count, uint32_t{kThreads * kRounds});
}

}  // namespace
}  // namespace kavelune::store
