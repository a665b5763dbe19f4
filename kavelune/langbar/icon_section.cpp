/*
 * Lays out, fills and reads back a shared section in which one writer hands icon sets to polling
 * readers. write_icon_header prepares it once; publish_icon_images then fills the buffer not in
 * use and switches to it through two atomic words. read_icon_images takes the sequence, validates
 * the header, copies the pixels and takes the sequence again, starting over when it moved.
 */
#include "kavelune/langbar/icon_section.h"

#include <atomic>
#include <cstring>

#include <fmt/format.h>

namespace kavelune::langbar {

namespace {

constexpr uint32_t kIconFlagBit = coordinator::menu::kIconFlaggedBit;
constexpr int kIconReadAttempts = 8;

// Little-endian whatever the host: bytes 00 02 00 00 give 512. The caller ensures that at + 4 lies
// within the span.
uint32_t icon_u32_at(std::span<const uint8_t> bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{bytes[at + i]} << (8 * i);
  return v;
}

void icon_put_u32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The two fields readers poll are single aligned 32-bit words of the mapping.
std::atomic_ref<uint32_t> icon_word(uint8_t* view, size_t at) { return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(view + at)); }
// The cast is needed because atomic_ref is taken over a non-const word; only a load is made
// through it.
uint32_t icon_load_word(const uint8_t* view, size_t at, std::memory_order order) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(view + at))).load(order);
}

}  // namespace

std::string icon_section_name(bool dev_variant, std::string_view user_suffix) {
  return fmt::format("Local\\KaveluneInput_IconShm_v{}{}{}", kIconFormatVersion, dev_variant ? "_dev" : "", user_suffix);
}

std::string icon_writer_mutex_name(std::string_view section_name) { return std::string(section_name) + "_writer"; }

Result<IconHeader> validate_icon_header(std::span<const uint8_t> section) {
  // Comes first because the reads below are unchecked. The full size covers the table and both
  // buffers, which end at 512 + 2 * 55552 = 111616.
  if (section.size() < kIconSectionSize) return fail("图标共享内存只有 {} 字节，应为 {}", section.size(), kIconSectionSize);
  if (std::memcmp(section.data(), kIconMagic.data(), 4) != 0) return fail("图标共享内存标记不符");
  struct Field {
    size_t at;
    uint32_t want;
    std::string_view name;
  };
  for (const Field& f : {Field{4, kIconFormatVersion, "version"}, Field{16, kIconVariantCount, "variant count"},
                         Field{20, kIconPixelAreaSize, "buffer size"}, Field{24, kIconPixelOffset, "pixel offset"},
                         Field{28, kIconTableOffset, "table offset"}}) {
    if (const uint32_t got = icon_u32_at(section, f.at); got != f.want) {
      return fail("图标共享内存 {} 为 {}，应为 {}", f.name, got, f.want);
    }
  }
  IconHeader header;
  header.sequence = icon_u32_at(section, kIconSequenceOffset);
  header.active = icon_u32_at(section, kIconActiveOffset);
  // The value multiplies the buffer size in read_icon_images, so anything above 1 would point past
  // the second buffer.
  if (header.active > 1) return fail("图标共享内存活动缓冲区为 {}", header.active);
  for (size_t i = 0; i < kIconVariantCount; ++i) {
    const size_t at = kIconTableOffset + i * 16;
    const IconVariant v{icon_u32_at(section, at), icon_u32_at(section, at + 4), icon_u32_at(section, at + 8)};
    const uint32_t size = v.key & 0xFFFF;
    // The order of the terms matters: offset is compared with the area before it is subtracted, so
    // the unsigned difference cannot wrap. With size at most 255, size * size * 4 is at most
    // 260100 and cannot overflow.
    const bool sound = (v.key & ~(kIconFlagBit | 0xFFFFu)) == 0 && size >= 1 && size <= 255 &&
                       v.length == size * size * 4 && v.offset <= kIconPixelAreaSize &&
                       v.length <= kIconPixelAreaSize - v.offset && icon_u32_at(section, at + 12) == 0;
    if (!sound) return fail("图标共享内存第 {} 个变体记录无效", i);
    header.variants.push_back(v);
  }
  return header;
}

void write_icon_header(uint8_t* view) {
  // Clears sequence, active and the unused bytes up to the table in one go; the pixel buffers are
  // left as they are.
  std::memset(view, 0, kIconTableOffset);
  std::memcpy(view, kIconMagic.data(), 4);
  icon_put_u32(view + 4, kIconFormatVersion);
  icon_put_u32(view + 16, kIconVariantCount);
  icon_put_u32(view + 20, kIconPixelAreaSize);
  icon_put_u32(view + 24, kIconPixelOffset);
  icon_put_u32(view + 28, kIconTableOffset);
  const auto records = coordinator::menu::icon_variant_records();
  std::memcpy(view + kIconTableOffset, records.data(), records.size());
}

Result<void> publish_icon_images(uint8_t* view, IconPublication& writer, std::span<const std::vector<uint8_t>> images) {
  const auto layout = coordinator::menu::icon_variant_layout();
  if (images.size() != layout.size()) {
    return fail("{}", bridge::to_string(bridge::IconShmError{bridge::IconVariantCount{layout.size(), images.size()}}));
  }
  // All lengths are checked before the first copy, so a bad image late in the set cannot leave a
  // half-filled buffer. Lengths and offsets come from the program's own layout, not from the table
  // in the section.
  for (size_t i = 0; i < layout.size(); ++i) {
    if (images[i].size() != layout[i].length) {
      return fail("{}", bridge::to_string(bridge::IconShmError{bridge::IconVariantLength{i, layout[i].length, images[i].size()}}));
    }
  }
  // Flips 0 and 1: a new writer has active 0, so its first set goes to buffer 1, at 512 + 55552 =
  // 56064.
  const uint32_t target = 1 - writer.active;
  uint8_t* buffer = view + kIconPixelOffset + size_t{target} * kIconPixelAreaSize;
  for (size_t i = 0; i < layout.size(); ++i) std::memcpy(buffer + layout[i].offset, images[i].data(), images[i].size());
  // Release order keeps the pixel copies ahead of this store. The sequence is stored last, so a
  // reader that sees the new count also finds the new buffer named.
  icon_word(view, kIconActiveOffset).store(target, std::memory_order_release);
  // read_icon_images tests the sequence only for equality, so wrapping from the largest value to 0
  // is just another change.
  icon_word(view, kIconSequenceOffset).store(writer.sequence + 1, std::memory_order_release);
  writer.active = target;
  writer.sequence += 1;
  return {};
}

Result<IconSnapshot> read_icon_images(std::span<const uint8_t> section) {
  for (int attempt = 0; attempt < kIconReadAttempts; ++attempt) {
    const uint32_t before = icon_load_word(section.data(), kIconSequenceOffset, std::memory_order_acquire);
    auto header = validate_icon_header(section);
    // A bad header ends the read at once; only a moved sequence is tried again.
    if (!header) return fail(header.error());
    IconSnapshot snapshot{before, header->active, header->variants, {}};
    // Uses the checked copies of active and the variants, not the section's bytes, so the ranges
    // copied stay those that passed validation even if the mapping changes meanwhile.
    const uint8_t* buffer = section.data() + kIconPixelOffset + size_t{header->active} * kIconPixelAreaSize;
    for (const IconVariant& v : header->variants) snapshot.images.emplace_back(buffer + v.offset, buffer + v.offset + v.length);
    // Keeps the pixel reads above ahead of the second look at the sequence; an acquire load alone
    // would order only what follows it.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (icon_load_word(section.data(), kIconSequenceOffset, std::memory_order_relaxed) == before) return snapshot;
  }
  return fail("图标共享内存一直在发布中");
}

}  // namespace kavelune::langbar
