// kv_pinyin_map: writes `pinyin_map.txt` from the Unihan readings file (Debian's unicode-data
// ships it as /usr/share/unicode/Unihan_Readings.txt.bz2).
//
//   kv_pinyin_map Unihan_Readings.txt.bz2 pinyin_map.txt
//
// A character's readings: kMandarin first (the customary reading), then those of kHanyuPinlu,
// kXHC1983, kTGHZ2013 and kHanyuPinyin in that order, each reading once.
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <bzlib.h>
#include <fmt/format.h>

#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"

namespace {

using kavelune::Result;

// Unpacks one bzip2 stream in 64 KiB pieces. Only BZ_STREAM_END counts as success, so data that
// stops early is an error and no partial text is returned.
Result<std::string> decompress(const std::string& packed) {
  std::string out;
  bz_stream stream{};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return kavelune::fail("bzip2 init failed");
  stream.next_in = const_cast<char*>(packed.data());
  stream.avail_in = static_cast<unsigned>(packed.size());
  char buffer[1 << 16];
  int rc = BZ_OK;
  while (rc == BZ_OK) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    rc = BZ2_bzDecompress(&stream);
    // avail_out is the space left unused, so the difference is what this call produced.
    out.append(buffer, sizeof buffer - stream.avail_out);
    // Input that is cut short would keep returning BZ_OK without progress. Leaving here keeps rc
    // at BZ_OK, which the check below reports as damage. A full buffer may mean that more output
    // is waiting, so then the loop goes on.
    if (rc == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
  }
  BZ2_bzDecompressEnd(&stream);
  if (rc != BZ_STREAM_END) return kavelune::fail("bzip2 data damaged ({})", rc);
  return out;
}

// Readings out of one field value: "10001.010:yī" pieces, "yī(32747)" counts, "bù,fǒu" lists.
std::vector<std::string> readings_of(std::string_view field, std::string_view value) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= value.size()) {
    // For the last piece min turns npos into the size, so start becomes size + 1 and the loop
    // ends. The comma loop below ends the same way.
    const size_t end = std::min(value.find(' ', start), value.size());
    std::string_view item = value.substr(start, end - start);
    start = end + 1;
    // The prefix goes before the split at commas, because the locations may hold commas too:
    // "10001.010,10002.020:yī,yí" must give only "yī" and "yí".
    if (const size_t colon = item.find(':'); colon != std::string_view::npos) item.remove_prefix(colon + 1);
    if (field == "kHanyuPinlu") item = item.substr(0, item.find('('));
    size_t s = 0;
    while (s <= item.size()) {
      const size_t e = std::min(item.find(',', s), item.size());
      // Doubled or trailing separators leave empty pieces, which are dropped here.
      if (e > s) out.emplace_back(item.substr(s, e - s));
      s = e + 1;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kv_pinyin_map <Unihan_Readings.txt[.bz2]> <pinyin_map.txt>\n");
    return 2;
  }
  auto raw = kavelune::read_file(kavelune::path_from_utf8(argv[1]));
  if (!raw) return std::fprintf(stderr, "%s\n", raw.error().message.c_str()), 1;
  // The name given decides, not the content: any file without this ending is read as plain text.
  if (std::string_view(argv[1]).ends_with(".bz2")) {
    raw = decompress(*raw);
    if (!raw) return std::fprintf(stderr, "%s: %s\n", argv[1], raw.error().message.c_str()), 1;
  }
  // The order is the precedence of the sources. A field's position here is also its slot in the
  // array below, whose size must match.
  static constexpr std::string_view kFields[] = {"kMandarin", "kHanyuPinlu", "kXHC1983", "kTGHZ2013", "kHanyuPinyin"};
  // code point -> readings per field
  std::map<uint32_t, std::array<std::vector<std::string>, 5>> chars;
  // The views taken from here on point into raw, which has to stay unchanged while the loop runs.
  std::string_view text = *raw;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.starts_with("U+")) continue;
    const size_t t1 = line.find('\t');
    // If there was no first tab, t1 + 1 wraps to 0 and this search does no harm; the next line
    // then rejects the line.
    const size_t t2 = line.find('\t', t1 + 1);
    if (t1 == std::string_view::npos || t2 == std::string_view::npos) continue;
    const std::string_view field = line.substr(t1 + 1, t2 - t1 - 1);
    const auto it = std::find(std::begin(kFields), std::end(kFields), field);
    if (it == std::end(kFields)) continue;
    // In "U+4E00<TAB>kMandarin<TAB>yī" t1 is 6, so the four characters from index 2 are parsed as
    // 0x4E00.
    const uint32_t cp = static_cast<uint32_t>(std::stoul(std::string(line.substr(2, t1 - 2)), nullptr, 16));
    chars[cp][static_cast<size_t>(it - std::begin(kFields))] = readings_of(field, line.substr(t2 + 1));
  }
  std::string out = "# Per-character pinyin readings, from the Unicode Han Database (Unihan_Readings.txt).\n";
  // The map yields code points in ascending order, so the output does not depend on the order of
  // the input lines.
  for (const auto& [cp, fields] : chars) {
    std::vector<std::string> readings;
    for (const auto& list : fields) {
      for (const auto& r : list) {
        // The first appearance keeps its place: "yī" from kMandarin, then "yī" and "yí" from
        // kHanyuPinlu, give "yī, yí".
        if (std::find(readings.begin(), readings.end(), r) == readings.end()) readings.push_back(r);
      }
    }
    if (readings.empty()) continue;
    out += fmt::format("U+{:04X}: {}\n", cp, fmt::join(readings, ", "));
  }
  if (auto written = kavelune::replace_file(kavelune::path_from_utf8(argv[2]), out); !written) {
    return std::fprintf(stderr, "%s\n", written.error().message.c_str()), 1;
  }
  return 0;
}
