// libFuzzer target for a grammar model's bounds file ("<model>.gram.bounds"), read when the model
// opens, and the two lookups the decoder makes of it: any bytes must leave the model without
// bounds or with bounds it can use, never a read outside the file or a table it cannot index.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target gram_bounds_fuzz
//   build/fuzz/kavelune/lexicon/gram_bounds_fuzz -max_total_time=120 -max_len=4096 \
//       /tmp/gram-bounds-corpus kavelune/lexicon/fuzz/gram_bounds_corpus
//
// The model is the seed "small.gram" of gram_open_fuzz. The input's first byte chooses: bit 0
// writes the rest as the whole file; else the rest becomes the file's "any" value and records
// behind a header made for the model (its unit count and units hash, the count the records
// fill), so that inputs reach the records; bit 1 then also sorts the records and brings their
// values within the model's largest. Checked beyond "no crash": a bound read is never negative
// nor above the model's largest value, and char_bound_above is no less than char_bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/lexicon/gram_db.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelune::lexicon;
using kavelune::fuzzing::check;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename T>
void put(std::string& out, T value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path model = kavelune::fuzzing::scratch_dir("gram_bounds_fuzz") / "model.gram";
  static const std::string model_bytes = [] {
    std::string bytes = read_all(fs::path(KV_GRAM_SEED_DIR) / "small.gram");
    std::ofstream(model, std::ios::binary) << bytes;
    return bytes;
  }();
  if (size == 0) return 0;
  // The model's units, as the bounds header names them: a count at 36, the offset from 40 at 40.
  uint32_t unit_count = 0;
  int32_t offset = 0;
  std::memcpy(&unit_count, model_bytes.data() + 36, 4);
  std::memcpy(&offset, model_bytes.data() + 40, 4);
  std::vector<uint32_t> units(unit_count);
  std::memcpy(units.data(), model_bytes.data() + 40 + offset, 4ull * unit_count);
  static const int32_t largest = [] {
    auto db = GramDb::open(model);
    return db ? (*db)->max_value() : 0;
  }();

  std::string file;
  const uint8_t mode = data[0];
  ++data, --size;
  if (mode & 1) {
    file.assign(reinterpret_cast<const char*>(data), size);
  } else {
    const size_t records = size >= 4 ? (size - 4) / 16 : 0;
    std::vector<std::pair<uint64_t, std::pair<int32_t, int32_t>>> list(records);
    int32_t any = 0;
    if (size >= 4) std::memcpy(&any, data, 4);
    for (size_t i = 0; i < records; ++i) {
      std::memcpy(&list[i].first, data + 4 + 16 * i, 8);
      std::memcpy(&list[i].second.first, data + 12 + 16 * i, 4);
      std::memcpy(&list[i].second.second, data + 16 + 16 * i, 4);
    }
    if (mode & 2) {
      const auto within = [](int32_t v) {
        return largest <= 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(v) % (uint32_t(largest) + 1));
      };
      any = within(any);
      for (auto& [packed, bound] : list) bound = {within(bound.first), within(bound.second)};
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                 list.end());
      std::erase_if(list, [](const auto& r) { return r.first == 0; });
    }
    file = std::string(kGramBoundsMagic);
    file.resize(16, '\0');
    put(file, unit_count);
    put(file, static_cast<uint32_t>(list.size()));
    put(file, gram_units_hash(units));
    put(file, any);
    put(file, uint32_t{0});
    for (const auto& [packed, bound] : list) {
      put(file, packed);
      put(file, bound.first);
      put(file, bound.second);
    }
  }
  fs::path bounds = model;
  bounds += ".bounds";
  std::ofstream(bounds, std::ios::binary | std::ios::trunc) << file;
  auto db = GramDb::open(model);
  if (!db) return 0;
  const auto ask = [&](uint64_t packed) {
    const GramCharBound exact = (*db)->char_bound(packed);
    const GramCharBound above = (*db)->char_bound_above(packed);
    check(exact.inner >= 0 && exact.end >= 0 && exact.inner <= (*db)->max_value() && exact.end <= (*db)->max_value());
    check(above.inner >= exact.inner && above.end >= exact.end);
  };
  for (const char* text : {"", "a", "中", "的", "\xE4\xB8"}) ask(pack_gram_char(text));
  for (size_t i = 0; i + 8 <= size && i < 8 * 64; i += 8) {
    uint64_t packed = 0;
    std::memcpy(&packed, data + i, 8);
    ask(packed);
    ask(packed & 0xFFFF);
  }
  return 0;
}
