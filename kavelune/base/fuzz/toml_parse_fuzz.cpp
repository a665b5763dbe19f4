// libFuzzer target for the TOML parse that every reader of ours goes through.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target toml_parse_fuzz
//   build/fuzz/kavelune/base/toml_parse_fuzz -max_total_time=600 /tmp/toml-corpus kavelune/base/fuzz/toml_seeds
//
// Checked beyond "no crash": the depth scan never counts less than the tree toml++ builds from
// a document it accepts (the bound could be slipped otherwise), and a refused document carries
// a message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/toml_parse.h"

namespace {

// A failed property names its line before the abort that libFuzzer reports.
using kavelune::fuzzing::check;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The scan with no bound, so that its count is complete.
  const size_t scanned = kavelune::scan_toml_depth(text, SIZE_MAX).depth;
  try {
    const toml::table root = kavelune::parse_toml_document(text, "fuzz.toml");
    check(scanned <= kavelune::kMaxTomlDepth);
    check(tree_depth(root) <= scanned);
  } catch (const toml::parse_error& e) {
    check(!e.description().empty());
  }
  return 0;
}
