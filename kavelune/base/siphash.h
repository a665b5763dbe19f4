// kavelune/base/siphash.h
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavelune {

// SipHash with a chosen number of rounds, fed piece by piece. 2-4 is the published reference
// form; our own file fingerprints and content hashes use 1-3 with the key (0, 0), so changing
// either would make every stored hash stale.
class SipHasher {
 public:
  SipHasher(int compression_rounds, int finalization_rounds, uint64_t k0 = 0, uint64_t k1 = 0);

  void write(const void* data, size_t size);
  void write(std::string_view s) { write(s.data(), s.size()); }
  void write_byte(uint8_t b) { write(&b, 1); }
  // The hash of everything written so far; the hasher is spent after it.
  uint64_t finish();

 private:
  void round();
  void compress(uint64_t m);

  int c_rounds_;
  int d_rounds_;
  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;
  size_t tail_bytes_ = 0;
  uint64_t length_ = 0;
};

uint64_t siphash(int compression_rounds, int finalization_rounds, uint64_t k0, uint64_t k1, std::string_view data);

}  // namespace kavelune
