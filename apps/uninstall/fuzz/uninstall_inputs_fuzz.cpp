// libFuzzer target for what the uninstaller reads from outside: the archive appended to its own
// file, the install manifest inside it, the receipt from the registry, its command line and the
// installer lock file.
//
//   cmake --preset fuzz >/dev/null && cmake --build build/fuzz --target uninstall_inputs_fuzz
//   build/fuzz/apps/uninstall/uninstall_inputs_fuzz -max_total_time=600 /tmp/uninstall-corpus apps/uninstall/fuzz/seeds
//
// The first byte picks the reader, the rest is its input (for the command line, one argument a
// line). Checked beyond "no crash": an archive holds the entries its header counts and starts
// its data block inside the file, a lock names a process, and the cleanup mode's arguments come
// from after its switch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "apps/uninstall/archive/format.h"
#include "apps/uninstall/entry.h"
#include "apps/uninstall/manifest.h"
#include "apps/uninstall/receipt.h"

#include "kavelune/base/fuzz/check.h"

namespace {

using namespace kavelune::uninstall;

using kavelune::fuzzing::check;

void appended_archive(std::string_view bytes) {
  archive::ArchiveSource source;
  source.size = bytes.size();
  source.read = [bytes](uint64_t offset, size_t length) -> kavelune::Result<std::string> {
    if (offset > bytes.size()) return kavelune::fail("seek to {} failed", offset);
    return std::string(bytes.substr(static_cast<size_t>(offset), length));
  };
  if (auto read = archive::read_archive(source)) {
    check(read->entries.size() == read->entry_count);
    check(read->block_start + read->solid_size <= bytes.size());
  }
  if (auto header = archive::parse_header(bytes)) check(header->entries.size() == header->entry_count);
}

void command_line(std::string_view text) {
  std::vector<std::string> args;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    args.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  const CommandLine line = parse_command_line(args);
  const SelfDeleteArgs parsed = parse_self_delete_args(args);
  check(line.self_delete || (!parsed.dir && !parsed.parent && parsed.token.empty()));
  (void)debug_argument_list(args);
  if (auto lock = parse_lock(text)) check(lock->pid != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0:
      appended_archive(rest);
      break;
    case 1:
      (void)parse_manifest(rest);
      break;
    case 2:
      (void)parse_receipt(rest);
      break;
    default:
      command_line(rest);
      break;
  }
  return 0;
}
