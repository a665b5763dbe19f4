// libFuzzer target for the two reverse-lookup text files (`pinyin_map.txt` and the
// split-character table) and the queries over what they hold.
//
//   cmake --preset fuzz -B build/lexicon-fuzz && cmake --build build/lexicon-fuzz --target reverse_lookup_fuzz
//   build/lexicon-fuzz/kavelune/lexicon/reverse_lookup_fuzz -max_total_time=120 -max_len=4096 \
//       /tmp/reverse-corpus kavelune/lexicon/fuzz/reverse_corpus
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/lexicon/reverse_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavelune::lexicon;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const PinyinMap map = PinyinMap::parse(bytes);
  ChaiziDb table;
  parse_chaizi_db(table, bytes);
  const std::string_view texts[] = {"一中行", bytes.substr(0, 12), bytes.substr(size / 2, 9)};
  for (const std::string_view text : texts) {
    (void)pinyin_of_text(map, text);
    const std::vector<std::string> syllables = {"yi", "zhong", "xing"};
    (void)pinyin_readings_of_text(map, text, syllables);
    (void)chaizi_of_text(table, text, " ");
    (void)chaizi_of_char(table, text.substr(0, 3));
  }
  return 0;
}
