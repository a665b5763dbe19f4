// kavelune/base/test_zlib.h: zlib's compressor for tests that need compressed bytes (zip
// entries, gzipped pictures). The test links zlib itself.
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>

namespace kavelune::testing {

enum class ZlibWrapping { raw = -MAX_WBITS, gzip = 16 + MAX_WBITS };

inline std::string zlib_compress(std::string_view plain, ZlibWrapping wrapping, int level = 6) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, static_cast<int>(wrapping), 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(plain.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace kavelune::testing
