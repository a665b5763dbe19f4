// libFuzzer target for archives from outside: any bytes read as a backup bundle and as a
// scheme package.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target archive_fuzz
//   build/fuzz/kavelune/bundle/archive_fuzz -max_total_time=600 -rss_limit_mb=4096 /tmp/archive-corpus kavelune/bundle/fuzz/archive_seeds
//
// Checked beyond "no crash":
// - no entry is read past the limits (small ones here, so that the fuzzer reaches them);
// - every name the package check lets through passes the entry path check, and the manifest
//   reader never returns a manifest of an archive without one;
// - an archive whose entries all read is written again with our writer and reads back as the
//   same names and bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/bundle/archive.h"
#include "kavelune/bundle/entry_path.h"
#include "kavelune/bundle/manifest.h"
#include "kavelune/bundle/zip_writer.h"

namespace {

using namespace kavelune::bundle;

using kavelune::fuzzing::check;

constexpr ArchiveLimits kLimits{.entry_bytes = 1 << 20, .total_bytes = 4 << 20, .entries = 200};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto archive = ArchiveReader::open_bytes(bytes, kLimits);
  if (!archive) return 0;
  check(archive->names().size() <= kLimits.entries);

  // As a bundle.
  auto manifest = read_bundle_manifest(*archive);
  if (manifest) {
    check(archive->contains(kManifestEntry));
    check(parse_manifest(manifest_toml(*manifest)).value() == *manifest);
  }

  // Every entry, as a package reads them.
  std::vector<std::pair<std::string, std::string>> entries;
  bool all = true;
  for (const std::string& name : archive->names()) {
    auto rest = check_entry_path(name, "");
    if (rest) check(*rest == name);
    auto entry = archive->read(name);
    if (!entry) {
      all = false;
      continue;
    }
    check(entry->size() <= kLimits.entry_bytes);
    check(archive->bytes_read() <= kLimits.total_bytes);
    entries.emplace_back(name, std::move(*entry));
  }
  // libzip writes no archive without entries, so an empty one has nothing to compare.
  if (!all || entries.empty()) return 0;

  auto writer = ZipWriter::create();
  check(writer.has_value());
  for (const auto& [name, content] : entries) {
    if (!writer->add(name, content, dos_time_utc(0))) return 0;  // a name libzip will not write
  }
  auto rewritten = writer->finish();
  check(rewritten.has_value());
  auto again = ArchiveReader::open_bytes(*rewritten, kLimits);
  check(again.has_value());
  check(again->names().size() == entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    check(again->names()[i] == entries[i].first);
    check(again->read(entries[i].first).value() == entries[i].second);
  }
  return 0;
}
