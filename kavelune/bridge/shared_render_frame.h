// kavelune/bridge/shared_render_frame.h: the layout of a host-render frame in its section: a
// 64-byte header, the premultiplied BGRA pixels, then 20-byte hit-area records.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/bridge/protocol.h"

namespace kavelune::bridge {

class SharedMemory;

inline constexpr uint32_t kRenderMagic = 0x4B564C49;  // "KVLI", K the most significant byte
inline constexpr uint32_t kRenderVersion = 1;
inline constexpr size_t kRenderHeaderSize = 64;
inline constexpr size_t kHitRecordSize = 20;

struct HitRecord {
  int32_t id = 0;  // candidate index; -1 previous page, -2 next page
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const HitRecord&, const HitRecord&) = default;
};

struct HostRenderFrame {
  std::vector<uint8_t> pixels;
  std::vector<HitRecord> records;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t marked = -1;
  bool flag = false;
};

struct SharedRenderHeader {
  uint32_t magic = kRenderMagic;
  uint32_t version = kRenderVersion;
  uint32_t seq = 0;
  uint32_t flags = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t stride = 0;
  uint32_t pixel_bytes = 0;
  uint32_t record_count = 0;
  uint32_t records_offset = 0;
  int32_t marked = -1;
  uint32_t target_conn = 0;
  friend bool operator==(const SharedRenderHeader&, const SharedRenderHeader&) = default;
};

SharedRenderHeader visible_header(const HostRenderFrame& frame, uint32_t seq, uint32_t target_conn);
SharedRenderHeader hidden_header(uint32_t seq);
void encode_header(const SharedRenderHeader& header, uint8_t* out);  // 64 bytes
SharedRenderHeader decode_render_header(ByteView bytes);             // at least 64 bytes

// 64 + pixels + 20 per record: what the frame needs of its section.
uint64_t frame_size(const HostRenderFrame& frame);

// Pixels and records first, the header last with the section's next seq. The caller checked the size.
void write_frame_into(SharedMemory& section, const HostRenderFrame& frame, uint32_t target_conn);
// A hidden header with the next seq; pixels and records stay.
void encode_hidden_into(SharedMemory& section);

// Whole-name match of a process file name against a pattern (`*` any run, `?` one character),
// both lower-cased by the Unicode mapping.
bool process_name_matches(std::string_view pattern, std::string_view file_name);

}  // namespace kavelune::bridge
