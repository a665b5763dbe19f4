/*
 * Parses exported text lines into key and value pairs, then packs such pairs into one binary
 * string: a 16-byte header, a table of 12-byte records, and a pool of string bytes. The records
 * find their strings by offsets counted from the start of the pool, so the table and the pool can
 * grow side by side and be joined at the end.
 */
#include "tools/octrie_writer/octrie_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kavelune/base/utf8.h"

namespace kavelune::tools {

std::vector<std::pair<std::string, std::string>> parse_opencc_text(std::string_view text, OpenccTextOptions options) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t tab = line.find('\t');
    // An empty key is skipped as well as a line without a tab.
    if (tab == std::string_view::npos || tab == 0) continue;
    const std::string_view key = line.substr(0, tab);
    std::string_view values = trim(line.substr(tab + 1));
    if (values.empty()) continue;
    if (options.single_characters && decode_utf8(key).size() != 1) continue;
    // With a single value find returns npos and substr keeps it whole; "a b c" becomes "a".
    if (!options.all_alternatives) values = values.substr(0, values.find(' '));
    out.emplace_back(std::string(key), std::string(values));
  }
  return out;
}

Result<std::string> build_octrie_image(std::vector<std::pair<std::string, std::string>> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string head(16, '\0');
  std::string table;
  std::string pool;
  size_t longest = 0;
  // The argument's type decides how many bytes are written, so the casts at the calls fix the
  // record layout. Bytes go out in the machine's own order.
  const auto put = [](std::string& out, auto value) {
    char bytes[sizeof(value)];
    std::memcpy(bytes, &value, sizeof(value));
    out.append(bytes, sizeof(value));
  };
  for (const auto& [key, value] : entries) {
    if (key.size() > UINT16_MAX || value.size() > UINT16_MAX) return fail("entry longer than 65535 bytes: {}", key);
    if (pool.size() + key.size() + value.size() > UINT32_MAX) return fail("octrie string pool exceeds 4GB");
    longest = std::max(longest, key.size());
    // With two entries of 3-byte keys and 3-byte values, the first record is 0, 3, 3, 3 and the
    // second 6, 3, 9, 3.
    put(table, static_cast<uint32_t>(pool.size()));
    put(table, static_cast<uint16_t>(key.size()));
    pool += key;
    put(table, static_cast<uint32_t>(pool.size()));
    put(table, static_cast<uint16_t>(value.size()));
    pool += value;
  }
  std::memcpy(head.data(), "QIOC", 4);
  const uint32_t version = 1;
  const auto count = static_cast<uint32_t>(entries.size());
  const auto max_key_len = static_cast<uint16_t>(longest);
  std::memcpy(head.data() + 4, &version, 4);
  std::memcpy(head.data() + 8, &count, 4);
  // The length check in the loop keeps this within 16 bits. Bytes 14 and 15 stay zero.
  std::memcpy(head.data() + 12, &max_key_len, 2);
  return head + table + pool;
}

}  // namespace kavelune::tools
