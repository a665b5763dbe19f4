// libFuzzer target for the fingerprint sidecar of a dictionary cache: the stored text is read as
// it lies on disk, and the fingerprint computed over source bytes.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target dict_cache_fuzz
//   build/fuzz/kavelune/lexicon/dict_cache_fuzz -max_total_time=600 /tmp/fingerprint-corpus kavelune/lexicon/fuzz/fingerprint_corpus
//
// Input: the sidecar's bytes; the same bytes are also the source. Checked beyond "no crash": a
// fingerprint is 16 lower-case hex digits and the same for the same bytes; the sidecar matches it
// exactly when it holds that fingerprint with surrounding blanks only, and a fingerprint stored
// by the writer is always read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kavelune/base/file.h"
#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/dict_cache.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelune::lexicon;

const fs::path& folder() {
  static const fs::path dir = [] {
    return kavelune::fuzzing::scratch_dir("kv_fingerprint_fuzz");
  }();
  return dir;
}

using kavelune::fuzzing::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const fs::path source = folder() / "words.dict.yaml";
  const fs::path cache = folder() / "words.qdat";
  check(kavelune::replace_file(source, bytes).has_value());
  check(kavelune::replace_file(cache, "Q").has_value());

  const SourceBytes in_memory{source, bytes};
  const auto fingerprint = compute_cache_fingerprint(std::span(&in_memory, 1), "fuzz");
  check(fingerprint && fingerprint->size() == 16 &&
        fingerprint->find_first_not_of("0123456789abcdef") == std::string::npos);
  const fs::path sources[] = {source};
  check(compute_cache_fingerprint(sources, "fuzz") == fingerprint);

  // The input as a sidecar someone else wrote.
  check(kavelune::replace_file(fingerprint_path(cache), bytes).has_value());
  const bool matched = cache_has_fingerprint(cache, fingerprint);
  check(matched == (kavelune::is_valid_utf8(bytes) && kavelune::trim(bytes) == *fingerprint));
  (void)cache_has_fingerprint(cache, std::string(kavelune::trim(bytes)));

  write_cache_fingerprint(cache, sources, "fuzz");
  check(cache_fingerprint_matches(cache, sources, "fuzz"));
  return 0;
}
