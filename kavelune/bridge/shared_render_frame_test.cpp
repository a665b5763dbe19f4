#include "kavelune/bridge/shared_render_frame.h"

#include <gtest/gtest.h>

#include "kavelune/bridge/bridge_testing.h"

namespace kavelune::bridge {
namespace {

using testing::hex;
using testing::to_hex;

TEST(SharedRenderHeader, VisibleAndHiddenLayouts) {
  HostRenderFrame frame{.pixels = Bytes(2 * 3 * 4, 0xFF),
                        .records = {{0, 1, 2, 3, 4}, {-1, 5, 6, 7, 8}},
                        .x = -10, .y = 20, .width = 2, .height = 3, .marked = -2, .flag = true};
  uint8_t out[64];
  encode_header(visible_header(frame, 7, 9), out);
  EXPECT_EQ(to_hex(ByteView(out, 64)),
            to_hex(hex("49 4c 56 4b  01 00 00 00  07 00 00 00  07 00 00 00"   // magic, version, seq, flags
                       "f6 ff ff ff  14 00 00 00  02 00 00 00  03 00 00 00"   // x, y, width, height
                       "08 00 00 00  18 00 00 00  02 00 00 00  58 00 00 00"   // stride, pixels, records, offset
                       "fe ff ff ff  09 00 00 00  00 00 00 00  00 00 00 00")));
  EXPECT_EQ(decode_render_header(ByteView(out, 64)), visible_header(frame, 7, 9));
  frame.flag = false;
  frame.records.clear();
  EXPECT_EQ(visible_header(frame, 1, 1).flags, 3u);
  EXPECT_EQ(visible_header(frame, 1, 1).records_offset, 0u);
  EXPECT_EQ(frame_size(frame), 64u + 24u);

  encode_header(hidden_header(8), out);
  EXPECT_EQ(to_hex(ByteView(out, 64)),
            to_hex(hex("49 4c 56 4b  01 00 00 00  08 00 00 00  00 00 00 00"
                       "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"
                       "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"
                       "ff ff ff ff  00 00 00 00  00 00 00 00  00 00 00 00")));
}

TEST(ProcessNameMatches, WholeNameCaseFoldedWithWildcards) {
  struct Case { std::string_view pattern, name; bool want; };
  for (const Case& c : std::initializer_list<Case>{
           {"searchhost.exe", "SearchHost.exe", true},
           {"search*.exe", "SearchHost.exe", true},
           {"searchhost.ex?", "SearchHost.exe", true},
           {"searchhost", "SearchHost.exe", false},
           {"*", "", true},
           {"?", "", false},
           {"**.exe", "a.exe", true},
           {"*host*", "SearchHost.exe", true},
           {"a?c", "abbc", false},
           {"微信*.EXE", "微信Helper.exe", true},
           {"ÄPP.exe", "äpp.exe", true},
           {"", "x.exe", false},
       }) {
    EXPECT_EQ(process_name_matches(c.pattern, c.name), c.want) << c.pattern << " ~ " << c.name;
  }
}

}  // namespace
}  // namespace kavelune::bridge
