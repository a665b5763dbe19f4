// Round trips over the real tables of the rime-data packages: parse, compile, map, and compare
// every answer of the mapped file with the in-memory table it was built from.
#include <gtest/gtest.h>

#include <set>

#include "kavelune/base/test_dir.h"
#include "kavelune/lexicon/codetable.h"
#include "kavelune/lexicon/dict_cache.h"
#include "kavelune/lexicon/system_dict.h"
#include "kavelune/lexicon/lexicon_testing.h"

namespace kavelune::lexicon {
namespace {

// Sanitizers and Wine are many times slower: there every code is still compiled and checked
// exactly, but prefix lookups are sampled.
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
constexpr size_t kPrefixStride = 7;
#else
constexpr size_t kPrefixStride = 1;
#endif

struct RoundTrip {
  size_t codes = 0;
  size_t prefixes = 0;
};

void round_trip(const std::filesystem::path& source, bool lowercase, RoundTrip& stats) {
  auto parsed = load_codetable(source, lowercase);
  ASSERT_TRUE(parsed) << parsed.error().message;
  ASSERT_GT(parsed->entry_count, 10000u);
  const auto memory = std::make_shared<const MemDict>(std::move(*parsed));

  kavelune::testing::TempDir dir;
  auto loaded = load_cached_dictionary(source, dir / "real.qdat", lowercase);
  ASSERT_TRUE(loaded) << loaded.error().message;
  ASSERT_TRUE(std::holds_alternative<Mapped>(*loaded));
  const SystemDict mapped("real", 0, *loaded);
  const SystemDict in_memory("real", 0, InMemory{memory});
  ASSERT_EQ(std::get<Mapped>(*loaded).file->key_count(), memory->codes().size());

  size_t visited = 0;
  auto it = memory->codes().begin();
  auto entry = it == memory->codes().end() ? nullptr : &it->second;
  size_t position = 0;
  bool same_order = true;
  mapped.for_each_entry([&](std::string_view code, std::string_view text, int32_t weight) {
    ++visited;
    while (entry && position == entry->size()) {
      ++it;
      entry = it == memory->codes().end() ? nullptr : &it->second;
      position = 0;
    }
    if (!entry || it->first != code || (*entry)[position].text != text || (*entry)[position].weight != weight) {
      same_order = false;
    }
    ++position;
  });
  EXPECT_EQ(visited, memory->entry_count());
  EXPECT_TRUE(same_order);

  std::set<std::string_view> prefixes;
  for (const auto& [code, entries] : memory->codes()) {
    ++stats.codes;
    ASSERT_EQ(mapped.lookup(code, 0), in_memory.lookup(code, 0)) << code;
    for (size_t n = 0; n <= code.size(); ++n) prefixes.insert(std::string_view(code).substr(0, n));
  }
  size_t i = 0;
  for (std::string_view prefix : prefixes) {
    if (i++ % kPrefixStride != 0) continue;
    ++stats.prefixes;
    ASSERT_EQ(mapped.lookup_prefix(prefix, 10), in_memory.lookup_prefix(prefix, 10)) << prefix;
    ASSERT_EQ(mapped.has_longer_code(prefix), in_memory.has_longer_code(prefix)) << prefix;
  }
}

TEST(RealTables, Wubi86RoundTrip) {
  const auto path = testing::rime_data("wubi86.dict.yaml");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path.string() << " is not installed (package rime-data-wubi)";
  testing::LogCapture log;
  RoundTrip stats;
  round_trip(path, false, stats);
  EXPECT_GT(stats.codes, 30000u);
  // A few weights lie past the 32-bit range: counted as unparsable, read as 0.
  EXPECT_EQ(log.count("权重无法解析 0 处"), 0u);
  EXPECT_GE(log.count("权重无法解析"), 1u);
  EXPECT_EQ(log.count("声明了 `sort: by_weight`"), 2u);  // once per parse
}

TEST(RealTables, PinyinSimpRoundTrip) {
  const auto path = testing::rime_data("pinyin_simp.dict.yaml");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path.string() << " is not installed (package rime-data-pinyin-simp)";
  RoundTrip stats;
  round_trip(path, true, stats);
  auto parsed = load_codetable(path, true);
  ASSERT_TRUE(parsed);
  // Spaced syllables are joined, with a bit per syllable start.
  const auto& nihao = parsed->codes.at("nihao");
  const auto found = std::find_if(nihao.begin(), nihao.end(), [](const CodeTableEntry& e) { return e.text == "你好"; });
  ASSERT_NE(found, nihao.end());
  EXPECT_EQ(found->syllable_mask, 0b101u);
}

}  // namespace
}  // namespace kavelune::lexicon
