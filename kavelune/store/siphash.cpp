/*
 * Computes a keyed 64-bit SipHash with selectable round counts, absorbing the input as
 * little-endian 8-byte words before the finalization rounds.
 */
#include "kavelune/store/siphash.h"

namespace kavelune::store {
namespace {

// b must lie between 1 and 63, since a shift by 64 is undefined.
uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

uint64_t load_le(std::string_view data, size_t at, size_t n) {
  uint64_t m = 0;
  // The cast to uint8_t keeps bytes above 0x7F from being sign-extended.
  for (size_t i = 0; i < n; ++i) m |= uint64_t{static_cast<uint8_t>(data[at + i])} << (8 * i);
  return m;
}

}  // namespace

uint64_t siphash(int compression_rounds, int finalization_rounds, uint64_t k0, uint64_t k1, std::string_view data) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  const size_t full = data.size() / 8 * 8;
  auto absorb = [&](uint64_t m) {
    s.v3 ^= m;
    for (int i = 0; i < compression_rounds; ++i) s.round();
    s.v0 ^= m;
  };
  for (size_t at = 0; at < full; at += 8) absorb(load_le(data, at, 8));
  // Always absorbed, even with no bytes left over. For 10 bytes it holds the last 2, with 10 in
  // the top byte.
  absorb(load_le(data, full, data.size() - full) | (uint64_t{data.size() & 0xFF} << 56));
  s.v2 ^= 0xFF;
  for (int i = 0; i < finalization_rounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace kavelune::store
