// libFuzzer target for the grammar-model opener and its two walks: any bytes must give an
// error or wrong answers, never a read outside the mapping.
//
//   cmake --preset fuzz -B build/lexicon-fuzz && cmake --build build/lexicon-fuzz --target gram_open_fuzz
//   build/lexicon-fuzz/kavelune/lexicon/gram_open_fuzz -max_total_time=120 -max_len=4096 \
//       /tmp/gram-corpus kavelune/lexicon/fuzz/gram_corpus
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/lexicon/gram_db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kavelune::lexicon::GramDb;
  static const std::filesystem::path path = kavelune::fuzzing::scratch_dir("gram_open_fuzz") / "input.gram";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  auto db = GramDb::open(path);
  if (!db) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::array<kavelune::lexicon::GramMatch, kavelune::lexicon::kGramMaxMatches> out{};
  const std::string_view keys[] = {"", "a", "ab", bytes.substr(0, 3), bytes.substr(size / 2, 4), bytes.substr(size > 6 ? size - 6 : 0)};
  for (const std::string_view key : keys) {
    const auto node = (*db)->exact_match(key);
    (void)(*db)->common_prefix_search(key, 0, out);
    if (node) (void)(*db)->common_prefix_search(bytes.substr(0, 8), *node, out);
    const uint32_t starts[] = {0, node.value_or(0), (*db)->unit_count(), node.value_or(0) ^ 1u};
    std::array<std::array<kavelune::lexicon::GramMatch, kavelune::lexicon::kGramMaxMatches>, 4> each{};
    std::array<size_t, 4> filled{};
    (*db)->common_prefix_search_each(bytes.substr(0, 8), starts, each, filled);
  }
  return 0;
}
