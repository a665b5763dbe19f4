// kavelune/bridge/bridge_testing.h: helpers for the bridge tests; not part of the library.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/base/log_capture.h"
#include "kavelune/bridge/protocol.h"

namespace kavelune::bridge::testing {

// "01 10 02 00" -> bytes; spaces are ignored.
inline Bytes hex(std::string_view text) {
  Bytes out;
  int high = -1;
  for (char ch : text) {
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline std::string to_hex(ByteView bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

// Builds little-endian payloads field by field.
class Payload {
 public:
  Payload& u8(uint8_t v) { return put(v, 1); }
  Payload& u16(uint16_t v) { return put(v, 2); }
  Payload& u32(uint32_t v) { return put(v, 4); }
  Payload& i32(int32_t v) { return put(static_cast<uint32_t>(v), 4); }
  Payload& u64(uint64_t v) { return put(v, 8); }
  Payload& text(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  Payload& raw(ByteView b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Payload& zeros(size_t n) {
    bytes_.resize(bytes_.size() + n);
    return *this;
  }
  // A whole message (header and payload) inside this payload, as a batch holds them.
  Payload& message(uint16_t command, ByteView payload, uint16_t flags = 0x1001) {
    return raw(encode_message(command, payload, flags));
  }
  operator Bytes() const { return bytes_; }
  operator ByteView() const { return bytes_; }
  const Bytes& bytes() const { return bytes_; }

 private:
  Payload& put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes bytes_;
};

// Installs a logger that keeps every line, trace lines included, for tests that check what was
// logged; logging is off again when it goes.
class LogCapture : public kavelune::testing::LogCapture {
 public:
  LogCapture() : kavelune::testing::LogCapture("trace") {}
  ~LogCapture() { log::install({.filter = log::parse_filter("off").value()}, log::make_stderr_writer()); }

  // The texts of the lines at `level` ("WARN", "DEBUG"), without time, thread and target.
  std::vector<std::string> texts(std::string_view level) {
    std::vector<std::string> out;
    for (const std::string& line : lines()) {
      const std::string tag = fmt::format("{:>5} ", level);
      const size_t at = line.find(tag, 20);
      const size_t colon = line.find(": ", at == std::string::npos ? 0 : at);
      if (at == std::string::npos || at > 24 || colon == std::string::npos) continue;
      std::string text = line.substr(colon + 2);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      out.push_back(std::move(text));
    }
    return out;
  }
};

}  // namespace kavelune::bridge::testing
