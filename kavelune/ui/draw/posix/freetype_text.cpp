// Text natively: fontconfig finds the faces, HarfBuzz shapes each run of one face, FreeType
// renders the glyphs, which are merged into the buffer as the Windows engine merges them.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/ui/draw/text_engine.h"

namespace kavelune::ui::draw {
namespace {

constexpr std::string_view kTargetFreetypeText = "kavelune_ui::text";
// The family the system's default names is not on Linux; this CJK family stands in for it.
constexpr std::string_view kFallbackFamily = "Noto Sans CJK SC";
// Counted per SizedFace, not across the engine; glyph() empties that face's whole map on reaching
// it.
constexpr size_t kGlyphCacheLimit = 4096;

// Covers the private-use block of the basic plane and, from 0xF0000 up, planes 15 and 16 as a
// whole.
bool is_private_use(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0x10FFFF);
}

// Only A to Z change. Bytes of multi-byte UTF-8 characters pass through, so non-Latin family names
// must match byte for byte.
std::string lower_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// The defaulted comparison compares `data` by pointer, not by content, so two copies of the same
// font bytes are different files.
struct FaceFile {
  std::string path;
  int index = 0;
  std::shared_ptr<const std::vector<uint8_t>> data;  // a font held in memory (`path` names it)
  auto operator<=>(const FaceFile&) const = default;
};

// What fontconfig offers for a family and weight: the best face first, then faces that cover
// what it lacks. `exact` tells whether the best face really is of that family.
struct FaceList {
  // Tried in order for each character, so position is priority. find_faces gives at most four; a
  // merge with the fallback family in faces_for can give up to eight.
  std::vector<FaceFile> faces;
  bool exact = false;
};

// Asks fontconfig for a sorted list instead of a single match, so that characters missing from the
// best face can come from a later one. A weight of 0 or less is left out of the pattern and the
// configuration's defaults decide.
FaceList find_faces(FcConfig* config, const std::string& family, int32_t weight, bool italic) {
  FaceList out;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  if (weight > 0) FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  if (italic) FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  // FcTrue trims faces that add no characters to those sorted before them, so the few slots taken
  // below are not spent on duplicates of the same coverage.
  FcFontSet* set = FcFontSort(config, pattern, FcTrue, nullptr, &result);
  if (set != nullptr) {
    for (int i = 0; i < set->nfont && out.faces.size() < 4; ++i) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      // Sorting returns something even for an unknown family, so the name has to be compared. A
      // face can list several names, such as localised ones, and a match with one of them is
      // enough.
      if (i == 0) {
        FcChar8* got = nullptr;
        for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &got) == FcResultMatch; ++n) {
          if (lower_ascii(reinterpret_cast<const char*>(got)) == lower_ascii(family)) out.exact = true;
        }
      }
      // The path is copied into a std::string here because `file` points into the font set, which
      // is destroyed after the loop.
      out.faces.push_back({reinterpret_cast<const char*>(file), index});
    }
    FcFontSetDestroy(set);
  }
  FcPatternDestroy(pattern);
  return out;
}

// Coverage holds width x rows bytes without gaps between rows. `left` runs from the pen to the
// first column and `top` from the baseline up to the first row, which is why blit adds one and
// subtracts the other.
struct Glyph {
  std::vector<uint8_t> coverage;
  int width = 0, rows = 0, left = 0, top = 0;
};

// One face at one pixel size, with its HarfBuzz font and rendered glyphs.
struct SizedFace {
  // Not released on its own: the reference held by `font` keeps it alive, so it must not be used
  // after `font` is destroyed.
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  float ascender = 0, line_height = 0;
  std::unordered_map<uint32_t, Glyph> glyphs;
  std::shared_ptr<const std::vector<uint8_t>> data;  // the bytes of a memory face, kept while it lives

  ~SizedFace() {
    if (font != nullptr) hb_font_destroy(font);  // also releases the face it references
  }
};

// The face is borrowed from `sized_`, whose entries stay until the backend is destroyed.
struct Run {
  SizedFace* face;
  std::u32string text;
};

class FreeTypeBackend final : public TextBackend {
 public:
  // A configuration of our own rather than fontconfig's process-wide one, which is never freed.
  FreeTypeBackend() : config_(FcInitLoadConfigAndFonts()) { FT_Init_FreeType(&library_); }
  ~FreeTypeBackend() override {
    // The faces must go before the library: FT_Done_FreeType destroys the faces still open, and
    // the HarfBuzz fonts would then release faces that no longer exist.
    sized_.clear();
    if (library_ != nullptr) FT_Done_FreeType(library_);
    if (config_ != nullptr) FcConfigDestroy(config_);
  }

  bool ready() const { return library_ != nullptr && config_ != nullptr; }

  // Uses the same split and shape calls as draw, with no buffer, so the measured width equals the
  // distance the pen travels when drawing. Empty text makes no runs and gives nullopt, as does a
  // lack of faces.
  std::optional<TextSize> measure(std::string_view text, const TextStyle& style) override {
    const std::vector<Run> runs = split(text, style);
    if (runs.empty()) return std::nullopt;
    float width = 0, height = 0;
    for (const Run& run : runs) {
      width += shape(run, nullptr, 0, 0, 0);
      height = std::max(height, run.face->line_height);
    }
    return TextSize{width, height};
  }

  std::optional<Baseline> first_baseline(std::string_view text, const TextStyle& style) override {
    // Without a newline find returns npos and substr keeps the whole text.
    const std::vector<Run> runs = split(text.substr(0, text.find('\n')), style);
    if (runs.empty()) return std::nullopt;
    // An explicit line height replaces the font metrics and is split 80 to 20 around the baseline:
    // size 20 with line height 1.5 gives a line of 30, 24 above and 6 below.
    if (style.line_height) {
      const float line = style.size * *style.line_height;
      return Baseline{0.8f * line, 0.2f * line};
    }
    float ascender = 0, height = 0;
    for (const Run& run : runs) {
      ascender = std::max(ascender, run.face->ascender);
      height = std::max(height, run.face->line_height);
    }
    return Baseline{ascender, height - ascender};
  }

  Result<void> draw(PixelBuffer& buffer, float x, float y, std::string_view text,
                    const TextStyle& style, Color color) override {
    const std::vector<Run> runs = split(text, style);
    if (runs.empty()) return fail("FT_New_Face: no font for {}", style.family.value_or(family_));
    float ascender = 0;
    // `y` is the top of the text. All runs share the largest ascender, so characters from
    // different faces sit on one baseline.
    for (const Run& run : runs) ascender = std::max(ascender, run.face->ascender);
    float pen = x;
    for (const Run& run : runs) pen += shape(run, &buffer, pen, y + ascender, color);
    return {};
  }

  Result<void> load_private_font(const std::string& path, const std::string& family) override {
    FT_Face face = nullptr;
    // Opened only to prove that the file is a font, then closed; sized() opens it again at each
    // pixel size needed. On failure the earlier private font stays in place.
    if (FT_New_Face(library_, path.c_str(), 0, &face) != 0) {
      return fail("CreateFontFileReference: cannot open {}", path);
    }
    FT_Done_Face(face);
    private_file_ = FaceFile{path, 0};
    private_family_ = family;
    return {};
  }

  Result<void> load_private_font_data(std::shared_ptr<const std::vector<uint8_t>> data,
                                      const std::string& family) override {
    FT_Face face = nullptr;
    if (!data || FT_New_Memory_Face(library_, data->data(), static_cast<FT_Long>(data->size()), 0, &face) != 0) {
      return fail("FT_New_Memory_Face: not a font ({})", family);
    }
    FT_Done_Face(face);
    // FreeType reads a memory face from the caller's bytes without copying them, so the shared
    // pointer is kept here and later in each SizedFace made from it.
    private_file_ = FaceFile{"memory:" + family, 0, std::move(data)};
    private_family_ = family;
    return {};
  }

  void set_font_family(const std::string& family) override {
    family_ = family;
    // Only the family lists are dropped. Sized faces are keyed by file and pixel size, so their
    // rendered glyphs remain usable if the new family leads to the same files.
    lists_.clear();
  }

  std::string font_family() const override {
    // Looks only at the cached list for weight 0 without italics and starts no search. Until such
    // text has been split, the requested name is returned unchanged.
    auto it = lists_.find({family_, 0, false});
    return it != lists_.end() && !it->second.exact ? std::string(kFallbackFamily) : family_;
  }

 private:
  // The returned reference points into `lists_`. Adding entries to the map leaves it valid, but
  // set_font_family ends its life.
  const FaceList& faces_for(const std::string& family, int32_t weight, bool italic) {
    const auto key = std::make_tuple(family, weight, italic);
    auto it = lists_.find(key);
    if (it != lists_.end()) return it->second;
    FaceList list = find_faces(config_, family, weight, italic);
    if (!list.exact) {
      FaceList fallback = find_faces(config_, std::string(kFallbackFamily), weight, italic);
      if (!fallback.faces.empty()) {
        static std::once_flag logged;
        // Runs once per process, so only the first missing family is logged.
        std::call_once(logged, [&] {
          log::info(kTargetFreetypeText, "字体 {} 不存在, 使用 {}", family, kFallbackFamily);
        });
        // The requested family's own matches go behind the fallback faces and still serve
        // characters those lack. `exact` stays false so that font_family can report the
        // substitution.
        for (const FaceFile& f : list.faces) fallback.faces.push_back(f);
        fallback.exact = false;
        list = std::move(fallback);
      }
    }
    return lists_.emplace(key, std::move(list)).first->second;
  }

  SizedFace* sized(const FaceFile& file, uint32_t px) {
    const auto key = std::make_tuple(file.path, file.index, px);
    auto it = sized_.find(key);
    if (it != sized_.end()) return it->second.get();
    FT_Face face = nullptr;
    const FT_Error opened =
        file.data ? FT_New_Memory_Face(library_, file.data->data(), static_cast<FT_Long>(file.data->size()), file.index, &face)
                  : FT_New_Face(library_, file.path.c_str(), file.index, &face);
    if (opened != 0) {
      // The failure is cached as a null entry, so an unreadable font is not opened again for every
      // string; callers must expect null.
      sized_.emplace(key, nullptr);
      return nullptr;
    }
    // Must come before the HarfBuzz font is created, because that takes its scale from the face's
    // current size. A width of 0 means the same as the height.
    FT_Set_Pixel_Sizes(face, 0, px);
    auto s = std::make_unique<SizedFace>();
    s->data = file.data;
    s->face = face;
    s->font = hb_ft_font_create_referenced(face);
    FT_Done_Face(face);  // the HarfBuzz font holds its own reference
    // FreeType gives these metrics in 1/64 pixel: an ascender of 960 is 15 pixels.
    s->ascender = static_cast<float>(face->size->metrics.ascender) / 64;
    s->line_height = static_cast<float>(face->size->metrics.height) / 64;
    return sized_.emplace(key, std::move(s)).first->second.get();
  }

  // The text cut into runs of one face each: private-use characters in the private font, the
  // rest in the first face of the family's list that has a glyph.
  std::vector<Run> split(std::string_view text, const TextStyle& style) {
    // NaN is replaced first because clamp would let it through. The result is a whole pixel size
    // from 1 to 1024: 13.6 becomes 14 and 0.2 becomes 1.
    const uint32_t px = static_cast<uint32_t>(std::lround(std::clamp(std::isnan(style.size) ? 1.0f : style.size, 1.0f, 1024.0f)));
    const bool named = style.family && !trim(*style.family).empty();
    const FaceList& list = faces_for(named ? *style.family : family_, style.weight, style.italic);
    std::vector<SizedFace*> faces;
    for (const FaceFile& f : list.faces) {
      if (SizedFace* s = sized(f, px)) faces.push_back(s);
    }
    SizedFace* private_face = private_file_ ? sized(*private_file_, px) : nullptr;
    std::vector<Run> runs;
    // Leaves before looking at the text, so a private font alone is not enough to produce runs.
    if (faces.empty()) return runs;
    for (const char32_t c : decode_utf8(text)) {
      // If no face has the character, the first one keeps it and shapes it as its missing glyph.
      SizedFace* pick = faces.front();
      if (private_face != nullptr && is_private_use(c)) {
        pick = private_face;
      } else {
        for (SizedFace* f : faces) {
          if (FT_Get_Char_Index(f->face, c) != 0) {
            pick = f;
            break;
          }
        }
      }
      // A run ends only when the face changes. Two letters, a private-use icon and another letter
      // make three runs when the letters share a face, and shaping never sees across those
      // borders.
      if (runs.empty() || runs.back().face != pick) runs.push_back({pick, {}});
      runs.back().text.push_back(c);
    }
    return runs;
  }

  // Shapes one run and returns its advance; with a buffer, also draws it at the baseline.
  float shape(const Run& run, PixelBuffer* buffer, float x, float baseline, Color color) {
    hb_buffer_t* hb = hb_buffer_create();
    hb_buffer_add_utf32(hb, reinterpret_cast<const uint32_t*>(run.text.data()),
                        static_cast<int>(run.text.size()), 0, -1);
    hb_buffer_set_language(hb, hb_language_from_string("zh-cn", -1));
    // Fills in only what is unset, here direction and script; the language set above stays and
    // does not depend on the process locale.
    hb_buffer_guess_segment_properties(hb);
    hb_shape(run.face->font, hb, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(hb, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(hb, &count);
    float pen = 0;
    for (unsigned i = 0; i < count; ++i) {
      if (buffer != nullptr) {
        // After shaping, `codepoint` holds a glyph index, not a character. Offsets are in 1/64
        // pixel and point up, while buffer rows run down, hence the minus on y.
        blit(*buffer, glyph(*run.face, info[i].codepoint),
             x + pen + static_cast<float>(pos[i].x_offset) / 64,
             baseline - static_cast<float>(pos[i].y_offset) / 64, color);
      }
      pen += static_cast<float>(pos[i].x_advance) / 64;
    }
    hb_buffer_destroy(hb);
    return pen;
  }

  // The reference holds until a later call clears a full cache, so use it before asking for
  // another glyph. A glyph that fails to load or render is cached empty: it draws nothing, yet its
  // advance still moves the pen.
  const Glyph& glyph(SizedFace& face, uint32_t id) {
    auto it = face.glyphs.find(id);
    if (it != face.glyphs.end()) return it->second;
    if (face.glyphs.size() >= kGlyphCacheLimit) face.glyphs.clear();
    Glyph g;
    if (FT_Load_Glyph(face.face, id, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(face.face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bm = face.face->glyph->bitmap;
      g.width = static_cast<int>(bm.width);
      g.rows = static_cast<int>(bm.rows);
      g.left = face.face->glyph->bitmap_left;
      g.top = face.face->glyph->bitmap_top;
      // The pixels are copied out because a face has one glyph slot, which the next load
      // overwrites.
      g.coverage.resize(size_t(g.width) * g.rows);
      for (int r = 0; r < g.rows; ++r) {
        std::copy_n(bm.buffer + r * bm.pitch, g.width, &g.coverage[size_t(r) * g.width]);
      }
    }
    return face.glyphs.emplace(id, std::move(g)).first->second;
  }

  static void blit(PixelBuffer& b, const Glyph& g, float x, float baseline, Color color) {
    // Glyphs land on whole pixels. floor(x + 0.5) rounds halves upward on both sides of zero: -2.5
    // becomes -2, where lround alone would give -3, so spacing does not change at the left edge.
    const int64_t ox = std::lround(std::floor(x + 0.5f)) + g.left;
    const int64_t oy = std::lround(std::floor(baseline + 0.5f)) - g.top;
    for (int r = 0; r < g.rows; ++r) {
      const int64_t yy = oy + r;
      // Positions are signed 64-bit, so a glyph that begins left of or above the buffer goes
      // negative and is clipped pixel by pixel instead of wrapping.
      if (yy < 0 || yy >= b.height) continue;
      for (int c = 0; c < g.width; ++c) {
        const int64_t xx = ox + c;
        if (xx < 0 || xx >= b.width) continue;
        merge_text_pixel(b.at(uint32_t(xx), uint32_t(yy)), g.coverage[size_t(r) * g.width + c], color);
      }
    }
  }

  FcConfig* config_ = nullptr;
  FT_Library library_ = nullptr;
  std::string family_{kDefaultFontFamily};
  std::optional<FaceFile> private_file_;
  std::string private_family_;
  std::map<std::tuple<std::string, int32_t, bool>, FaceList> lists_;
  // Keyed by path, face index and pixel size. The unique_ptr keeps each SizedFace at a fixed
  // address, which the runs rely on.
  std::map<std::tuple<std::string, int, uint32_t>, std::unique_ptr<SizedFace>> sized_;
};

}  // namespace

Result<TextEngine> TextEngine::create(float base_size) {
  auto backend = std::make_unique<FreeTypeBackend>();
  // The constructor cannot return an error, so the handles are checked here before the backend is
  // put to use.
  if (!backend->ready()) return fail("FcInitLoadConfigAndFonts: no font configuration");
  return TextEngine(std::move(backend), base_size);
}

}  // namespace kavelune::ui::draw
