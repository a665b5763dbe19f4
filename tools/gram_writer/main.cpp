// kv_gram_writer: writes a grammar model from an n-gram list ("key<TAB>value" lines).
//
//   kv_gram_writer ngrams.txt model.gram
#include <cstdio>

#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "tools/gram_writer/gram_writer.h"

int main(int argc, char** argv) {
  using namespace kavelune;
  if (argc != 3) {
    std::fprintf(stderr, "usage: kv_gram_writer <ngram list> <model file>\n");
    return 2;
  }
  const auto text = read_file(path_from_utf8(argv[1]));
  if (!text) return std::fprintf(stderr, "%s\n", text.error().message.c_str()), 1;
  const auto entries = tools::parse_ngram_list(*text);
  if (!entries) return std::fprintf(stderr, "%s: %s\n", argv[1], entries.error().message.c_str()), 1;
  const auto image = tools::build_gram_image(*entries);
  if (!image) return std::fprintf(stderr, "%s\n", image.error().message.c_str()), 1;
  if (auto written = replace_file(path_from_utf8(argv[2]), *image); !written) {
    return std::fprintf(stderr, "%s\n", written.error().message.c_str()), 1;
  }
  return 0;
}
