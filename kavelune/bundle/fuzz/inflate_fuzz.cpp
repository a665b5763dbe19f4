// libFuzzer target for our Deflate decoder: on any bytes it agrees with zlib's raw inflate, in
// the output and in whether the stream is whole.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target inflate_fuzz
//   build/fuzz/kavelune/bundle/inflate_fuzz -max_total_time=600 /tmp/inflate-corpus kavelune/bundle/fuzz/inflate_seeds
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kavelune/bundle/inflate.h"

namespace {

constexpr uint64_t kMaxOut = 4 << 20;

// zlib's answer: the output, or nothing when the stream is damaged, incomplete or too long.
bool zlib_inflate(const std::string& in, std::string& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) std::abort();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buffer[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    if (out.size() > kMaxOut) rc = Z_BUF_ERROR;
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && z.avail_out != 0) break;  // input used up
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  std::string expected;
  const bool whole = zlib_inflate(in, expected);
  auto ours = kavelune::bundle::inflate_raw(in, kavelune::bundle::InflateMode::deflate, kMaxOut);
  if (whole != ours.has_value()) {
    std::fprintf(stderr, "zlib %s, ours %s\n", whole ? "reads it" : "refuses it",
                 ours ? "reads it" : ours.error().message.c_str());
    std::abort();
  }
  if (whole && *ours != expected) std::abort();
  return 0;
}
