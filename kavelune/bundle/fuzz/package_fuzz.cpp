// libFuzzer target for scheme packages from outside: "package.toml" alone, and any bytes as a
// package file previewed and checked before an import (read through the file, as the service
// reads one the user picked).
//
//   cmake --preset fuzz >/dev/null && cmake --build build/fuzz --target package_fuzz
//   build/fuzz/kavelune/bundle/package_fuzz -max_total_time=600 /tmp/package-corpus kavelune/bundle/fuzz/package_seeds
//
// The first byte picks the reader. Checked beyond "no crash": package.toml as we write it reads
// back as the same record; a preview lists every file either as a conflict or as added, and a
// checked package names only files that pass the entry path check.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "kavelune/base/file.h"
#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/bundle/entry_path.h"
#include "kavelune/bundle/package.h"

namespace {

using namespace kavelune::bundle;

using kavelune::fuzzing::check;

void package_meta(std::string_view text) {
  auto meta = parse_package_meta(text);
  if (!meta) return;
  check(parse_package_meta(package_meta_toml(*meta)).value() == *meta);
  (void)package_meta_json(*meta);
}

void package_file(std::string_view bytes) {
  static const std::filesystem::path& folder = kavelune::fuzzing::scratch_dir("package_fuzz");
  const std::filesystem::path file = folder / "package.zip";
  if (!kavelune::replace_file(file, bytes)) return;
  std::filesystem::create_directories(folder / "schemas");
  if (auto names = check_scheme_package(file)) {
    for (const std::string& name : *names) check(check_entry_path(name, "").has_value());
    if (auto preview = preview_scheme_package(file, folder / "schemas")) {
      check(preview->conflicts.size() + preview->will_add.size() == names->size());
      (void)preview_json(*preview);
    }
  } else {
    (void)preview_scheme_package(file, folder / "schemas");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    package_meta(rest);
  } else {
    package_file(rest);
  }
  return 0;
}
