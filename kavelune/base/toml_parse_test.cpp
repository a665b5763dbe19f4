#include "kavelune/base/toml_parse.h"

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kavelune {
namespace {

// The deepest node below the root, walked without recursion.
size_t tree_depth(const toml::table& root) {
  size_t deepest = 0;
  std::vector<std::pair<const toml::node*, size_t>> todo{{&root, 0}};
  while (!todo.empty()) {
    const auto [node, depth] = todo.back();
    todo.pop_back();
    deepest = std::max(deepest, depth);
    if (const toml::table* t = node->as_table()) {
      for (const auto& [key, child] : *t) todo.emplace_back(&child, depth + 1);
    } else if (const toml::array* a = node->as_array()) {
      for (const toml::node& child : *a) todo.emplace_back(&child, depth + 1);
    }
  }
  return deepest;
}

std::string repeat(std::string_view part, size_t n, std::string_view separator = {}) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += separator;
    out += part;
  }
  return out;
}

TEST(TomlParse, ScanCountsKeysHeadersAndValuesButNotStringsOrComments) {
  struct Case {
    std::string text;
    size_t depth;
  };
  const Case cases[] = {
      {"", 0},
      {"a = 1", 1},
      {"a.b.c = 1", 3},
      {"\"a.b.c\" = 1\n'x.y' = 2", 1},
      {"a . \"b.c\" . d = 1", 3},
      {"[a.b]\nc = 1", 5},                     // a header key may name an array of tables
      {"[[a]]\n[[a.b]]\nc = 1", 5},            // a(1) [table 2] b(3) [table 4] c(5)
      {"a = [[1], [2, [3]]]", 4},
      {"x = {a.b = {c = 1}, d = [{e = 1}]}", 4},
      {"a = \"x.y[[{{\\\" = 1\"\nb = 1", 1},
      {"a = 'x.y[[{{\\'\nb = 1", 1},
      {"# [a.b.c]\n# x.y.z = 1\na = 1 # b.c.d", 1},
      {"a = \"\"\"\n[x.y.z]\n\"\"\"\"\"\nb = 1", 1},  // a multi-line string ending in two quotes
      {"a = '''\n[x.y.z]\n''''\nb.c = 1", 2},
      {"a = [\n  1, # ],\n  [2],\n]\nb = 1", 3},
      {"a = {}\nb.c = 1", 2},
      {"a = 1.5e3\nb = 1979-05-27T07:32:00Z", 1},
      {"\xEF\xBB\xBF[d]", 2},  // found by the fuzz target: a header after a byte-order mark
  };
  for (const Case& c : cases) {
    const TomlDepthScan scan = scan_toml_depth(c.text);
    EXPECT_EQ(scan.depth, c.depth) << c.text;
    // Whatever the scan counts, the tree toml++ builds is never deeper.
    toml::table parsed;
    ASSERT_NO_THROW(parsed = parse_toml_document(c.text)) << c.text;
    EXPECT_LE(tree_depth(parsed), scan.depth) << c.text;
  }
}

// Documents no fuzzer reaches: each is refused before toml++ builds anything, with a message
// and the place where the bound was passed.
TEST(TomlParse, PathologicalDocumentsAreRefusedWithAPositionedError) {
  constexpr size_t kDeep = 100'000;
  struct Case {
    std::string name, text, message;
    size_t line;
  };
  const Case cases[] = {
      {"a header 100,000 keys deep", "x = 1\n[" + repeat("a", kDeep, ".") + "]\n", "nested deeper than 128 levels", 2},
      {"a dotted key 100,000 keys deep", repeat("a", kDeep, ".") + " = 1\n", "nested deeper than 128 levels", 1},
      {"a dotted key inside an inline table", "x = {" + repeat("a", kDeep, ".") + " = 1}", "nested deeper than 128 levels", 1},
      {"arrays nested 100,000 deep", "x = " + repeat("[", kDeep) + repeat("]", kDeep), "nested deeper than 128 levels", 1},
      {"arrays of tables each inside the last",
       "[[a]]\n" + [] {
         std::string out, path = "a";
         for (int i = 0; i < 100; ++i) out += "[[" + (path += ".a") + "]]\n";
         return out;
       }(),
       "nested deeper than 128 levels", 65},
      {"a 100 MB line", "# " + std::string(100 * 1024 * 1024, 'a') + "\n", "document larger than 16 MiB", 1},
  };
  for (const Case& c : cases) {
    try {
      (void)parse_toml_document(c.text, "big.toml");
      ADD_FAILURE() << c.name << ": parsed";
    } catch (const toml::parse_error& e) {
      EXPECT_EQ(e.description(), c.message) << c.name;
      EXPECT_EQ(e.source().begin.line, c.line) << c.name;
      ASSERT_TRUE(e.source().path) << c.name;
      EXPECT_EQ(*e.source().path, "big.toml") << c.name;
    }
  }
}

TEST(TomlParse, DocumentsUpToTheBoundsParse) {
  // 64 header keys count 128 levels; 128 dotted keys as well.
  const std::string deep_header = "[" + repeat("k", 64, ".") + "]\n";
  EXPECT_EQ(scan_toml_depth(deep_header).depth, kMaxTomlDepth);
  EXPECT_EQ(tree_depth(parse_toml_document(deep_header)), 64u);
  EXPECT_EQ(tree_depth(parse_toml_document(repeat("k", kMaxTomlDepth, ".") + " = 1")), kMaxTomlDepth);

  // A million keys in one table is within the size bound and reads in full.
  std::string wide;
  wide.reserve(12'000'000);
  for (size_t i = 0; i < 1'000'000; ++i) wide += "k" + std::to_string(i) + "=1\n";
  ASSERT_LE(wide.size(), kMaxTomlBytes);
  EXPECT_EQ(parse_toml_document(wide).size(), 1'000'000u);
}

}  // namespace
}  // namespace kavelune
