// tools/gram_writer/gram_writer.h: writes grammar-model files (the double-array layout that
// kavelune::lexicon::GramDb reads) from a list of keys and values, for fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::tools {

inline constexpr std::string_view kGramFormat = "Rime::Grammar/1.0";

// The units of a double array holding every key (non-empty, no NUL byte) with its value
// (0 .. 2^31-1). A key listed twice keeps its last value. `kept`, if given, receives the keys and
// values the units hold, sorted.
Result<std::vector<uint32_t>> build_double_array(std::vector<std::pair<std::string, int32_t>> entries,
                                                std::vector<std::pair<std::string, int32_t>>* kept = nullptr);

// A whole model file: format string, unit count, the units right after the 44-byte header.
Result<std::string> build_gram_image(std::vector<std::pair<std::string, int32_t>> entries,
                                     std::string_view format = kGramFormat);

// The model file and its bounds file (kavelune/lexicon/gram_db.h tells what the bounds are),
// which is written beside the model as "<model>.bounds".
struct GramFiles {
  std::string model;
  std::string bounds;
};
Result<GramFiles> build_gram_files(std::vector<std::pair<std::string, int32_t>> entries,
                                   std::string_view format = kGramFormat);

// Lines "key<TAB>value"; empty lines and lines starting with "#" are skipped.
Result<std::vector<std::pair<std::string, int32_t>>> parse_ngram_list(std::string_view text);

}  // namespace kavelune::tools
