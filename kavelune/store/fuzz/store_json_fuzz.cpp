// libFuzzer target for the strict JSON reader of the store and the records kept as JSON: shadow
// records, phrase values, quick-format records, daily statistics.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target store_json_fuzz
//   build/fuzz/kavelune/store/store_json_fuzz -max_total_time=600 /tmp/json-corpus kavelune/store/fuzz/json_seeds
//
// Checked beyond "no crash":
// - the strict reader accepts only what nlohmann's reader accepts, gives the same value, and
//   refuses only with a message; a value it read is written as text that it reads back the same;
// - a record that reads is encoded as text that reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/store/phrases.h"
#include "kavelune/store/quick_format.h"
#include "kavelune/store/shadow.h"
#include "kavelune/store/stats.h"
#include "kavelune/base/strict_json.h"

namespace {

using namespace kavelune::store;
using kavelune::parse_strict_json;
using nlohmann::json;

// A failed property names its line before the abort that libFuzzer reports.
using kavelune::fuzzing::check;

void check_strict(std::string_view text, int lenient_depth) {
  const auto strict = parse_strict_json(text, lenient_depth);
  const json loose = json::parse(text, nullptr, false);
  if (!strict) {
    check(!strict.error().message.empty());
    return;
  }
  check(!loose.is_discarded() && loose == *strict);
  const auto again = parse_strict_json(strict->dump(), lenient_depth);
  check(again && *again == *strict);
}

template <typename Record, typename Encode>
void check_record(kavelune::Result<Record> (*parse)(std::string_view), std::string_view text, Encode encode) {
  const auto record = parse(text);
  if (!record) {
    check(!record.error().message.empty());
    return;
  }
  const std::string written = encode(*record);
  const auto again = parse(written);
  check(again && *again == *record);
}

std::string must(kavelune::Result<std::string> text) {
  check(text.has_value());
  return *text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_strict(text, -1);
  check_strict(text, 1);
  check_record(parse_shadow_record, text, [](const ShadowRecord& r) { return must(encode_shadow_record(r)); });
  check_record(parse_phrase_value, text, [](const PhraseValue& v) { return encode_phrase_value(v); });
  check_record(parse_quick_format_record, text,
               [](const QuickFormatRecord& r) { return must(encode_quick_format_record(r)); });
  check_record(parse_daily_stats, text, [](const DailyStats& d) { return daily_stats_sorted_json(d).dump(); });
  return 0;
}
