// Text on Windows: DirectWrite lays text out and draws it through the GDI-interop bitmap render
// target onto an opaque copy of the buffer's pixels, which are then merged back.
#include <windows.h>

#include <dwrite.h>
#include <dwrite_2.h>
#include <dwrite_3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/wide.h"
#include "kavelune/ui/draw/text_engine.h"
#include "kavelune/ui/draw/win32/dwrite_private_fonts.h"

namespace kavelune::ui::draw {
namespace {

constexpr std::string_view kTarget = "kavelune_ui::text";
// The system's default family is missing on Wine and many systems; this CJK family stands in.
constexpr std::wstring_view kFallbackFamily = L"Noto Sans CJK SC";
// Passed as layout width and height when the text is not to be limited.
constexpr float kUnbounded = 1.7014117e38f;

// Owns one reference to a COM object: copying adds a reference, moving hands it over, destruction
// releases it. The pointer constructor adopts a reference the caller already has, without AddRef,
// which is why a new GlyphRenderer, born with a count of one, can go straight into it.
template <typename T>
class Com {
 public:
  Com() = default;
  explicit Com(T* p) : p_(p) {}
  Com(const Com& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  Com(Com&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  // Taking the argument by value covers copy, move and self-assignment; the old pointer leaves
  // inside `o` and is released with it.
  Com& operator=(Com o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Com() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  // Drops the held object first, since the COM call writes over the pointer and the old reference
  // would leak. A filled Com is therefore emptied even if the call then fails.
  T** out() {
    *this = Com();
    return &p_;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

std::string hr_text(HRESULT hr) { return platform::win32::error_text(static_cast<DWORD>(hr)); }

// Has no failure result: if even the repaired text cannot be converted, the string is empty.
std::wstring wide(std::string_view text) {
  auto w = platform::win32::to_wide(text);
  if (w) return *w;
  // Ill-formed input is drawn with replacement characters rather than not at all.
  return platform::win32::to_wide(encode_utf8(decode_utf8(text))).value_or(std::wstring());
}

bool blank_family(std::string_view s) { return trim(s).empty(); }

// Receives the callbacks of IDWriteTextLayout::Draw and paints each glyph run into the bitmap
// target. DWriteBackend::draw passes the text colour as the client context, a COLORREF that has to
// live until Draw returns. The renderer keeps its own references to the target and the rendering
// parameters, so it must be rebuilt whenever the target is replaced.
class GlyphRenderer final : public IDWriteTextRenderer {
 public:
  GlyphRenderer(IDWriteBitmapRenderTarget* target, IDWriteRenderingParams* params,
                IDWriteFactory2* factory2)
      : target_(target), params_(params), factory2_(factory2) {
    target_->AddRef();
    params_->AddRef();
    if (factory2_) factory2_->AddRef();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDWritePixelSnapping) ||
        riid == __uuidof(IDWriteTextRenderer)) {
      *out = static_cast<IDWriteTextRenderer*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // A plain integer, not an atomic one, so references must not be added and dropped on two threads
  // at once.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // Snapping stays on, and the next two callbacks report an identity transform and one pixel per
  // DIP. Layout coordinates are thus buffer pixels, in step with SetPixelsPerDip(1.0f) in
  // DWriteBackend::draw.
  HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, WINBOOL* disabled) override {
    *disabled = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* m) override {
    *m = DWRITE_MATRIX{1, 0, 0, 1, 0, 0};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* ppd) override {
    *ppd = 1.0f;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawGlyphRun(void* context, FLOAT x, FLOAT y,
                                         DWRITE_MEASURING_MODE mode, const DWRITE_GLYPH_RUN* run,
                                         const DWRITE_GLYPH_RUN_DESCRIPTION* description,
                                         IUnknown*) override {
    const COLORREF color = context ? *static_cast<const COLORREF*>(context) : 0;
    if (factory2_) {
      // Translation fails for a run without colour glyphs, and such a run falls through to the
      // plain draw at the end. Otherwise the run comes back as layers that are painted in order,
      // one over the other.
      Com<IDWriteColorGlyphRunEnumerator> layers;
      if (SUCCEEDED(factory2_->TranslateColorGlyphRun(x, y, run, description, mode, nullptr, 0,
                                                      layers.out())) &&
          layers) {
        WINBOOL more = FALSE;
        while (SUCCEEDED(layers->MoveNext(&more)) && more) {
          const DWRITE_COLOR_GLYPH_RUN* layer = nullptr;
          if (FAILED(layers->GetCurrentRun(&layer)) || layer == nullptr) break;
          COLORREF c = color;
          // Index 0xFFFF marks a layer without a palette colour, which takes the text colour.
          // Other layers carry float channels that are clamped and rounded to bytes: 0.5 gives
          // 127.5 and so 128.
          if (layer->paletteIndex != 0xFFFF) {
            const auto ch = [](float v) { return static_cast<BYTE>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
            c = RGB(ch(layer->runColor.r), ch(layer->runColor.g), ch(layer->runColor.b));
          }
          target_->DrawGlyphRun(layer->baselineOriginX, layer->baselineOriginY, mode,
                                &layer->glyphRun, params_, c, nullptr);
        }
        // The layers have already painted the run; going on to the plain draw would paint it a
        // second time.
        return S_OK;
      }
    }
    return target_->DrawGlyphRun(x, y, mode, run, params_, color, nullptr);
  }
  // create_text_layout sets no underline, strikethrough or inline object, so these three callbacks
  // paint nothing and return S_OK to let Draw carry on.
  HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*,
                                          IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*,
                                              IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawInlineObject(void*, FLOAT, FLOAT, IDWriteInlineObject*, WINBOOL,
                                             WINBOOL, IUnknown*) override {
    return S_OK;
  }

 private:
  // Private, so that Release is the way to end the object and it cannot be put on the stack.
  ~GlyphRenderer() {
    target_->Release();
    params_->Release();
    if (factory2_) factory2_->Release();
  }
  ULONG refs_ = 1;
  IDWriteBitmapRenderTarget* target_;
  IDWriteRenderingParams* params_;
  IDWriteFactory2* factory2_;
};

// Turns text and style into DirectWrite layouts, then measures them or paints them into a pixel
// buffer. measure and draw share the cached layouts, so a measured size belongs to the very layout
// that is drawn later. init has to succeed first, because the other methods use the factory
// without checking it. The caches and the shared render target have no lock here, so calls on one
// backend must not overlap.
class DWriteBackend final : public TextBackend {
 public:
  Result<void> init() {
    HRESULT hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                     reinterpret_cast<IUnknown**>(factory_.out()));
    if (FAILED(hr)) return fail("DWriteCreateFactory: {}", hr_text(hr));
    if (FAILED(hr = factory_->GetGdiInterop(gdi_.out()))) return fail("GetGdiInterop: {}", hr_text(hr));
    if (FAILED(hr = factory_->CreateRenderingParams(params_.out()))) {
      return fail("CreateRenderingParams: {}", hr_text(hr));
    }
    // The result is not checked because this interface is optional: with factory2_ null, glyph
    // runs are drawn in the text colour alone and resolve_family skips the system's font fallback.
    factory_->QueryInterface(__uuidof(IDWriteFactory2), reinterpret_cast<void**>(factory2_.out()));
    // Looks families up through factory_, so it can only run once the factory exists.
    set_font_family(std::string(kDefaultFontFamily));
    return {};
  }

  std::optional<TextSize> measure(std::string_view text, const TextStyle& style) override {
    auto layout = cached_layout(text, style);
    if (!layout || !(*layout)->metrics_ok) return std::nullopt;
    const DWRITE_TEXT_METRICS& m = (*layout)->metrics;
    // Trailing spaces count towards the width, so "ab " measures wider than "ab".
    return TextSize{m.widthIncludingTrailingWhitespace, m.height};
  }

  std::optional<TextSize> measure_wrapped(std::string_view text, const TextStyle& style,
                                          float max_width) override {
    // Infinity and not-a-number both mean no wrapping. Without a line height the call then becomes
    // a plain measure and profits from its layout cache.
    const bool wrap = std::isfinite(max_width);
    if (!wrap && !style.line_height) return measure(text, style);
    // Wrapped layouts depend on the width, so they are not kept; callers cache the sizes.
    auto layout = create_text_layout(text, style, wrap ? std::max(max_width, 1.0f) : kUnbounded,
                                     kUnbounded, wrap);
    if (!layout) return std::nullopt;
    DWRITE_TEXT_METRICS m{};
    if (FAILED((*layout)->GetMetrics(&m))) return std::nullopt;
    return TextSize{m.widthIncludingTrailingWhitespace, m.height};
  }

  std::optional<Baseline> first_baseline(std::string_view text, const TextStyle& style) override {
    auto layout = create_text_layout(text, style, kUnbounded, kUnbounded, false);
    if (!layout) return std::nullopt;
    DWRITE_LINE_METRICS line{};
    UINT32 count = 0;
    // There is room for one line only, so text with several lines reports E_NOT_SUFFICIENT_BUFFER,
    // which is accepted. `line` starts zeroed, so if the call leaves it unfilled the height test
    // rejects it; written as !(height > 0), that test also catches not-a-number.
    const HRESULT hr = (*layout)->GetLineMetrics(&line, 1, &count);
    if ((FAILED(hr) && hr != E_NOT_SUFFICIENT_BUFFER) || count == 0 || !(line.height > 0)) {
      return std::nullopt;
    }
    // The line height is split at the baseline: height 30 with baseline 24 gives 24 above and 6
    // below.
    return Baseline{line.baseline, line.height - line.baseline};
  }

  Result<void> draw(PixelBuffer& buffer, float x, float y, std::string_view text,
                    const TextStyle& style, Color color) override {
    const uint32_t W = buffer.width, H = buffer.height;
    // The target grows and never shrinks, each side on its own: after a 40x30 buffer, a 30x50 one
    // makes it 40x50. Buffers of changing sizes thus settle on one target instead of making a new
    // one per call.
    if (!target_ || target_w_ < W || target_h_ < H) {
      const uint32_t nw = std::max(W, target_w_), nh = std::max(H, target_h_);
      Com<IDWriteBitmapRenderTarget> target;
      HRESULT hr = gdi_->CreateBitmapRenderTarget(nullptr, nw, nh, target.out());
      if (FAILED(hr)) return fail("CreateBitmapRenderTarget: {}", hr_text(hr));
      if (FAILED(hr = target->SetPixelsPerDip(1.0f))) return fail("SetPixelsPerDip: {}", hr_text(hr));
      // The renderer refers to the target it was made with, so both are replaced together, and
      // only after the steps that return an error. A failure above leaves the previous pair in
      // use.
      renderer_ = Com<GlyphRenderer>(new GlyphRenderer(target.get(), params_.get(), factory2_.get()));
      target_ = std::move(target);
      target_w_ = nw;
      target_h_ = nh;
    }
    DIBSECTION dib{};
    HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(target_->GetMemoryDC(), OBJ_BITMAP));
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof dib, &dib) == 0 || dib.dsBm.bmBits == nullptr) {
      return fail("GetObjectW(DIBSECTION) failed");
    }
    // The pointer leads into layouts_, so nothing that clears or refills that map may run before
    // its last use below.
    auto layout = cached_layout(text, style);
    if (!layout) return fail(layout.error());
    const DWRITE_TEXT_METRICS m = (*layout)->metrics_ok ? (*layout)->metrics : DWRITE_TEXT_METRICS{};
    // The rectangle is the text's box with a two-pixel margin, clipped to the buffer. With x 4,
    // m.left 0 and width 48.3 the columns run from floor(2) = 2 up to, but not including,
    // ceil(54.3) = 55. Only this part is copied out and merged back.
    const int64_t left = std::max<int64_t>(std::floor(x + m.left - 2), 0);
    const int64_t top = std::max<int64_t>(std::floor(y + m.top - 2), 0);
    const int64_t right = std::min<int64_t>(std::ceil(x + m.left + m.widthIncludingTrailingWhitespace + 2), W);
    const int64_t bottom = std::min<int64_t>(std::ceil(y + m.top + m.height + 2), H);
    if (left >= right || top >= bottom) return {};
    auto* bits = static_cast<uint8_t*>(dib.dsBm.bmBits);
    // Rows are as wide as the target, which may be wider than the buffer, so offsets into the
    // bitmap must use its own stride.
    const size_t stride = static_cast<size_t>(dib.dsBm.bmWidthBytes);
    for (int64_t row = top; row < bottom; ++row) {
      for (int64_t col = left; col < right; ++col) {
        const uint8_t* src = buffer.at(uint32_t(col), uint32_t(row));
        uint8_t* dst = bits + size_t(row) * stride + size_t(col) * 4;
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        // The glyph edges blend against the buffer's colours as if they were opaque. The buffer's
        // own alpha is not changed by this copy and is still there for the merge.
        dst[3] = 255;
      }
    }
    // A COLORREF has no alpha, so the text is painted at full strength here, and
    // merge_rendered_pixel gets the whole `color`.
    COLORREF ref = RGB(red_of(color), green_of(color), blue_of(color));
    HRESULT hr = (*layout)->layout->Draw(&ref, renderer_.get(), x, y);
    if (FAILED(hr)) return fail("TextLayout::Draw: {}", hr_text(hr));
    // GDI may batch its work; without the flush the loop below could read bits that have not been
    // painted yet.
    GdiFlush();
    for (int64_t row = top; row < bottom; ++row) {
      for (int64_t col = left; col < right; ++col) {
        merge_rendered_pixel(buffer.at(uint32_t(col), uint32_t(row)),
                             bits + size_t(row) * stride + size_t(col) * 4, color);
      }
    }
    return {};
  }

  Result<void> load_private_font(const std::string& path, const std::string& family) override {
    return use_private_fonts(PrivateFonts::from_file(*factory_.get(), path, family));
  }

  Result<void> load_private_font_data(std::shared_ptr<const std::vector<uint8_t>> data,
                                      const std::string& family) override {
    if (!data) return fail("CreateInMemoryFontFileReference: no data");
    // from_memory has the bytes copied, so `data` need not be kept after this call. An empty
    // vector is refused there.
    return use_private_fonts(PrivateFonts::from_memory(*factory_.get(), *data, family));
  }

 private:
  // On an error it returns before touching anything, so the earlier font and the cached layouts
  // stay in use. On success the cached layouts must go, as they were made with the earlier font or
  // with none. Formats and resolved families do not depend on the private font and are kept.
  Result<void> use_private_fonts(Result<std::unique_ptr<PrivateFonts>> fonts) {
    if (!fonts) return fail(std::move(fonts.error()));
    private_fonts_ = std::move(*fonts);
    layouts_.clear();
    return {};
  }

 public:
  void set_font_family(const std::string& family) override {
    family_ = wide(family);
    formats_.clear();
    layouts_.clear();
    families_.clear();
    if (!family_exists(family_) && family_exists(std::wstring(kFallbackFamily))) {
      static std::once_flag logged;
      // The flag is static, so the message appears once per process, however many backends are
      // made or families set.
      std::call_once(logged, [&] {
        log::info(kTarget, "字体 {} 不存在, 使用 {}", family, "Noto Sans CJK SC");
      });
      family_ = kFallbackFamily;
    }
  }

  std::string font_family() const override {
    return platform::win32::from_wide(family_).value_or(std::string());
  }

 private:
  // Layouts cost 0.1-0.35 ms each under Wine and a window draws the same texts frame after
  // frame, so they are kept per text and style. Text does not wrap and starts at the layout's
  // top-left, so one layout without size limits serves measuring and drawing at any buffer size.
  struct CachedLayout {
    Com<IDWriteTextLayout> layout;
    DWRITE_TEXT_METRICS metrics{};
    // Kept apart from the layout because a layout whose metrics could not be read is still cached
    // and can still be drawn.
    bool metrics_ok = false;
  };
  // Has to compare every style field that create_text_layout reads; a field left out would let two
  // styles share one layout. family_ and the private font are not part of the key, so changing
  // either clears layouts_ instead.
  struct LayoutKey {
    // The order of the bits need not follow the order of the numbers, it only has to be
    // consistent. 0.0 and -0.0 become two entries.
    static uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }
    std::string text;
    TextStyle style;
    bool operator<(const LayoutKey& o) const {
      // Sizes by their bits, so that not-a-number keys still order.
      const uint32_t lh = style.line_height ? bits(*style.line_height) : 0;
      const uint32_t olh = o.style.line_height ? bits(*o.style.line_height) : 0;
      return std::forward_as_tuple(text, bits(style.size), style.weight, style.family, style.italic,
                                   style.line_height.has_value(), lh, style.resolve_family) <
             std::forward_as_tuple(o.text, bits(o.style.size), o.style.weight, o.style.family,
                                   o.style.italic, o.style.line_height.has_value(), olh,
                                   o.style.resolve_family);
    }
  };
  static constexpr size_t kLayoutCacheLimit = 512;

  // Returns a pointer into the map. Inserting elsewhere in a std::map does not move entries, but a
  // full cache or a change of font clears it, so callers use the pointer at once and do not store
  // it. Failed layouts are not cached and are tried again next time.
  Result<const CachedLayout*> cached_layout(std::string_view text, const TextStyle& style) {
    LayoutKey key{std::string(text), style};
    if (auto it = layouts_.find(key); it != layouts_.end()) return &it->second;
    auto layout = create_text_layout(text, style, kUnbounded, kUnbounded, false);
    if (!layout) return fail(layout.error());
    CachedLayout entry;
    entry.metrics_ok = SUCCEEDED((*layout)->GetMetrics(&entry.metrics));
    entry.layout = std::move(*layout);
    // No entry is singled out for removal: with 512 kept, the next new text empties the map and is
    // then stored as its only entry.
    if (layouts_.size() >= kLayoutCacheLimit) layouts_.clear();
    return &layouts_.emplace(std::move(key), std::move(entry)).first->second;
  }

  bool family_exists(const std::wstring& name) {
    Com<IDWriteFontCollection> system;
    // FALSE asks for the collection as it stands, without a check for newly installed fonts.
    if (FAILED(factory_->GetSystemFontCollection(system.out(), FALSE))) return false;
    UINT32 index = 0;
    WINBOOL exists = FALSE;
    return SUCCEEDED(system->FindFamilyName(name.c_str(), &index, &exists)) && exists;
  }

  // A family the system does not know by that name (a Chinese name, say) resolves once to
  // the family the system's font fallback picks for the name's own characters, else to the
  // window's family; later layouts reuse the answer.
  const std::wstring& resolve_family(const std::string& name) {
    auto it = families_.find(name);
    if (it != families_.end()) return it->second;
    std::wstring w = wide(name);
    if (!family_exists(w)) {
      std::wstring picked = family_;
      Com<IDWriteFontFallback> fallback;
      if (factory2_ && SUCCEEDED(factory2_->GetSystemFontFallback(fallback.out())) && fallback) {
        // family_ is the last resort, used when there is no fallback interface or it finds no font
        // for the name.
        picked = fallback_family(fallback.get(), w).value_or(family_);
      }
      log::info(kTarget, "字体 {} 不存在, 使用 {}", name,
                platform::win32::from_wide(picked).value_or(std::string()));
      w = std::move(picked);
    }
    // Names the system does know are stored too, so each name is looked up, and a missing one
    // logged, once until set_font_family clears the map.
    return families_.emplace(name, std::move(w)).first->second;
  }

  std::optional<std::wstring> fallback_family(IDWriteFontFallback* fallback, const std::wstring& name) {
    Com<IDWriteFontCollection> system;
    if (FAILED(factory_->GetSystemFontCollection(system.out(), FALSE))) return std::nullopt;
    // The fallback is asked about the name's own first characters, as text of the name.
    const std::wstring sample = name.substr(0, 32);
    if (sample.empty()) return std::nullopt;
    // MapCharacters reads its text through this interface. The object lives on the stack for that
    // one call, so its reference counting does nothing, and it refers to `sample` without copying
    // it.
    struct Source final : IDWriteTextAnalysisSource {
      const std::wstring& t;
      explicit Source(const std::wstring& s) : t(s) {}
      HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
      }
      ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
      ULONG STDMETHODCALLTYPE Release() override { return 1; }
      // Hands out everything from `pos` to the end in one piece; at or past the end, null with
      // length 0 says there is no more.
      HRESULT STDMETHODCALLTYPE GetTextAtPosition(UINT32 pos, const WCHAR** text, UINT32* len) override {
        *text = pos < t.size() ? t.c_str() + pos : nullptr;
        *len = pos < t.size() ? static_cast<UINT32>(t.size() - pos) : 0;
        return S_OK;
      }
      HRESULT STDMETHODCALLTYPE GetTextBeforePosition(UINT32 pos, const WCHAR** text, UINT32* len) override {
        *text = pos > 0 && pos <= t.size() ? t.c_str() : nullptr;
        *len = pos <= t.size() ? pos : 0;
        return S_OK;
      }
      DWRITE_READING_DIRECTION STDMETHODCALLTYPE GetParagraphReadingDirection() override {
        return DWRITE_READING_DIRECTION_LEFT_TO_RIGHT;
      }
      HRESULT STDMETHODCALLTYPE GetLocaleName(UINT32, UINT32* len, const WCHAR** locale) override {
        *locale = L"zh-cn";
        *len = 0;
        return S_OK;
      }
      HRESULT STDMETHODCALLTYPE GetNumberSubstitution(UINT32, UINT32* len, IDWriteNumberSubstitution** sub) override {
        *sub = nullptr;
        *len = 0;
        return S_OK;
      }
    } source(sample);
    UINT32 mapped = 0;
    Com<IDWriteFont> font;
    FLOAT scale = 1;
    // The answer is the font for the leading stretch of the sample. `mapped`, the length of that
    // stretch, is not looked at, so one family stands for the whole name.
    if (FAILED(fallback->MapCharacters(&source, 0, static_cast<UINT32>(sample.size()), system.get(),
                                       name.c_str(), DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                       DWRITE_FONT_STRETCH_NORMAL, &mapped, font.out(), &scale)) ||
        !font) {
      return std::nullopt;
    }
    Com<IDWriteFontFamily> family;
    Com<IDWriteLocalizedStrings> names;
    if (FAILED(font->GetFontFamily(family.out())) || FAILED(family->GetFamilyNames(names.out()))) {
      return std::nullopt;
    }
    UINT32 index = 0;
    WINBOOL exists = FALSE;
    // Prefers the Chinese family name and otherwise takes the first one listed.
    if (FAILED(names->FindLocaleName(L"zh-cn", &index, &exists)) || !exists) index = 0;
    UINT32 length = 0;
    if (FAILED(names->GetStringLength(index, &length))) return std::nullopt;
    // GetStringLength leaves out the terminator while GetString writes it, hence one extra unit
    // that the resize cuts off again.
    std::wstring out(length + 1, L'\0');
    if (FAILED(names->GetString(index, out.data(), length + 1))) return std::nullopt;
    out.resize(length);
    return out;
  }

  // Makes a fresh layout: a format shared per pixel size supplies the window's family and the
  // size, and everything particular to the style is then set on the layout itself. That keeps the
  // number of formats down to the sizes in use.
  Result<Com<IDWriteTextLayout>> create_text_layout(std::string_view text, const TextStyle& style,
                                                    float max_w, float max_h, bool wrap) {
    // Not-a-number has to be caught first, as clamp would pass it through to lround. Infinity
    // becomes 4096, and zero or a negative size becomes 1.
    const float size = std::isnan(style.size) ? 1.0f : std::clamp(style.size, 1.0f, 4096.0f);
    // Formats exist for whole pixels only: 20.4 uses the format for 20, and 20.5 rounds up to 21.
    const uint32_t px = static_cast<uint32_t>(std::lround(size));
    auto it = formats_.find(px);
    if (it == formats_.end()) {
      Com<IDWriteTextFormat> format;
      const HRESULT hr = factory_->CreateTextFormat(
          family_.c_str(), nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
          DWRITE_FONT_STRETCH_NORMAL, static_cast<FLOAT>(px), L"zh-cn", format.out());
      if (FAILED(hr)) return fail("CreateTextFormat: {}", hr_text(hr));
      it = formats_.emplace(px, std::move(format)).first;
    }
    const std::wstring w = wide(text);
    Com<IDWriteTextLayout> layout;
    const HRESULT hr = factory_->CreateTextLayout(w.c_str(), static_cast<UINT32>(w.size()),
                                                  it->second.get(), std::max(max_w, 1.0f),
                                                  std::max(max_h, 1.0f), layout.out());
    if (FAILED(hr)) return fail("CreateTextLayout: {}", hr_text(hr));
    const DWRITE_TEXT_RANGE all{0, static_cast<UINT32>(w.size())};
    layout->SetWordWrapping(wrap ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
    if (style.italic) layout->SetFontStyle(DWRITE_FONT_STYLE_ITALIC, all);
    if (style.line_height && std::isfinite(*style.line_height) && *style.line_height > 0) {
      // The line height is a multiple of the unrounded size, with the baseline at four fifths:
      // size 20 and line height 1.5 give 30 and 24.
      const float spacing = size * *style.line_height;
      layout->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_UNIFORM, spacing, spacing * 0.8f);
    }
    // Weights below 1 and 400 itself keep the format's normal weight; larger values are capped, so
    // 1200 becomes 999.
    if (style.weight >= 1 && style.weight != 400) {
      layout->SetFontWeight(static_cast<DWRITE_FONT_WEIGHT>(std::min(style.weight, 999)), all);
    }
    if (style.family && !blank_family(*style.family)) {
      // The string made by wide() lasts until the end of this full expression, so its pointer is
      // still valid during the call.
      layout->SetFontFamilyName(style.resolve_family ? resolve_family(*style.family).c_str()
                                                     : wide(*style.family).c_str(),
                                all);
    }
    // Has to come after the family is set over the whole text, which would otherwise overwrite the
    // private runs. It gets `w`, the string the layout was made from, so that the offsets agree.
    if (private_fonts_) private_fonts_->apply(*layout.get(), w);
    return layout;
  }

  Com<IDWriteFactory> factory_;
  Com<IDWriteGdiInterop> gdi_;
  Com<IDWriteRenderingParams> params_;
  Com<IDWriteFactory2> factory2_;
  std::wstring family_;
  // Made from factory_, so declared after it: released first.
  std::unique_ptr<PrivateFonts> private_fonts_;
  std::map<uint32_t, Com<IDWriteTextFormat>> formats_;
  // Declared after private_fonts_, so the layouts are released before the collection they may
  // refer to.
  std::map<LayoutKey, CachedLayout> layouts_;
  std::map<std::string, std::wstring> families_;
  Com<IDWriteBitmapRenderTarget> target_;
  Com<GlyphRenderer> renderer_;
  uint32_t target_w_ = 0, target_h_ = 0;
};

}  // namespace

Result<TextEngine> TextEngine::create(float base_size) {
  auto backend = std::make_unique<DWriteBackend>();
  // The backend is initialised before an engine takes it over, so a failed start gives an error
  // and no half-ready engine.
  if (auto ok = backend->init(); !ok) return fail(ok.error());
  return TextEngine(std::move(backend), base_size);
}

}  // namespace kavelune::ui::draw
