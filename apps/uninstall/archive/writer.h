// apps/uninstall/archive/writer.h: writes the appended archive, for the tests and the stand-in
// installer (the real installer's build tool is not part of this system).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apps/uninstall/archive/format.h"

namespace kavelune::uninstall::archive {

struct ArchiveContents {
  std::string manifest;
  std::string logo;
  std::vector<ArchiveEntry> entries;
  std::string data_block;  // the payload before the header
  uint32_t version = kFormatVersion;
  uint8_t compression = 0;
};

// `file` with the data block, header and footer appended.
std::string append_archive(std::string file, const ArchiveContents& contents);

// A signed file's shape: `padding` zero bytes, then a certificate table of `certificate` bytes,
// entered in the PE header's certificate directory (the file must be a PE32+ image).
std::string append_certificate(std::string file, size_t padding, std::string_view certificate);

// The smallest PE32+ header the reader looks at: DOS stub, "PE\0\0", optional-header magic and 16
// data directories, padded to 512 bytes.
std::string minimal_pe_image();

}  // namespace kavelune::uninstall::archive
