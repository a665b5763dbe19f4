/*
 * Decodes a raw Deflate or Deflate64 stream in one pass over an in-memory view of the input. A
 * loop reads each block's header and hands the body to the stored, fixed or dynamic path; the last
 * two differ only in where their Huffman tables come from and share one symbol loop. The blocks
 * share one bit reader and one output string, which also serves as the window that matches copy
 * from. Running out of input sets a flag in the reader that stays set, so callers may read several
 * fields before testing it, but must test it before trusting them.
 */
#include "kavelune/bundle/inflate.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "kavelune/bundle/grow_within.h"

namespace kavelune::bundle {
namespace {

constexpr int kMaxBits = 15;

// Canonical Huffman decoding table in the compact form of zlib's "puff": counts per length and
// symbols in code order.
struct Huffman {
  // Indexed by code length; count[0] holds the number of unused symbols.
  std::array<uint16_t, kMaxBits + 1> count{};
  std::array<uint16_t, 320> symbol{};
};

struct BitReader {
  std::string_view in;
  size_t pos = 0;
  uint32_t bitbuf = 0;
  int bitcnt = 0;
  bool overrun = false;

  // Takes bits from the low end of each byte. Fewer than 8 bits are left over after a successful
  // read, so even a 16-bit read gathers at most 23 and fits in 32. A read of 0 bits returns 0 and
  // consumes nothing.
  uint32_t bits(int need) {
    uint32_t val = bitbuf;
    while (bitcnt < need) {
      if (pos >= in.size()) {
        overrun = true;
        return 0;
      }
      val |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos++])) << bitcnt;
      bitcnt += 8;
    }
    bitbuf = static_cast<uint32_t>(static_cast<uint64_t>(val) >> need);
    bitcnt -= need;
    return val & ((uint32_t{1} << need) - 1);
  }
};

// Builds the table. The result, like zlib's: -1 when the lengths over-subscribe the code
// space, else the code space left unused (0 for a complete code). The longest length goes to
// `max_len`.
int build(Huffman& h, const uint16_t* lengths, int n, int& max_len) {
  h.count.fill(0);
  for (int s = 0; s < n; ++s) h.count[lengths[s]]++;
  max_len = 0;
  for (int len = kMaxBits; len >= 1; --len) {
    if (h.count[len]) {
      max_len = len;
      break;
    }
  }
  // With no codes at all the table counts as complete, so a block of literals may omit its
  // distance codes; the first attempt to decode with such a table fails instead.
  if (h.count[0] == n) return 0;
  // Free codes double with each extra bit and every code takes one. Lengths 1, 2, 2 give 1, then
  // 0, which is complete; three codes of length 1 give -1.
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left <<= 1;
    left -= h.count[len];
    if (left < 0) return -1;
  }
  std::array<uint16_t, kMaxBits + 1> offs{};
  // Symbols are grouped by length, and by value within a length. Lengths {2, 1, 2} for symbols 0
  // to 2 give the order 1, 0, 2, with codes 0, 10 and 11.
  for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = offs[len] + h.count[len];
  for (int s = 0; s < n; ++s) {
    if (lengths[s] != 0) h.symbol[offs[lengths[s]]++] = static_cast<uint16_t>(s);
  }
  return left;
}

// zlib's rule: the code-length code must be complete, a literal/length or distance code may
// be incomplete only when it is a single code of one bit.
bool usable(Huffman& h, const uint16_t* lengths, int n, bool code_lengths) {
  int max_len = 0;
  const int left = build(h, lengths, n, max_len);
  if (left < 0) return false;
  if (left > 0 && (code_lengths || max_len != 1)) return false;
  return true;
}

// Returns the symbol, or -1 both for a code that is not in the table and for the end of input;
// br.overrun tells the two apart.
int decode(BitReader& br, const Huffman& h) {
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    code |= static_cast<int>(br.bits(1));
    if (br.overrun) return -1;
    const int count = h.count[len];
    // `first` is the first code of this length and `index` its place in the symbol list. With
    // lengths {2, 1, 2}, the bits 1, 1 miss at length 1; at length 2 code is 3, first 2 and index
    // 1, so the result is symbol[2], which is 2.
    if (code - count < first) return h.symbol[index + (code - first)];
    index += count;
    first += count;
    first <<= 1;
    code <<= 1;
  }
  return -1;
}

// Indexed by symbol minus 257: symbol 266 has base 13 and one extra bit, so it means length 13 or
// 14.
constexpr std::array<uint16_t, 29> kLenBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLenExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Codes 0 to 29 reach back at most 24577 + 8191 = 32768 bytes; codes 30 and 31 extend that to
// 65536 and are accepted for Deflate64 only.
constexpr std::array<uint32_t, 32> kDistBase{1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                             49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                             2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<uint8_t, 32> kDistExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                             7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

class Inflater {
 public:
  Inflater(std::string_view in, InflateMode mode, uint64_t max_out) : br_{in}, mode_(mode), max_out_(max_out) {}

  Result<std::string> run() {
    int last = 0;
    do {
      last = static_cast<int>(br_.bits(1));
      const uint32_t type = br_.bits(2);
      if (br_.overrun) return truncated();
      Result<void> block;
      if (type == 0) {
        block = stored();
      } else if (type == 1) {
        block = fixed();
      } else if (type == 2) {
        block = dynamic();
      } else {
        return fail("Deflate: invalid block type");
      }
      if (!block) return std::unexpected(block.error());
    } while (!last);
    // Moves the output away, so an Inflater is good for one run.
    return std::move(out_);
  }

 private:
  std::unexpected<Error> truncated() const { return fail("Deflate: the stream ends early"); }

  // The buffer grows within the limit (reserve_within).
  Result<void> room(uint64_t n) {
    // Checked before reserving, so the capped reservation is always large enough for the n bytes.
    if (out_.size() + n > max_out_) return fail("Deflate: the output passes {} bytes", max_out_);
    reserve_within(out_, n, max_out_);
    return {};
  }

  Result<void> stored() {
    // A stored block starts on a byte boundary. The leftover bits belong to a byte that pos has
    // already passed, so dropping them is enough to align.
    br_.bitbuf = 0;
    br_.bitcnt = 0;
    if (br_.pos + 4 > br_.in.size()) return truncated();
    const auto byte = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(br_.in[br_.pos + i])); };
    const unsigned len = byte(0) | (byte(1) << 8);
    const unsigned nlen = byte(2) | (byte(3) << 8);
    if (len != (~nlen & 0xFFFF)) return fail("Deflate: stored block length does not match its complement");
    br_.pos += 4;
    if (br_.pos + len > br_.in.size()) return truncated();
    if (Result<void> r = room(len); !r) return r;
    out_.append(br_.in.substr(br_.pos, len));
    br_.pos += len;
    return {};
  }

  Result<void> codes(const Huffman& lencode, const Huffman& distcode) {
    for (;;) {
      const int symbol = decode(br_, lencode);
      if (symbol < 0) return br_.overrun ? truncated() : fail("Deflate: invalid code");
      if (symbol < 256) {
        if (Result<void> r = room(1); !r) return r;
        out_.push_back(static_cast<char>(symbol));
        continue;
      }
      if (symbol == 256) return {};
      const int li = symbol - 257;
      // The fixed table includes symbols 286 and 287 to complete its code, but they have no entry
      // in the length tables.
      if (li >= 29) return fail("Deflate: invalid length code");
      uint32_t len = 0;
      if (li == 28 && mode_ == InflateMode::deflate64) {
        len = 3 + br_.bits(16);
      } else {
        len = kLenBase[li] + br_.bits(kLenExtra[li]);
      }
      const int di = decode(br_, distcode);
      if (di < 0) return br_.overrun ? truncated() : fail("Deflate: invalid distance code");
      if (di >= (mode_ == InflateMode::deflate64 ? 32 : 30)) return fail("Deflate: invalid distance code");
      const uint32_t dist = kDistBase[di] + br_.bits(kDistExtra[di]);
      if (br_.overrun) return truncated();
      if (dist > out_.size()) return fail("Deflate: distance before the start of the output");
      if (Result<void> r = room(len); !r) return r;
      size_t from = out_.size() - dist;
      // Goes byte by byte because source and target may overlap: distance 1 with length 5 repeats
      // the last byte five times.
      for (uint32_t i = 0; i < len; ++i) out_.push_back(out_[from++]);
    }
  }

  Result<void> fixed() {
    if (!fixed_built_) {
      std::array<uint16_t, 288> lengths{};
      for (int s = 0; s < 144; ++s) lengths[s] = 8;
      for (int s = 144; s < 256; ++s) lengths[s] = 9;
      for (int s = 256; s < 280; ++s) lengths[s] = 7;
      for (int s = 280; s < 288; ++s) lengths[s] = 8;
      int max_len = 0;
      build(fixed_len_, lengths.data(), 288, max_len);
      std::array<uint16_t, 32> dists{};
      dists.fill(5);
      build(fixed_dist_, dists.data(), 32, max_len);
      fixed_built_ = true;
    }
    return codes(fixed_len_, fixed_dist_);
  }

  Result<void> dynamic() {
    static constexpr std::array<uint8_t, 19> kOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int nlen = static_cast<int>(br_.bits(5)) + 257;
    const int ndist = static_cast<int>(br_.bits(5)) + 1;
    const int ncode = static_cast<int>(br_.bits(4)) + 4;
    if (br_.overrun) return truncated();
    if (nlen > 286 || ndist > (mode_ == InflateMode::deflate64 ? 32 : 30)) {
      return fail("Deflate: too many length or distance codes");
    }
    // Holds the code-length code's own lengths first, then is overwritten with up to 286 + 32 =
    // 318 literal/length and distance lengths. Entries not sent stay 0, meaning unused.
    std::array<uint16_t, 320> lengths{};
    for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<uint16_t>(br_.bits(3));
    if (br_.overrun) return truncated();
    Huffman lencode, distcode;
    if (!usable(lencode, lengths.data(), 19, true)) return fail("Deflate: invalid code-length code");
    int index = 0;
    while (index < nlen + ndist) {
      int symbol = decode(br_, lencode);
      if (symbol < 0) return br_.overrun ? truncated() : fail("Deflate: invalid code-length code");
      if (symbol < 16) {
        lengths[index++] = static_cast<uint16_t>(symbol);
        continue;
      }
      uint16_t len = 0;
      int repeat = 0;
      if (symbol == 16) {
        if (index == 0) return fail("Deflate: repeat with no first length");
        len = lengths[index - 1];
        repeat = 3 + static_cast<int>(br_.bits(2));
      } else if (symbol == 17) {
        repeat = 3 + static_cast<int>(br_.bits(3));
      } else {
        repeat = 11 + static_cast<int>(br_.bits(7));
      }
      if (br_.overrun) return truncated();
      // The literal/length and distance lengths form one sequence, so a repeat may run from the
      // first set into the second, but not past the end of both.
      if (index + repeat > nlen + ndist) return fail("Deflate: too many lengths");
      while (repeat--) lengths[index++] = len;
    }
    if (lengths[256] == 0) return fail("Deflate: no end-of-block code");
    // Rebuilding lencode is fine here, as the code-length code it held is no longer needed.
    if (!usable(lencode, lengths.data(), nlen, false)) return fail("Deflate: invalid literal/length code");
    if (!usable(distcode, lengths.data() + nlen, ndist, false)) return fail("Deflate: invalid distance code");
    return codes(lencode, distcode);
  }

  BitReader br_;
  InflateMode mode_;
  uint64_t max_out_;
  std::string out_;
  bool fixed_built_ = false;
  Huffman fixed_len_, fixed_dist_;
};

}  // namespace

Result<std::string> inflate_raw(std::string_view in, InflateMode mode, uint64_t max_out) {
  return Inflater(in, mode, max_out).run();
}

}  // namespace kavelune::bundle
