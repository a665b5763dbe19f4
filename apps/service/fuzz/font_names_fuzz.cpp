// libFuzzer target for the naming tables of font files (TrueType, OpenType and collections),
// read for the family names the settings list.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target font_names_fuzz
//   build/fuzz/apps/service/font_names_fuzz -max_total_time=600 /tmp/font-names-corpus apps/service/fuzz/font_seeds
//
// The input is the whole font file. Checked beyond "no crash": at most 256 faces, each with at
// least one name; every name is non-empty UTF-8 and appears once in its face's list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "apps/service/font_names.h"
#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/base/utf8.h"

namespace {

using kavelune::fuzzing::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file = kavelune::fuzzing::scratch_dir("kv_font_names_fuzz") / "face.ttf";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    check(out.good());
  }
  const auto faces = kavelune::service::read_font_family_names(file);
  check(faces.size() <= 256);
  for (const auto& names : faces) {
    check(!names.empty());
    for (size_t i = 0; i < names.size(); ++i) {
      check(!names[i].empty() && kavelune::is_valid_utf8(names[i]));
      check(std::find(names.begin() + static_cast<std::ptrdiff_t>(i) + 1, names.end(), names[i]) == names.end());
    }
  }
  return 0;
}
