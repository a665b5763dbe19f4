/*
 * Builds a DirectWrite collection around one font, from bytes or from a path, and lays it over the
 * private-use characters of a text layout. Both entry points make an IDWriteFontFile and hand it
 * to from_font_file, which goes through a font set to a collection and records the factory, the
 * collection and the family name. A font from memory also needs its loader to stay registered on
 * the factory for the object's whole life, which the destructor ends. After that, apply only reads
 * the stored collection and name.
 */
#include "kavelune/ui/draw/win32/dwrite_private_fonts.h"

#include <windows.h>

#include <dwrite_3.h>

#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::ui::draw {

namespace {

std::string font_hr_text(HRESULT hr) { return platform::win32::error_text(static_cast<DWORD>(hr)); }

// Releases a COM pointer when it goes out of scope, unless it is taken.
template <typename T>
struct ComHold {
  T* p = nullptr;
  ~ComHold() {
    if (p) p->Release();
  }
  // Nulls p, so the destructor has nothing left to release and the caller owns the reference.
  T* take() { return std::exchange(p, nullptr); }
};

// A private-use code unit (or surrogate pair) at `i`; `len` is its length either way.
bool is_private_unit(std::wstring_view s, size_t i, size_t& len) {
  const wchar_t c = s[i];
  if (c >= 0xE000 && c <= 0xF8FF) {
    len = 1;
    return true;
  }
  // High surrogates DB80 to DBFF lead the code points from U+F0000 up: U+F0001 is DB80 DC01, so
  // len is 2.
  if (c >= 0xDB80 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
    len = 2;
    return true;
  }
  // Other supplementary characters step two units as well, so that the caller passes over them
  // whole: U+1F600 is D83D DE00.
  len = (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) ? 2 : 1;
  return false;
}

}  // namespace

Result<std::unique_ptr<PrivateFonts>> PrivateFonts::from_memory(IDWriteFactory& factory, std::span<const uint8_t> data,
                                                                std::string_view family) {
  // The size is narrowed to UINT32 further down, so anything larger is refused before a loader
  // gets registered.
  if (data.empty() || data.size() > UINT32_MAX) return fail("CreateInMemoryFontFileReference: no data");
  ComHold<IDWriteFactory5> f5;
  HRESULT hr = factory.QueryInterface(__uuidof(IDWriteFactory5), reinterpret_cast<void**>(&f5.p));
  if (FAILED(hr)) return fail("cast IDWriteFactory5: {}", font_hr_text(hr));
  ComHold<IDWriteInMemoryFontFileLoader> loader;
  if (FAILED(hr = f5.p->CreateInMemoryFontFileLoader(&loader.p))) {
    return fail("CreateInMemoryFontFileLoader: {}", font_hr_text(hr));
  }
  if (FAILED(hr = factory.RegisterFontFileLoader(loader.p))) return fail("RegisterFontFileLoader: {}", font_hr_text(hr));
  ComHold<IDWriteFontFile> file;
  // With no owner object DirectWrite copies the bytes.
  hr = loader.p->CreateInMemoryFontFileReference(&factory, data.data(), static_cast<UINT32>(data.size()), nullptr,
                                                 &file.p);
  if (FAILED(hr)) {
    // ComHold drops the reference but knows nothing of the registration, so each failure after
    // RegisterFontFileLoader has to unregister by hand.
    factory.UnregisterFontFileLoader(loader.p);
    return fail("CreateInMemoryFontFileReference: {}", font_hr_text(hr));
  }
  auto fonts = from_font_file(factory, *file.p, family);
  if (!fonts) {
    factory.UnregisterFontFileLoader(loader.p);
    return fonts;
  }
  (*fonts)->memory_loader_ = loader.take();
  return fonts;
}

Result<std::unique_ptr<PrivateFonts>> PrivateFonts::from_file(IDWriteFactory& factory, std::string_view path,
                                                              std::string_view family) {
  auto wpath = platform::win32::to_wide(path);
  if (!wpath) return fail("CreateFontFileReference: {}", wpath.error().message);
  ComHold<IDWriteFontFile> file;
  if (HRESULT hr = factory.CreateFontFileReference(wpath->c_str(), nullptr, &file.p); FAILED(hr)) {
    return fail("CreateFontFileReference: {}", font_hr_text(hr));
  }
  return from_font_file(factory, *file.p, family);
}

Result<std::unique_ptr<PrivateFonts>> PrivateFonts::from_font_file(IDWriteFactory& factory, IDWriteFontFile& file,
                                                                   std::string_view family) {
  ComHold<IDWriteFactory3> f3;
  HRESULT hr = factory.QueryInterface(__uuidof(IDWriteFactory3), reinterpret_cast<void**>(&f3.p));
  if (FAILED(hr)) return fail("cast IDWriteFactory3: {}", font_hr_text(hr));
  ComHold<IDWriteFontSetBuilder> builder;
  if (FAILED(hr = f3.p->CreateFontSetBuilder(&builder.p))) return fail("CreateFontSetBuilder: {}", font_hr_text(hr));
  ComHold<IDWriteFontSetBuilder1> builder1;
  if (FAILED(hr = builder.p->QueryInterface(__uuidof(IDWriteFontSetBuilder1), reinterpret_cast<void**>(&builder1.p)))) {
    return fail("cast IDWriteFontSetBuilder1: {}", font_hr_text(hr));
  }
  if (FAILED(hr = builder1.p->AddFontFile(&file))) return fail("AddFontFile: {}", font_hr_text(hr));
  ComHold<IDWriteFontSet> set;
  if (FAILED(hr = builder1.p->CreateFontSet(&set.p))) return fail("CreateFontSet: {}", font_hr_text(hr));
  ComHold<IDWriteFontCollection1> collection;
  if (FAILED(hr = f3.p->CreateFontCollectionFromFontSet(set.p, &collection.p))) {
    return fail("CreateFontCollectionFromFontSet: {}", font_hr_text(hr));
  }
  auto family_w = platform::win32::to_wide(family);
  if (!family_w) return fail("font family: {}", family_w.error().message);
  std::unique_ptr<PrivateFonts> fonts(new PrivateFonts());
  // Borrowed without AddRef, yet the destructor still calls it when there is a memory loader.
  fonts->factory_ = &factory;
  fonts->collection_ = collection.take();
  fonts->family_ = std::move(*family_w);
  return fonts;
}

PrivateFonts::~PrivateFonts() {
  if (collection_) collection_->Release();
  // Set by from_memory alone. The collection goes first because its font came through this loader,
  // and unregistering comes before our last use of the loader pointer.
  if (memory_loader_) {
    factory_->UnregisterFontFileLoader(memory_loader_);
    memory_loader_->Release();
  }
}

void PrivateFonts::apply(IDWriteTextLayout& layout, std::wstring_view text) const {
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    if (!is_private_unit(text, i, len)) {
      i += len;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && is_private_unit(text, i, len)) i += len;
    // One range covers a whole run: for "a", U+E001, U+E002, "b" it starts at 1 with length 2.
    // Text outside the runs keeps the family it had.
    const DWRITE_TEXT_RANGE range{static_cast<UINT32>(start), static_cast<UINT32>(i - start)};
    layout.SetFontCollection(collection_, range);
    layout.SetFontFamilyName(family_.c_str(), range);
  }
}

}  // namespace kavelune::ui::draw
