// kv_gram_writer: writes a grammar model from an n-gram list ("key<TAB>value" lines), or from a
// word trigram model in ARPA form (see arpa_gram.h for how its probabilities become values).
//
//   kv_gram_writer ngrams.txt model.gram
//   kv_gram_writer --arpa [--scale K] [--offset D] [--min V] [--min-loss L] [--no-trigrams] [--trained VALUES]
//   [--prune]
//                  [--word-list LIST OUT.dict.yaml] lm.arpa model.gram
//
// --word-list also writes a pinyin dictionary of the words of LIST weighted by the model's
// unigrams (arpa_gram.h). --trained lays the values kv_gram_trainer fitted to the decoder
// ("key text<TAB>value" lines, gram_trainer.h) over the converted ones. --prune leaves out the
// values the scorer never takes (prune_unread_entries), which changes none of its results.
// --min-loss L prunes the converted entries by relative entropy (CollocationOptions::min_loss);
// trained values laid over them stay.
// Beside the model goes its bounds file, "<model file>.bounds" (gram_db.h).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <string_view>

#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "tools/gram_writer/arpa_gram.h"
#include "tools/gram_writer/gram_trainer.h"
#include "tools/gram_writer/gram_writer.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: kv_gram_writer <ngram list> <model file>\n"
               "       kv_gram_writer --arpa [--scale K] [--offset D] [--min V] [--min-loss L] [--no-trigrams] "
               "[--trained <values>] [--prune]\n"
               "                      [--word-list <list> <out.dict.yaml>] <lm.arpa> <model file>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kavelune;
  bool arpa = false;
  tools::CollocationOptions options;
  std::vector<const char*> files;
  const char* word_list = nullptr;
  const char* word_list_out = nullptr;
  const char* trained = nullptr;
  bool prune = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto number = [&](double& out) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      out = std::strtod(argv[++i], &end);
      return end && *end == '\0';
    };
    if (arg == "--arpa") {
      arpa = true;
    } else if (arg == "--scale") {
      if (!number(options.scale)) return usage();
    } else if (arg == "--offset") {
      if (!number(options.offset)) return usage();
    } else if (arg == "--min") {
      if (!number(options.min_value)) return usage();
    } else if (arg == "--min-loss") {
      if (!number(options.min_loss)) return usage();
    } else if (arg == "--word-list" && i + 2 < argc) {
      word_list = argv[++i];
      word_list_out = argv[++i];
    } else if (arg == "--trained" && i + 1 < argc) {
      trained = argv[++i];
    } else if (arg == "--prune") {
      prune = true;
    } else if (arg == "--no-trigrams") {
      options.trigrams = false;
    } else if (arg.starts_with("--")) {
      return usage();
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2) return usage();
  const auto start = std::chrono::steady_clock::now();
  const auto text = read_file(path_from_utf8(files[0]));
  if (!text) return std::fprintf(stderr, "%s\n", text.error().message.c_str()), 1;
  std::vector<std::pair<std::string, int32_t>> entries;
  if (arpa) {
    const auto model = tools::parse_arpa(*text);
    if (!model) return std::fprintf(stderr, "%s: %s\n", files[0], model.error().message.c_str()), 1;
    entries = tools::collocation_entries(*model, options);
    if (trained) {
      const auto values_text = read_file(path_from_utf8(trained));
      if (!values_text) return std::fprintf(stderr, "%s\n", values_text.error().message.c_str()), 1;
      const auto values = tools::parse_trained_values(*values_text);
      if (!values) return std::fprintf(stderr, "%s: %s\n", trained, values.error().message.c_str()), 1;
      entries = tools::apply_trained_values(std::move(entries), *values);
    }
    if (prune) entries = tools::prune_unread_entries(std::move(entries));
    if (word_list) {
      const auto list = read_file(path_from_utf8(word_list));
      if (!list) return std::fprintf(stderr, "%s\n", list.error().message.c_str()), 1;
      const std::string stem = path_to_utf8(path_from_utf8(word_list_out).filename());
      const std::string dict = tools::word_list_dictionary(*model, *list, stem.substr(0, stem.find('.')));
      if (auto written = replace_file(path_from_utf8(word_list_out), dict); !written) {
        return std::fprintf(stderr, "%s\n", written.error().message.c_str()), 1;
      }
    }
  } else {
    auto list = tools::parse_ngram_list(*text);
    if (!list) return std::fprintf(stderr, "%s: %s\n", files[0], list.error().message.c_str()), 1;
    entries = std::move(*list);
  }
  const size_t keys = entries.size();
  const auto image = tools::build_gram_files(std::move(entries));
  if (!image) return std::fprintf(stderr, "%s\n", image.error().message.c_str()), 1;
  std::filesystem::path bounds = path_from_utf8(files[1]);
  bounds += ".bounds";
  for (const auto& [path, bytes] : {std::pair{path_from_utf8(files[1]), &image->model}, std::pair{bounds, &image->bounds}}) {
    if (auto written = replace_file(path, *bytes); !written) {
      return std::fprintf(stderr, "%s\n", written.error().message.c_str()), 1;
    }
  }
  if (arpa) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "kv_gram_writer: %zu keys, %zu bytes in %.1f s\n", keys, image->model.size(), seconds);
  }
  return 0;
}
