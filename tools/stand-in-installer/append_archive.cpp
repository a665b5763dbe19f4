// kv_append_archive: writes an uninstaller with its package archive appended, as the installer's
// build tool does, for the stand-in installer and for damaged-archive checks by hand.
//
//   kv_append_archive IN.exe MANIFEST.toml OUT.exe [--logo FILE] [--version N] [--truncate BYTES]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "apps/uninstall/archive/writer.h"

namespace {

bool read_all(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: kv_append_archive IN.exe MANIFEST.toml OUT.exe [--logo FILE] [--version N] [--truncate BYTES]\n",
               stderr);
    return 2;
  }
  using namespace kavelune::uninstall::archive;
  std::string program;
  ArchiveContents contents;
  if (!read_all(argv[1], program) || !read_all(argv[2], contents.manifest)) {
    std::fputs("kv_append_archive: cannot read the program or the manifest\n", stderr);
    return 1;
  }
  size_t truncate = 0;
  for (int i = 4; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--logo" && !read_all(argv[i + 1], contents.logo)) return 1;
    if (option == "--version") contents.version = static_cast<uint32_t>(std::stoul(argv[i + 1]));
    if (option == "--truncate") truncate = std::stoul(argv[i + 1]);
  }
  contents.entries = {{"kavelune_input.exe", 0, 0, 0, 0}};
  std::string out = append_archive(std::move(program), contents);
  out.resize(out.size() - std::min(truncate, out.size()));
  std::ofstream file(argv[3], std::ios::binary);
  file << out;
  if (!file.good()) {
    std::fprintf(stderr, "kv_append_archive: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
