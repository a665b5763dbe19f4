// libFuzzer target for the compiled dictionary opener and every read behind its lookups: any
// bytes must give an error or wrong answers, never a read outside the mapping or a hang.
//
//   cmake --preset fuzz -B build/lexicon-fuzz && cmake --build build/lexicon-fuzz --target qdat_open_fuzz
//   build/lexicon-fuzz/kavelune/lexicon/qdat_open_fuzz -max_total_time=120 -max_len=4096 \
//       /tmp/qdat-corpus kavelune/lexicon/fuzz/corpus
//
// (the first folder collects new inputs; the seeds in corpus/ are small files from the writer).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/lexicon/qdat_file.h"

namespace {

const std::filesystem::path& scratch() {
  static const std::filesystem::path path = kavelune::fuzzing::scratch_dir("qdat_open_fuzz") / "input.qdat";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kavelune::lexicon::QdatFile;
  const std::filesystem::path& path = scratch();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  QdatFile::forget(path);
  auto opened = QdatFile::open(path);
  if (!opened) return 0;
  const QdatFile& file = **opened;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Codes to ask for: the empty one, and a few short pieces of the input itself.
  const std::string_view codes[] = {"", "a", "ab", bytes.substr(0, 2), bytes.substr(size / 2, 3), bytes.substr(size > 4 ? size - 4 : 0)};
  for (std::string_view code : codes) {
    (void)file.lookup_exact(file.main_trie(), code);
    if (file.abbreviation_trie()) (void)file.lookup_exact(*file.abbreviation_trie(), code);
    (void)file.top_completions(code, 2);  // within the prefix lists of the seeds that have them
    (void)file.top_completions(code, 10);
    (void)file.top_completions(code, 3, 1);
    if (const auto node = file.walk(file.main_trie(), code)) (void)file.has_child(file.main_trie(), *node);
  }
  size_t visited = 0;
  file.for_each_entry([&](std::string_view, std::string_view, int32_t) { ++visited; });
  return 0;
}
