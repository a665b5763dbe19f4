// tools/octrie_writer/octrie_writer.h: writes simplified-to-traditional tables (`.octrie`) from
// the text form that `opencc_dict -t text` exports ("key<TAB>value value ..." lines).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::tools {

struct OpenccTextOptions {
  // Keep every alternative of a line (space-separated, as the character table wants them)
  // instead of the first, which is what conversion writes out.
  bool all_alternatives = false;
  // Keep only lines whose key is one character.
  bool single_characters = false;
};

// Lines without a tab or without a value are skipped.
std::vector<std::pair<std::string, std::string>> parse_opencc_text(std::string_view text, OpenccTextOptions options);

// The file image: entries sorted by key bytes (stable, so equal keys keep their order), keys
// and values back to back in the pool. Fails on a key or value past 65535 bytes or a pool past
// 4 GiB.
Result<std::string> build_octrie_image(std::vector<std::pair<std::string, std::string>> entries);

}  // namespace kavelune::tools
