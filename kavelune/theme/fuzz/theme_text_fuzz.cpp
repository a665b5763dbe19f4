// Feeds arbitrary texts through the theme reader as a theme file would go: parse, merge with
// itself as its own base, normalise, read typed, and resolve in the light and the dark palette.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target theme_text_fuzz
//   mkdir -p /tmp/theme-corpus
//   build/fuzz/kavelune/theme/theme_text_fuzz -max_total_time=600 /tmp/theme-corpus kavelune/theme/fuzz/seeds
//
// The seeds are the shipped themes (data/themes) and a few short forms.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "kavelune/base/toml.h"
#include "kavelune/theme/theme_files.h"
#include "kavelune/theme/theme_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavelune::theme;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto table = parse_theme_document(text);
  if (!table) return 0;
  // The meta service and the import check read the same text their own way.
  (void)parse_theme_meta(text);
  (void)parse_theme_text(text);
  toml::table merged = merge_theme_tables(*table, *table);
  auto theme = read_theme_document(std::move(merged), "fuzz");
  if (!theme) return 0;
  const std::filesystem::path dirs[] = {"/themes/fuzz"};
  for (const bool dark : {false, true}) {
    const ResolvedTheme resolved = resolve_theme(*theme, dirs, dark);
    if (resolved.dark != dark) __builtin_trap();
  }
  return 0;
}
