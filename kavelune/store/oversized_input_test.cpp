// Inputs of sizes the fuzzers never reach, for the readers of the store: records nested
// 100,000 deep, a word list of one 100 MB line and one of a million rows. Each is refused with
// a message or read at a cost that grows with its size; none may crash or exhaust the stack.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "kavelune/store/import_formats.h"
#include "kavelune/store/phrases.h"
#include "kavelune/store/quick_format.h"
#include "kavelune/store/shadow.h"
#include "kavelune/store/stats.h"

namespace kavelune::store {
namespace {

constexpr size_t kDeep = 100'000;

std::string nested(std::string_view open, std::string_view inner, std::string_view close) {
  std::string out;
  for (size_t i = 0; i < kDeep; ++i) out += open;
  out += inner;
  for (size_t i = 0; i < kDeep; ++i) out += close;
  return out;
}

template <typename T>
void expect_refused_or_read(const Result<T>& result, std::string_view what) {
  if (!result) { EXPECT_FALSE(result.error().message.empty()) << what; }
}

TEST(OversizedInput, RecordsNestedDeepAreRefusedOrRead) {
  const std::string arrays = nested("[", "1", "]");
  const std::string objects = nested("{\"a\":", "1", "}");
  const std::string in_field = "{\"pinned\":[],\"deleted\":" + arrays + "}";
  for (const std::string* text : {&arrays, &objects, &in_field}) {
    expect_refused_or_read(parse_phrase_value(*text), "phrase value");
    expect_refused_or_read(parse_quick_format_record(*text), "quick format record");
    expect_refused_or_read(parse_daily_stats(*text), "daily stats");
    expect_refused_or_read(parse_stats_meta(*text), "stats meta");
    expect_refused_or_read(parse_shadow_record(*text), "shadow record");
  }
  // A list of hidden words that is not one is refused, however deep it goes.
  const auto shadow = parse_shadow_record(in_field);
  ASSERT_FALSE(shadow);
  EXPECT_FALSE(shadow.error().message.empty());
}

TEST(OversizedInput, HugeWordListsReadOrFailPlainly) {
  // One line of 100 MB with no tab is not a word list of any format.
  const auto line = parse_word_list(std::string(100 * 1024 * 1024, 'a'));
  ASSERT_FALSE(line);
  EXPECT_FALSE(line.error().message.empty());

  std::string rows;
  for (size_t i = 0; i < 1'000'000; ++i) rows += "c" + std::to_string(i) + "\t字\t1\n";
  const auto list = parse_word_list(rows);
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_EQ(list->rows.size(), 1'000'000u);
  EXPECT_EQ(list->rows.back(), (WordRow{"c999999", "字", 1, 0}));
}

}  // namespace
}  // namespace kavelune::store
