// libFuzzer target for the comment-dictionary opener and its lookups: any bytes must give an
// error or wrong answers, never a read outside the mapping.
//
//   cmake --preset fuzz -B build/lexicon-fuzz && cmake --build build/lexicon-fuzz --target qcmt_open_fuzz
//   build/lexicon-fuzz/kavelune/lexicon/qcmt_open_fuzz -max_total_time=120 -max_len=4096 \
//       /tmp/qcmt-corpus kavelune/lexicon/fuzz/qcmt_corpus
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/lexicon/comment_dict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavelune::lexicon;
  static const std::filesystem::path path = kavelune::fuzzing::scratch_dir("qcmt_open_fuzz") / "input.qcmt";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  auto dict = CommentDict::open(path);
  if (!dict) return 0;
  const std::vector<CommentSource> sources{*dict};
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view texts[] = {"", "a", "Ab", "中", bytes.substr(size / 2, 3), bytes.substr(size > 4 ? size - 4 : 0)};
  for (const std::string_view text : texts) {
    (void)lookup_comments(sources, text, "");
    (void)lookup_comments(sources, text, "a");
  }
  for (uint32_t i = 0; i < (*dict)->entry_count() && i < 64; ++i) (void)(*dict)->entry(i);
  return 0;
}
