// kavelune/bundle/inflate.h: a raw Deflate and Deflate64 decoder, for the zip entries whose
// method the zip library does not read (Deflate64, as 7-Zip writes it for large files).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::bundle {

enum class InflateMode : uint8_t {
  deflate,    // RFC 1951: 32 KiB window, length code 285 is 258
  deflate64,  // 64 KiB window, length code 285 takes 16 extra bits, distance codes 30 and 31
};

// Decodes one raw stream (no zlib or gzip wrapper). Fails on any malformed block, on input
// that ends before the final block, and as soon as the output would pass `max_out` bytes, so a
// small stream cannot make it allocate more than that. Bytes after the final block are ignored.
Result<std::string> inflate_raw(std::string_view in, InflateMode mode, uint64_t max_out);

}  // namespace kavelune::bundle
