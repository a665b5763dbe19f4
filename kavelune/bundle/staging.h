// kavelune/bundle/staging.h: extracted files written to temporaries beside their targets first
// and moved over them at the end, and what a failure on the way takes away again.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::bundle {

// A folder made for staged files, below a folder that stood before it.
struct MadeFolder {
  std::filesystem::path below;
  std::filesystem::path folder;
};

// Takes a made folder away again, only while it is empty and still a folder reached through no
// link below `root`.
void remove_made_folder(const std::filesystem::path& root, const std::filesystem::path& folder);

// What a writer has put beside the user's files until it is done. Unless kept, its end takes
// the temporaries away, then the files it placed where nothing stood, then the folders it made
// for them, deepest first, each only while it is empty.
struct Staging {
  std::vector<std::filesystem::path> temps;
  std::vector<std::filesystem::path> placed;
  std::vector<MadeFolder> folders;
  // Told of each folder and temporary once it is made, before anything is written into it (a
  // journal): a failure to note it fails the step, and what was made goes again.
  std::function<Result<void>(const std::filesystem::path& made)> note_folder;
  std::function<Result<void>(const std::filesystem::path& temp, const std::filesystem::path& target)> note_temp;

  Staging() = default;
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging();
  void keep();
};

// Makes the folders missing above `target`, the outermost first, then writes `bytes` to a
// temporary beside it (bundle::extracted_temp_path, or the next free name when anything stands
// there, which is left as it is) and flushes it. Returns the temporary, which `staging` holds.
Result<std::filesystem::path> stage_file(const std::filesystem::path& target, std::string_view bytes, Staging& staging);

}  // namespace kavelune::bundle
