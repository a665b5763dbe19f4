// libFuzzer target for the `.octrie` reader and a conversion over what it loaded: any bytes
// must give no table or wrong conversions, never a read outside the pool or a hang.
//
//   cmake --preset fuzz -B build/lexicon-fuzz && cmake --build build/lexicon-fuzz --target octrie_load_fuzz
//   build/lexicon-fuzz/kavelune/lexicon/octrie_load_fuzz -max_total_time=120 -max_len=4096 \
//       /tmp/octrie-corpus kavelune/lexicon/fuzz/octrie_corpus
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kavelune/lexicon/octrie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavelune::lexicon;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto dict = parse_octrie(bytes);
  if (!dict) return 0;
  const S2tConverter converter({{*dict}}, *dict, 0);
  const std::string_view text = bytes.substr(size / 2, 64);
  (void)converter.convert(text);
  (void)converter.convert("汉字转换 abc");
  auto pieces = converter.convert_segment(text);
  while (pieces.next()) {
  }
  return 0;
}
