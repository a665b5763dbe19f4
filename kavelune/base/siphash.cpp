/*
 * Computes SipHash over bytes fed in pieces: write gathers them into 64-bit words for compress,
 * and finish adds the remainder and the length before the last rounds. How the input is split does
 * not change the hash.
 */
#include "kavelune/base/siphash.h"

namespace kavelune {
namespace {

uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

}  // namespace

SipHasher::SipHasher(int compression_rounds, int finalization_rounds, uint64_t k0, uint64_t k1)
    : c_rounds_(compression_rounds),
      d_rounds_(finalization_rounds),
      v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher::write(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  length_ += size;
  while (size > 0) {
    // The first byte goes lowest on any machine: bytes 01 02 give 0x0201.
    tail_ |= uint64_t{*p++} << (8 * tail_bytes_);
    --size;
    if (++tail_bytes_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_bytes_ = 0;
    }
  }
}

uint64_t SipHasher::finish() {
  // At most seven bytes are pending, so the top byte is free for the length modulo 256: 300 bytes
  // put 44 there.
  compress(tail_ | (uint64_t{length_ & 0xff} << 56));
  v2_ ^= 0xff;
  for (int i = 0; i < d_rounds_; ++i) round();
  return v0_ ^ v1_ ^ v2_ ^ v3_;
}

void SipHasher::round() {
  v0_ += v1_; v1_ = rotl(v1_, 13); v1_ ^= v0_; v0_ = rotl(v0_, 32);
  v2_ += v3_; v3_ = rotl(v3_, 16); v3_ ^= v2_;
  v0_ += v3_; v3_ = rotl(v3_, 21); v3_ ^= v0_;
  v2_ += v1_; v1_ = rotl(v1_, 17); v1_ ^= v2_; v2_ = rotl(v2_, 32);
}

void SipHasher::compress(uint64_t m) {
  v3_ ^= m;
  for (int i = 0; i < c_rounds_; ++i) round();
  v0_ ^= m;
}

uint64_t siphash(int compression_rounds, int finalization_rounds, uint64_t k0, uint64_t k1, std::string_view data) {
  SipHasher h(compression_rounds, finalization_rounds, k0, k1);
  h.write(data);
  return h.finish();
}

}  // namespace kavelune
