// libFuzzer target for the dictionary sources users download and import: the `.dict.yaml` code
// table reader (header and body) and the comment-dictionary source reader.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target dict_source_fuzz
//   build/fuzz/kavelune/lexicon/dict_source_fuzz -max_total_time=600 /tmp/dict-corpus kavelune/lexicon/fuzz/dict_corpus
//
// Checked beyond "no crash": a failed read carries a message; a table that reads counts every
// entry it holds, each code's entries weight descending and then in file order; every comment
// entry has a text and a comment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/lexicon/codetable.h"
#include "kavelune/lexicon/comment_dict.h"

namespace {

using namespace kavelune::lexicon;

using kavelune::fuzzing::check;

void check_table(std::string_view bytes, bool lowercase) {
  const auto table = parse_codetable(bytes, "fuzz.dict.yaml", lowercase);
  if (!table) {
    check(!table.error().message.empty());
    return;
  }
  uint64_t count = 0;
  for (const auto& [code, entries] : table->codes) {
    check(!entries.empty());
    for (size_t i = 1; i < entries.size(); ++i) {
      const auto& a = entries[i - 1];
      const auto& b = entries[i];
      check(a.weight > b.weight || (a.weight == b.weight && a.order < b.order));
    }
    count += entries.size();
  }
  check(count == table->entry_count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_table(bytes, size % 2 == 0);

  static const std::filesystem::path file = kavelune::fuzzing::scratch_dir("kv-comment-fuzz") / "input.dict.yaml";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const auto comments = load_comment_source(file);
  if (!comments) {
    check(!comments.error().message.empty());
  } else {
    for (const CommentEntry& entry : *comments) check(!entry.text.empty() && !entry.comment.empty());
  }
  return 0;
}
