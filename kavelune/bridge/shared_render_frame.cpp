#include "kavelune/bridge/shared_render_frame.h"

#include <atomic>
#include <cstring>

#include "kavelune/base/utf8.h"
#include "kavelune/bridge/security.h"

namespace kavelune::bridge {
namespace {

void put_u32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_i32(uint8_t* out, int32_t v) { put_u32(out, static_cast<uint32_t>(v)); }

}  // namespace

SharedRenderHeader visible_header(const HostRenderFrame& frame, uint32_t seq, uint32_t target_conn) {
  const auto records = static_cast<uint32_t>(frame.records.size());
  const auto pixel_bytes = static_cast<uint32_t>(frame.pixels.size());
  return SharedRenderHeader{
      .seq = seq,
      .flags = 0x3u | (frame.flag ? 0x4u : 0u),
      .x = frame.x,
      .y = frame.y,
      .width = frame.width,
      .height = frame.height,
      .stride = static_cast<uint32_t>(frame.width) * 4,
      .pixel_bytes = pixel_bytes,
      .record_count = records,
      .records_offset = records ? static_cast<uint32_t>(kRenderHeaderSize) + pixel_bytes : 0,
      .marked = frame.marked,
      .target_conn = target_conn,
  };
}

SharedRenderHeader hidden_header(uint32_t seq) { return SharedRenderHeader{.seq = seq}; }

void encode_header(const SharedRenderHeader& h, uint8_t* out) {
  put_u32(out + 0, h.magic);
  put_u32(out + 4, h.version);
  put_u32(out + 8, h.seq);
  put_u32(out + 12, h.flags);
  put_i32(out + 16, h.x);
  put_i32(out + 20, h.y);
  put_i32(out + 24, h.width);
  put_i32(out + 28, h.height);
  put_u32(out + 32, h.stride);
  put_u32(out + 36, h.pixel_bytes);
  put_u32(out + 40, h.record_count);
  put_u32(out + 44, h.records_offset);
  put_i32(out + 48, h.marked);
  put_u32(out + 52, h.target_conn);
  std::memset(out + 56, 0, 8);
}

SharedRenderHeader decode_render_header(ByteView b) {
  return SharedRenderHeader{
      .magic = field_at<uint32_t>(b, 0),
      .version = field_at<uint32_t>(b, 4),
      .seq = field_at<uint32_t>(b, 8),
      .flags = field_at<uint32_t>(b, 12),
      .x = field_at<int32_t>(b, 16),
      .y = field_at<int32_t>(b, 20),
      .width = field_at<int32_t>(b, 24),
      .height = field_at<int32_t>(b, 28),
      .stride = field_at<uint32_t>(b, 32),
      .pixel_bytes = field_at<uint32_t>(b, 36),
      .record_count = field_at<uint32_t>(b, 40),
      .records_offset = field_at<uint32_t>(b, 44),
      .marked = field_at<int32_t>(b, 48),
      .target_conn = field_at<uint32_t>(b, 52),
  };
}

uint64_t frame_size(const HostRenderFrame& frame) {
  return kRenderHeaderSize + frame.pixels.size() + kHitRecordSize * static_cast<uint64_t>(frame.records.size());
}

void write_frame_into(SharedMemory& section, const HostRenderFrame& frame, uint32_t target_conn) {
  uint8_t* out = section.view();
  if (!frame.pixels.empty()) std::memcpy(out + kRenderHeaderSize, frame.pixels.data(), frame.pixels.size());
  uint8_t* record = out + kRenderHeaderSize + frame.pixels.size();
  for (const HitRecord& r : frame.records) {
    put_i32(record + 0, r.id);
    put_i32(record + 4, r.x);
    put_i32(record + 8, r.y);
    put_i32(record + 12, r.width);
    put_i32(record + 16, r.height);
    record += kHitRecordSize;
  }
  // Readers in other processes look at the header first: it goes in after the payload.
  std::atomic_thread_fence(std::memory_order_release);
  section.seq += 1;
  encode_header(visible_header(frame, section.seq, target_conn), out);
}

void encode_hidden_into(SharedMemory& section) {
  section.seq += 1;
  encode_header(hidden_header(section.seq), section.view());
}

bool process_name_matches(std::string_view pattern_text, std::string_view file_name) {
  const std::u32string p = decode_utf8(to_lower(pattern_text));
  const std::u32string s = decode_utf8(to_lower(file_name));
  // row[j]: the first i pattern characters cover the first j name characters.
  std::vector<char> row(s.size() + 1, 0), next(s.size() + 1, 0);
  row[0] = 1;
  for (char32_t pc : p) {
    next[0] = pc == U'*' && row[0];
    for (size_t j = 1; j <= s.size(); ++j) {
      if (pc == U'*') next[j] = row[j] || next[j - 1];
      else next[j] = (pc == U'?' || pc == s[j - 1]) && row[j - 1];
    }
    row.swap(next);
  }
  return row[s.size()] != 0;
}

}  // namespace kavelune::bridge
