/*
 * Finds the faces of a font file, follows each one's table directory to its naming table, and
 * picks the family names to show. The file is read piecemeal through Reader, which refuses ranges
 * beyond its end, so damaged counts and offsets lead to fewer names rather than to a bad read.
 */
#include "apps/service/font_names.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>

#include "kavelune/base/utf8.h"

namespace kavelune::service {
namespace {

// Packs four letters in file order, so that a tag compares directly with a u32 read: "name" is
// 0x6E616D65. The array of five is the letters and the closing NUL.
constexpr uint32_t tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// Bounds-checked big-endian reads of the file.
class Reader {
 public:
  explicit Reader(const std::filesystem::path& file) : in_(file, std::ios::binary) {
    std::error_code ec;
    size_ = std::filesystem::file_size(file, ec);
    // With size 0 any read of one byte or more is refused, so a file that cannot be measured gives
    // no faces.
    if (ec) size_ = 0;
  }
  std::optional<std::string> bytes(uint64_t offset, uint64_t length) {
    // Subtracting after the offset test cannot wrap, while `offset + length` could. It also keeps
    // a damaged length from allocating more than the file holds.
    if (!in_ || offset > size_ || length > size_ - offset) return std::nullopt;
    std::string out(static_cast<size_t>(length), '\0');
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(out.data(), static_cast<std::streamsize>(length));
    if (!in_) return std::nullopt;
    return out;
  }
  // Whether the file holds these bytes: the record loops stop at the end of the file rather than
  // run on to the counts a damaged file declares.
  bool has(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  std::optional<uint32_t> u32(uint64_t offset) { return number(offset, 4); }
  std::optional<uint32_t> u16(uint64_t offset) { return number(offset, 2); }

 private:
  std::optional<uint32_t> number(uint64_t offset, int width) {
    auto b = bytes(offset, static_cast<uint64_t>(width));
    if (!b) return std::nullopt;
    uint32_t v = 0;
    for (char c : *b) v = v << 8 | static_cast<uint8_t>(c);
    return v;
  }
  std::ifstream in_;
  uint64_t size_ = 0;
};

std::optional<std::string> decode_name(uint32_t platform, uint32_t encoding, const std::string& raw) {
  if (platform == 0 || platform == 3) {
    // These names are 16-bit units, so an odd byte count cannot be one.
    if (raw.size() % 2 != 0) return std::nullopt;
    std::u16string units;
    for (size_t i = 0; i < raw.size(); i += 2) {
      units.push_back(static_cast<char16_t>(uint8_t(raw[i]) << 8 | uint8_t(raw[i + 1])));
    }
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
      char32_t c = units[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400
        // + 0x200 = 0x1F600. A half without its partner becomes U+FFFD below.
        c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = 0xFFFD;
      }
      out += encode_utf8(std::u32string(1, c));
    }
    return out;
  }
  if (platform == 1 && encoding == 0 && std::all_of(raw.begin(), raw.end(), [](char c) { return uint8_t(c) < 0x80; })) {
    return raw;  // Mac Roman: its ASCII part
  }
  return std::nullopt;
}

std::vector<std::string> face_families(Reader& r, uint64_t face) {
  const auto tables = r.u16(face + 4);
  if (!tables) return {};
  std::optional<uint64_t> name_offset;
  for (uint32_t i = 0; i < *tables; ++i) {
    // A 12-byte header, then records of 16 bytes: the third one starts at face + 44.
    const uint64_t record = face + 12 + 16 * uint64_t{i};
    if (!r.has(record, 16)) break;
    // The offset counts from the start of the file, not of the face, so it holds inside
    // collections too.
    if (r.u32(record) == tag("name")) name_offset = r.u32(record + 8);
  }
  if (!name_offset) return {};
  const auto count = r.u16(*name_offset + 2);
  const auto strings = r.u16(*name_offset + 4);
  if (!count || !strings) return {};
  struct Name {
    uint32_t id;
    bool english_us;
    std::string text;
  };
  std::vector<Name> names;
  for (uint32_t i = 0; i < *count; ++i) {
    const uint64_t rec = *name_offset + 6 + 12 * uint64_t{i};
    if (!r.has(rec, 12)) break;
    const auto platform = r.u16(rec), encoding = r.u16(rec + 2), language = r.u16(rec + 4), id = r.u16(rec + 6),
               length = r.u16(rec + 8), offset = r.u16(rec + 10);
    // `offset` is read last, and a failed stream read makes the later ones fail, so its presence
    // vouches for the other five fields.
    if (!offset || (*id != 1 && *id != 16)) continue;
    // GCC 12 takes the read of `name_offset` below, once this function is inlined, for a read of an
    // empty optional (-Wmaybe-uninitialized); it was set, or the function returned above.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    // Table start, string area and string offset add up in 64 bits, so the sum cannot wrap before
    // the bounds check.
    auto raw = r.bytes(*name_offset + *strings + *offset, *length);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    if (!raw) continue;
    auto text = decode_name(*platform, *encoding, *raw);
    if (!text || text->empty()) continue;
    const bool english = (*platform == 3 && *language == 0x0409) || (*platform == 1 && *language == 0);
    names.push_back({*id, english, std::move(*text)});
  }
  // Undecodable and empty names were dropped above, so a typographic name (16) that cannot be read
  // does not hide the plain ones (1).
  const uint32_t wanted = std::any_of(names.begin(), names.end(), [](const Name& n) { return n.id == 16; }) ? 16 : 1;
  std::vector<std::string> out;
  // Two passes put English first and keep table order within each group. The search drops a name
  // that several platform records repeat.
  for (bool english : {true, false}) {
    for (const Name& n : names) {
      if (n.id == wanted && n.english_us == english && std::find(out.begin(), out.end(), n.text) == out.end()) {
        out.push_back(n.text);
      }
    }
  }
  return out;
}

}  // namespace

std::vector<std::vector<std::string>> read_font_family_names(const std::filesystem::path& file) {
  Reader r(file);
  const auto magic = r.u32(0);
  if (!magic) return {};
  std::vector<uint64_t> faces;
  if (*magic == tag("ttcf")) {
    const auto count = r.u32(8);
    // The cap bounds the work when a damaged header declares a huge number of faces.
    for (uint32_t i = 0; count && i < std::min<uint32_t>(*count, 256); ++i) {
      if (auto offset = r.u32(12 + 4 * uint64_t{i})) faces.push_back(*offset);
    }
  } else if (*magic == 0x00010000 || *magic == tag("OTTO") || *magic == tag("true")) {
    faces.push_back(0);
  }
  std::vector<std::vector<std::string>> out;
  for (uint64_t face : faces) {
    auto families = face_families(r, face);
    // Faces without a usable name are left out, so a position in the result need not be the face's
    // index in the collection.
    if (!families.empty()) out.push_back(std::move(families));
  }
  return out;
}

}  // namespace kavelune::service
