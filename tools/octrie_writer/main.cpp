// kv_octrie_writer: turns a table exported by `opencc_dict -f ocd2 -t text` into a `.octrie`.
//
//   kv_octrie_writer [--all-alternatives] [--single-characters] <table.txt> <table.octrie>
#include <cstdio>
#include <string_view>

#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "tools/octrie_writer/octrie_writer.h"

// The exit status is 0 once the output is written, 2 for wrong usage, and 1 when reading, building
// or writing fails, with the reason on stderr.
int main(int argc, char** argv) {
  using namespace kavelune;
  tools::OpenccTextOptions options;
  std::vector<std::string_view> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--all-alternatives") {
      options.all_alternatives = true;
    } else if (arg == "--single-characters") {
      options.single_characters = true;
    } else {
      // Whatever is not one of the two switches counts as a file name, so a mistyped switch makes
      // a third file and ends in the usage message.
      files.push_back(arg);
    }
  }
  if (files.size() != 2) {
    std::fprintf(stderr, "usage: kv_octrie_writer [--all-alternatives] [--single-characters] <in.txt> <out.octrie>\n");
    return 2;
  }
  const auto text = read_file(path_from_utf8(files[0]));
  if (!text) return std::fprintf(stderr, "%s\n", text.error().message.c_str()), 1;
  const auto image = tools::build_octrie_image(tools::parse_opencc_text(*text, options));
  if (!image) return std::fprintf(stderr, "%s\n", image.error().message.c_str()), 1;
  // The output is touched last, so a failed read or build leaves an existing table as it was.
  if (auto written = replace_file(path_from_utf8(files[1]), *image); !written) {
    return std::fprintf(stderr, "%s\n", written.error().message.c_str()), 1;
  }
  return 0;
}
