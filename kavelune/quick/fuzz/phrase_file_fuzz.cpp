// libFuzzer target for phrase files, as a user or a downloaded package supplies them.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target phrase_file_fuzz
//   build/fuzz/kavelune/quick/phrase_file_fuzz -max_total_time=600 /tmp/phrase-corpus kavelune/quick/fuzz/phrase_seeds
//
// Checked beyond "no crash": the entry limit holds. A code or a text may be empty: the reader takes
// contents as they are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kavelune/quick/phrase_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavelune::quick;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const PhraseFileContents contents = read_phrase_text(text, "fuzz.toml");
  if (contents.phrases.size() > kMaxPhraseEntries) std::abort();
  return 0;
}
