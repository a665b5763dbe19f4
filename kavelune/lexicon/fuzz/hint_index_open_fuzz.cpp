// libFuzzer target for the code-hint index file ("<cache>.hints", ReverseCodeIndex::open_mapped)
// and the lookups the candidate window makes of it: any bytes must give an error or wrong
// answers, never a read outside the mapping.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target hint_index_open_fuzz
//   build/fuzz/kavelune/lexicon/hint_index_open_fuzz -max_total_time=120 -max_len=4096 \
//       /tmp/hint-corpus kavelune/lexicon/fuzz/hint_corpus
//
// The stamp the file is opened for is the one it carries (bytes 16 to 23), so that inputs get
// past it to the sections.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/lexicon/reverse_code_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kavelune::lexicon::ReverseCodeIndex;
  static const std::filesystem::path path = kavelune::fuzzing::scratch_dir("hint_index_open_fuzz") / "input.hints";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  uint64_t stamp = 0;
  if (size >= 24) std::memcpy(&stamp, data + 16, sizeof stamp);
  auto index = ReverseCodeIndex::open_mapped(path, stamp);
  if (!index) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto ask = [&](std::string_view word) {
    const auto range = index->find(word);
    if (!range) return;
    // As the code hints read it: every code in order, and the last one alone. A damaged file
    // may give a range that ends before it starts (no codes) or names another word's codes.
    for (uint32_t c = range->first; c < range->second && c < range->first + 64; ++c) (void)index->value_at(c);
    if (range->first != range->second) (void)index->value_at(range->second - 1);
  };
  for (const std::string_view word : {std::string_view(""), std::string_view("a"), std::string_view("中"),
                                      bytes.substr(size / 2, 3), bytes.substr(size > 4 ? size - 4 : 0)}) {
    ask(word);
  }
  // Every word the records name, as the view's rows would ask for them.
  for (size_t k = 0; k < std::min<size_t>(index->word_count(), 256); ++k) ask(index->word_of(index->key_at(k)));
  return 0;
}
