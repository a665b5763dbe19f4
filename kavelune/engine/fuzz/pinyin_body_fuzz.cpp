// libFuzzer target for the body of a pinyin dictionary as the merged loader reads it, and the
// abbreviation index built from it.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target pinyin_body_fuzz
//   build/fuzz/kavelune/engine/pinyin_body_fuzz -max_total_time=600 /tmp/pinyin-body-corpus kavelune/engine/fuzz/pinyin_body_seeds
//
// The first byte picks the column order. Checked beyond "no crash": the parse on two threads
// equals the serial one, every cut falls after a line feed, and the index's records come out in
// byte order with each abbreviation's codes by weight.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kavelune/engine/merged_pinyin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavelune::engine;
  if (size == 0) return 0;
  const uint8_t scene = data[0];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  kavelune::lexicon::ColumnOrder order;
  order.spaced_codes = (scene & 1) == 0;
  if (scene & 2) order.weight = 2;
  if (scene & 4) std::swap(order.text, order.code);
  const std::optional<size_t> marker = (scene & 8) ? std::optional<size_t>(3) : std::nullopt;

  const auto cuts = split_body(body, 1 + scene % 4);
  if (cuts.empty() || cuts.front() != 0 || cuts.back() != body.size()) std::abort();
  for (size_t i = 1; i + 1 < cuts.size(); ++i) {
    if (cuts[i] <= cuts[i - 1] || body[cuts[i] - 1] != '\n') std::abort();
  }

  const ParsedPinyinBody serial = parse_pinyin_body(body, order, marker, 1);
  const ParsedPinyinBody parallel = parse_pinyin_body(body, order, marker, 3);
  if (serial.entries != parallel.entries || serial.abbreviations != parallel.abbreviations ||
      serial.stats != parallel.stats) {
    std::abort();
  }

  AbbrevIndex index;
  for (const auto& line : serial.entries) {
    if (const auto abbreviation = abbreviation_of(line.code, line.syllable_mask)) {
      add_abbreviation(index, *abbreviation, line.code, line.weight);
    }
  }
  for (const auto& record : serial.abbreviations) add_abbreviation(index, record.abbreviation, record.code, record.weight);
  const auto records = abbreviation_records(index);
  for (size_t i = 1; i < records.size(); ++i) {
    if (!(records[i - 1].first < records[i].first)) std::abort();
  }
  for (const auto& [abbreviation, codes] : records) {
    for (size_t i = 1; i < codes.size(); ++i) {
      if (codes[i - 1].weight < codes[i].weight) std::abort();
    }
  }
  return 0;
}
