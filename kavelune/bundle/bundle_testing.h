// kavelune/bundle/bundle_testing.h: zip archives put together byte by byte for tests, with any
// method, CRC, flags and names, as no well-behaved writer would make them.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kavelune/base/test_zlib.h"

namespace kavelune::bundle::testing {

struct RawEntry {
  std::string name;
  std::string data;      // stored as is: already compressed for a method other than 0
  uint16_t method = 0;
  uint64_t size = 0;     // the uncompressed size written into the headers
  uint32_t crc = 0;
  uint16_t flags = 0x0800;  // UTF-8 names
  bool auto_crc = true;     // crc and size of `plain` below
  std::string plain;        // the uncompressed bytes, for the CRC and size
};

inline void put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

inline std::string raw_zip(std::vector<RawEntry> entries) {
  std::string out, central;
  for (RawEntry& e : entries) {
    if (e.auto_crc) {
      const std::string& plain = e.method == 0 && e.plain.empty() ? e.data : e.plain;
      e.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size())));
      e.size = plain.size();
    }
    const uint32_t offset = static_cast<uint32_t>(out.size());
    auto header = [&](std::string& s, bool central_dir) {
      put32(s, central_dir ? 0x02014b50 : 0x04034b50);
      if (central_dir) put16(s, 0x031E);  // made by Unix, 3.0
      put16(s, 20);
      put16(s, e.flags);
      put16(s, e.method);
      put16(s, 0);       // time
      put16(s, 0x21);    // 1980-01-01
      put32(s, e.crc);
      put32(s, static_cast<uint32_t>(e.data.size()));
      put32(s, static_cast<uint32_t>(e.size));
      put16(s, static_cast<uint32_t>(e.name.size()));
      put16(s, 0);  // extra
      if (central_dir) {
        put16(s, 0);  // comment
        put16(s, 0);  // disk
        put16(s, 0);  // internal attributes
        put32(s, 0100644u << 16);
        put32(s, offset);
      }
      s += e.name;
    };
    header(out, false);
    out += e.data;
    header(central, true);
  }
  const uint32_t cd_offset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, 0);
  return out;
}

// Raw Deflate of `plain` by zlib.
inline std::string zlib_deflate(const std::string& plain, int level = 6) {
  return kavelune::testing::zlib_compress(plain, kavelune::testing::ZlibWrapping::raw, level);
}

}  // namespace kavelune::bundle::testing
