/*
 * Draws a few icons as integer outlines and packs them into a complete TrueType font in memory.
 * The glyph data is written first, because its offsets, extents and point counts feed the other
 * tables. Each table is a big-endian byte buffer of its own; the buffers are then joined behind a
 * directory, and a checksum over the whole font is patched in last. The order of the glyphs ties
 * the outlines, the character map and the characters named in the header together, so all three
 * must change together.
 */
#include "tolvui/text/icon_font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace tolvui {
namespace {

// Font units: a 1000-unit em whose body runs from -120 to 880, as the CJK text fonts have it,
// so that an icon sits on the line like a CJK character.
constexpr int32_t kEm = 1000, kAscent = 880, kDescent = 120, kAdvance = 1000;
// (880 - 120) / 2 = 380, the height halfway between the body's bottom at -120 and its top at 880.
constexpr int32_t kMidY = (kAscent - kDescent) / 2;

struct Point {
  int32_t x = 0, y = 0;
  bool on = true;  // on the curve; off-curve points are quadratic controls
};
using Contour = std::vector<Point>;
using Glyph = std::vector<Contour>;

// TrueType fills outer contours drawn clockwise (y up); each contour is put in that order.
Contour clockwise(Contour c) {
  // The shoelace sum gives twice the signed area, positive for counter-clockwise order with y up.
  // (0,0), (10,0), (10,10) sums to 100 and is therefore reversed.
  int64_t area = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const Point& a = c[i];
    const Point& b = c[(i + 1) % c.size()];
    area += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
  }
  if (area > 0) std::reverse(c.begin(), c.end());
  return c;
}

Contour polygon(std::initializer_list<std::array<int32_t, 2>> pts) {
  Contour c;
  for (const auto& p : pts) c.push_back({p[0], p[1], true});
  return clockwise(std::move(c));
}

// Eight arcs of quadratic curves: on-curve points at every 45 degrees and controls between.
Contour circle(int32_t cx, int32_t cy, int32_t r) {
  Contour c;
  const double step = std::acos(-1.0) / 4;
  // A control sits where the tangents at its two neighbouring on-curve points meet, which is
  // further out than the radius: for r = 80 about 86.6.
  const double control = r / std::cos(step / 2);
  for (int i = 0; i < 8; ++i) {
    const double a = i * step;
    c.push_back({cx + int32_t(std::lround(r * std::cos(a))), cy + int32_t(std::lround(r * std::sin(a))), true});
    c.push_back({cx + int32_t(std::lround(control * std::cos(a + step / 2))),
                 cy + int32_t(std::lround(control * std::sin(a + step / 2))), false});
  }
  return clockwise(std::move(c));
}

std::vector<Glyph> icon_glyphs() {
  // The position in this list is the glyph number. Glyph 1 becomes U+E000, glyph 2 U+E001 and so
  // on, so a new icon goes at the end and needs its constant in the header.
  std::vector<Glyph> g;
  g.push_back({});  // .notdef: empty
  // Information: a lower-case i, its stem with a foot, and a round dot.
  g.push_back({polygon({{400, 0}, {600, 0}, {600, 70}, {550, 70}, {550, 480}, {410, 480}, {410, 410}, {450, 410},
                        {450, 70}, {400, 70}}),
               circle(500, 640, 80)});
  // Check mark: a short and a long arm, 100 units thick.
  g.push_back({polygon({{130, kMidY + 10}, {200, kMidY + 80}, {400, kMidY - 120}, {810, kMidY + 290},
                        {880, kMidY + 220}, {400, kMidY - 260}})});
  // Cross: two diagonals meeting at the body's centre.
  const int32_t s = 300, d = 60, cx = 500, cy = kMidY;
  // Twelve corners traced round the outline: s is the reach from the centre, and the slanted ends
  // are d times the square root of 2 wide, about 85 units. With s = 300 the cross spans 200 to 800
  // across and 80 to 680 up.
  g.push_back({polygon({{cx - s, cy + s - d}, {cx - s + d, cy + s}, {cx, cy + d}, {cx + s - d, cy + s},
                        {cx + s, cy + s - d}, {cx + d, cy}, {cx + s, cy - s + d}, {cx + s - d, cy - s},
                        {cx, cy - d}, {cx - s + d, cy - s}, {cx - s, cy - s + d}, {cx - d, cy}})});
  return g;
}

class Bytes {
 public:
  void u8(uint32_t v) { b_.push_back(uint8_t(v)); }
  // High byte first, as TrueType wants. Bits above the low 16 are dropped without notice, so
  // callers must keep values in range.
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  // Negative numbers are stored in two's complement: -120 becomes 0xFF88.
  void i16(int32_t v) { u16(uint32_t(uint16_t(int16_t(v)))); }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v);
  }
  void zeros(size_t n) { b_.insert(b_.end(), n, 0); }
  void bytes(const std::vector<uint8_t>& v) { b_.insert(b_.end(), v.begin(), v.end()); }
  void pad4() {
    while (b_.size() % 4) u8(0);
  }
  size_t size() const { return b_.size(); }
  std::vector<uint8_t>& data() { return b_; }

 private:
  std::vector<uint8_t> b_;
};

// Adds big-endian 32-bit words modulo 2^32, filling a short last word with zeros: 01 02 03 04 05
// gives 0x01020304 + 0x05000000 = 0x06020304. A table's sum is thus the same with or without its
// padding.
uint32_t checksum(const std::vector<uint8_t>& v, size_t from = 0, size_t length = SIZE_MAX) {
  const size_t end = std::min(v.size(), length == SIZE_MAX ? v.size() : from + length);
  uint32_t sum = 0;
  for (size_t i = from; i < end; i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < end ? v[i + k] : 0);
    sum += word;
  }
  return sum;
}

struct Box {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Off-curve controls count too. Those of circle() reach no further than the radius along either
// axis, so they do not widen the box.
Box box_of(const Glyph& g) {
  Box b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const Contour& c : g) {
    for (const Point& p : c) {
      b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
    }
  }
  // Without this an empty glyph would return the inverted starting limits.
  return g.empty() ? Box{} : b;
}

std::vector<uint8_t> glyph_data(const Glyph& g) {
  // No bytes at all, so two neighbouring loca offsets are equal, which is how TrueType marks a
  // glyph without an outline.
  if (g.empty()) return {};
  Bytes out;
  const Box b = box_of(g);
  out.i16(int32_t(g.size()));
  out.i16(b.x0);
  out.i16(b.y0);
  out.i16(b.x1);
  out.i16(b.y1);
  // The format wants the index of each contour's last point, hence the start at -1: contours of 10
  // and 16 points give 9 and 25.
  int32_t end = -1;
  for (const Contour& c : g) out.u16(uint32_t(end += int32_t(c.size())));
  out.u16(0);  // no instructions
  for (const Contour& c : g) {
    for (const Point& p : c) out.u8(p.on ? 1 : 0);  // both coordinates as 16-bit deltas
  }
  // Each coordinate is stored as the step from the previous point, and the steps run on across
  // contours. All x steps come before all y steps, so last returns to 0 only between the two
  // passes.
  int32_t last = 0;
  for (const Contour& c : g) {
    for (const Point& p : c) out.i16(p.x - std::exchange(last, p.x));
  }
  last = 0;
  for (const Contour& c : g) {
    for (const Point& p : c) out.i16(p.y - std::exchange(last, p.y));
  }
  return std::move(out.data());
}

// Right for ASCII only: each byte becomes one 16-bit unit with a zero high byte.
std::vector<uint8_t> utf16be(std::string_view ascii) {
  std::vector<uint8_t> v;
  for (const char c : ascii) {
    v.push_back(0);
    v.push_back(uint8_t(c));
  }
  return v;
}

std::vector<uint8_t> build_icon_font() {
  const std::vector<Glyph> glyphs = icon_glyphs();
  const uint32_t n = uint32_t(glyphs.size());
  Box all{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  uint32_t max_points = 0, max_contours = 0;
  Bytes glyf, loca;
  for (const Glyph& g : glyphs) {
    loca.u32(uint32_t(glyf.size()));
    glyf.bytes(glyph_data(g));
    glyf.pad4();
    // An empty glyph still needs its loca entry above, but its zero box must not stretch the
    // font's extents.
    if (g.empty()) continue;
    const Box b = box_of(g);
    all = {std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1), std::max(all.y1, b.y1)};
    uint32_t points = 0;
    for (const Contour& c : g) points += uint32_t(c.size());
    max_points = std::max(max_points, points);
    max_contours = std::max(max_contours, uint32_t(g.size()));
  }
  // One offset more than there are glyphs, since a glyph's length is the next offset minus its
  // own.
  loca.u32(uint32_t(glyf.size()));

  Bytes head;
  head.u32(0x00010000);
  head.u32(0x00010000);
  head.u32(0);  // checksum adjustment, set last
  head.u32(0x5F0F3CF5);
  head.u16(0x000B);
  head.u16(kEm);
  head.zeros(16);  // created, modified
  head.i16(all.x0);
  head.i16(all.y0);
  head.i16(all.x1);
  head.i16(all.y1);
  head.u16(0);  // mac style
  head.u16(8);  // smallest readable size
  head.i16(2);
  head.i16(1);  // long loca offsets
  head.i16(0);

  Bytes hhea;
  hhea.u32(0x00010000);
  hhea.i16(kAscent);
  hhea.i16(-kDescent);
  hhea.i16(0);
  hhea.u16(kAdvance);
  hhea.i16(all.x0);
  // The smallest right-hand gap of the glyphs. They share one advance, so the largest x1 decides
  // it: the check mark ends at 880, leaving 120.
  hhea.i16(kAdvance - all.x1);
  hhea.i16(all.x1);
  hhea.i16(1);
  hhea.i16(0);
  hhea.i16(0);
  hhea.zeros(8);
  hhea.i16(0);
  hhea.u16(n);

  Bytes hmtx;
  for (const Glyph& g : glyphs) {
    hmtx.u16(kAdvance);
    hmtx.i16(box_of(g).x0);
  }

  Bytes maxp;
  maxp.u32(0x00010000);
  maxp.u16(n);
  maxp.u16(max_points);
  maxp.u16(max_contours);
  maxp.u16(0);
  maxp.u16(0);
  maxp.u16(2);  // zones
  maxp.zeros(18);

  Bytes os2;
  os2.u16(4);
  os2.i16(kAdvance);
  os2.u16(400);
  os2.u16(5);
  os2.u16(0);  // installable
  for (const int32_t v : {650, 600, 0, 75, 650, 600, 0, 350, 50, 300}) os2.i16(v);
  os2.i16(0);
  os2.zeros(10);  // panose
  os2.u32(0);
  os2.u32(1u << 28);  // private use area
  os2.u32(0);
  os2.u32(0);
  for (const char c : std::string_view("TOLV")) os2.u8(uint8_t(c));
  os2.u16(0x0040);  // regular
  os2.u16(0xE000);
  // Last mapped character, inclusive: of 4 glyphs one is .notdef, so the range ends at 0xE000 + 4
  // - 2 = U+E002. The end code in cmap must agree.
  os2.u16(0xE000 + n - 2);
  os2.i16(kAscent);
  os2.i16(-kDescent);
  os2.i16(0);
  os2.u16(kAscent);
  os2.u16(kDescent);
  os2.u32(1);
  os2.u32(0);
  os2.i16(500);
  os2.i16(700);
  os2.u16(0);
  os2.u16(0x20);
  os2.u16(1);

  // One format-4 segment maps U+E000 on to glyphs 1, 2, ...
  Bytes cmap;
  cmap.u16(0);
  cmap.u16(2);
  cmap.u16(0);
  cmap.u16(3);
  cmap.u32(20);
  cmap.u16(3);
  cmap.u16(1);
  cmap.u32(20);
  cmap.u16(4);
  // Length of this subtable in bytes: 16 fixed plus 8 for each of the two segments.
  cmap.u16(32);
  cmap.u16(0);
  cmap.u16(4);  // two segments
  cmap.u16(4);
  cmap.u16(1);
  cmap.u16(0);
  cmap.u16(0xE000 + n - 2);
  // Format 4 must close with a segment ending at 0xFFFF.
  cmap.u16(0xFFFF);
  cmap.u16(0);
  cmap.u16(0xE000);
  cmap.u16(0xFFFF);
  // The delta is added modulo 65536: 0xE001 + 0x2001 wraps to 2, the check mark's glyph.
  cmap.u16(uint16_t(1 - 0xE000));
  cmap.u16(1);
  cmap.u16(0);
  cmap.u16(0);

  const std::string family(kIconFontFamily);
  std::string postscript = family;
  // PostScript names may not contain spaces.
  postscript.erase(std::remove(postscript.begin(), postscript.end(), ' '), postscript.end());
  const std::pair<uint32_t, std::string> names[] = {
      {1, family}, {2, "Regular"}, {3, family + " Regular"}, {4, family}, {6, postscript + "-Regular"}};
  Bytes name, strings;
  name.u16(0);
  name.u16(uint32_t(std::size(names)));
  // Where the strings begin: after the 6-byte header and five 12-byte records, at 66.
  name.u16(uint32_t(6 + 12 * std::size(names)));
  for (const auto& [id, text] : names) {
    const std::vector<uint8_t> s = utf16be(text);
    name.u16(3);
    name.u16(1);
    name.u16(0x409);
    name.u16(id);
    name.u16(uint32_t(s.size()));
    name.u16(uint32_t(strings.size()));
    strings.bytes(s);
  }
  name.bytes(strings.data());

  Bytes post;
  post.u32(0x00030000);
  post.u32(0);
  post.i16(-100);
  post.i16(50);
  post.zeros(20);

  struct Table {
    const char* tag;
    Bytes* bytes;
  };
  // The directory must be sorted by tag in byte order, which puts the capitals of "OS/2" first.
  Table tables[] = {{"OS/2", &os2}, {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
                    {"hmtx", &hmtx}, {"loca", &loca},  {"maxp", &maxp}, {"name", &name}, {"post", &post}};
  const uint32_t count = uint32_t(std::size(tables));
  Bytes font;
  font.u32(0x00010000);
  font.u16(count);
  font.u16(128);  // 16 x the largest power of two up to the count (8)
  font.u16(3);
  font.u16(count * 16 - 128);
  // The first table follows the directory: 12 + 16 * 10 = 172.
  size_t offset = 12 + 16 * size_t(count);
  size_t head_at = 0;
  for (const Table& t : tables) {
    for (int i = 0; i < 4; ++i) font.u8(uint8_t(t.tag[i]));
    font.u32(checksum(t.bytes->data()));
    font.u32(uint32_t(offset));
    font.u32(uint32_t(t.bytes->size()));
    if (std::string_view(t.tag) == "head") head_at = offset;
    // Rounds up to a multiple of 4 just as pad4() does below; if the two differed, the directory
    // would point at the wrong bytes.
    offset += (t.bytes->size() + 3) / 4 * 4;
  }
  for (const Table& t : tables) {
    font.bytes(t.bytes->data());
    font.pad4();
  }
  std::vector<uint8_t> out = std::move(font.data());
  // Must run while the adjustment field in head is still zero, because both this sum and head's
  // directory checksum are defined that way. The field lies 8 bytes into head.
  const uint32_t adjust = 0xB1B0AFBAu - checksum(out);
  for (int i = 0; i < 4; ++i) out[head_at + 8 + size_t(i)] = uint8_t(adjust >> (24 - 8 * i));
  return out;
}

}  // namespace

// The static is initialised once even if several threads make the first call together; later calls
// share the same constant bytes.
std::shared_ptr<const std::vector<uint8_t>> icon_font_data() {
  static const std::shared_ptr<const std::vector<uint8_t>> data =
      std::make_shared<const std::vector<uint8_t>>(build_icon_font());
  return data;
}

}  // namespace tolvui
