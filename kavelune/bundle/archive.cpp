#include "kavelune/bundle/archive.h"

#include <zip.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "kavelune/base/confined_path.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bundle/inflate.h"

namespace kavelune::bundle {
namespace {

constexpr int32_t kMethodZstd = 93;  // not named by libzip 1.7
constexpr size_t kChunk = 64 * 1024;

// XZ (method 95) and LZMA (method 14) entries, for a zip library built without liblzma (as
// Debian's is). Output stops at `room`.
Result<std::string> decode_lzma(std::string_view in, int32_t method, uint64_t room, bool& too_large) {
  lzma_stream strm = LZMA_STREAM_INIT;
  lzma_ret rc;
  lzma_filter filters[2] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (method == ZIP_CM_XZ) {
    rc = lzma_stream_decoder(&strm, UINT64_MAX, 0);
  } else {
    // A 4-byte header (version, size of the properties), the properties, then raw LZMA1.
    if (in.size() < 4) return fail("LZMA: header too short");
    const size_t props = static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8);
    if (in.size() < 4 + props) return fail("LZMA: header too short");
    filters[0].id = LZMA_FILTER_LZMA1;
    if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const uint8_t*>(in.data() + 4), props) != LZMA_OK) {
      return fail("LZMA: invalid properties");
    }
    in.remove_prefix(4 + props);
    rc = lzma_raw_decoder(&strm, filters);
    free(filters[0].options);
  }
  if (rc != LZMA_OK) return fail("LZMA: cannot start the decoder ({})", static_cast<int>(rc));
  std::string out;
  strm.next_in = reinterpret_cast<const uint8_t*>(in.data());
  strm.avail_in = in.size();
  for (;;) {
    const size_t before = out.size();
    out.resize(before + kChunk);
    strm.next_out = reinterpret_cast<uint8_t*>(out.data() + before);
    strm.avail_out = kChunk;
    rc = lzma_code(&strm, LZMA_FINISH);
    out.resize(before + kChunk - strm.avail_out);
    if (out.size() > room) {
      lzma_end(&strm);
      too_large = true;
      return fail("too large");
    }
    if (rc == LZMA_STREAM_END) break;
    // LZMA1 without an end marker stops when its input is used up.
    if (rc == LZMA_BUF_ERROR && strm.avail_in == 0 && method == ZIP_CM_LZMA) break;
    if (rc != LZMA_OK) {
      lzma_end(&strm);
      return fail("LZMA: damaged data ({})", static_cast<int>(rc));
    }
  }
  lzma_end(&strm);
  return out;
}

struct ZipFile {
  zip_file_t* file = nullptr;
  ~ZipFile() {
    if (file) zip_fclose(file);
  }
};

}  // namespace

Error archive_entry_missing_error(std::string_view name) { return Error{fmt::format("归档缺少条目 {}", name)}; }
Error archive_missing_error(std::string_view part) { return Error{fmt::format("归档缺少 {}", part)}; }

struct ArchiveReader::Impl {
  std::string bytes;  // an archive opened from memory; libzip reads from it in place
  zip_t* archive = nullptr;
  std::unordered_map<std::string, uint64_t> index;
  ~Impl() {
    if (archive) zip_discard(archive);
  }
};

ArchiveReader::ArchiveReader(std::unique_ptr<Impl> impl, std::vector<std::string> names, ArchiveLimits limits)
    : impl_(std::move(impl)), names_(std::move(names)), limits_(limits) {}
ArchiveReader::ArchiveReader(ArchiveReader&&) noexcept = default;
ArchiveReader& ArchiveReader::operator=(ArchiveReader&&) noexcept = default;
ArchiveReader::~ArchiveReader() = default;

Result<ArchiveReader> ArchiveReader::open(const std::filesystem::path& path, ArchiveLimits limits) {
  // libzip reads what it needs through the file: the central directory, then each entry as it
  // is read, so memory follows the entry limits however large the file is.
  zip_error_t error;
  zip_error_init(&error);
#ifdef _WIN32
  // The Win32 source takes the wide path and seeks in 64 bits; the stdio one, built for mingw,
  // cannot seek past 2 GiB. It opens the file only when the archive is opened, so a file that
  // cannot be opened is told here, as on the other systems.
  if (std::FILE* probe = _wfopen(path.c_str(), L"rb")) {
    std::fclose(probe);
  } else {
    zip_error_fini(&error);
    return fail("cannot open {}: {}", path_to_utf8(path), std::strerror(errno));
  }
  zip_source_t* source = zip_source_win32w_create(path.c_str(), 0, -1, &error);
  if (!source) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail("cannot open {}: {}", path_to_utf8(path), text);
  }
#else
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    zip_error_fini(&error);
    return fail("cannot open {}: {}", path_to_utf8(path), std::strerror(errno));
  }
  zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);  // owns the file from here
  if (!source) {
    std::fclose(file);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail("cannot read {}: {}", path_to_utf8(path), text);
  }
#endif
  zip_error_fini(&error);
  return open_source(source, std::make_unique<Impl>(), limits);
}

Result<ArchiveReader> ArchiveReader::open_bytes(std::string bytes, ArchiveLimits limits) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(impl->bytes.data(), impl->bytes.size(), 0, &error);
  if (!source) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail("{}", text);
  }
  zip_error_fini(&error);
  return open_source(source, std::move(impl), limits);
}

Result<ArchiveReader> ArchiveReader::open_source(zip_source_t* source, std::unique_ptr<Impl> impl,
                                                 ArchiveLimits limits) {
  zip_error_t error;
  zip_error_init(&error);
  impl->archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!impl->archive) {
    zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail("{}", text);
  }
  zip_error_fini(&error);
  const zip_int64_t count = zip_get_num_entries(impl->archive, 0);
  if (count < 0) return fail("{}", zip_strerror(impl->archive));
  if (static_cast<uint64_t>(count) > limits.entries) {
    return fail("归档条目过多({} 个,最多 {} 个)", count, limits.entries);
  }
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  std::unordered_map<std::string, size_t> folded;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(impl->archive, static_cast<zip_uint64_t>(i), 0);
    if (!name) return fail("{}", zip_strerror(impl->archive));
    names.emplace_back(name);
    auto [twin, fresh] = folded.emplace(portable_name_key(names.back()), names.size() - 1);
    if (!fresh) return fail("归档条目重名(不分大小写): {} 与 {}", names[twin->second], names.back());
    impl->index.emplace(names.back(), static_cast<uint64_t>(i));
  }
  return ArchiveReader(std::move(impl), std::move(names), limits);
}

bool ArchiveReader::contains(std::string_view name) const { return impl_->index.contains(std::string(name)); }

Result<std::string> ArchiveReader::read(std::string_view name) {
  auto found = impl_->index.find(std::string(name));
  if (found == impl_->index.end()) return std::unexpected(archive_entry_missing_error(name));
  return read_index(found->second, name);
}

Result<std::string> ArchiveReader::read_index(uint64_t index, std::string_view name) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(impl_->archive, index, 0, &st) != 0) return std::unexpected(archive_entry_missing_error(name));
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
    return fail("归档条目已加密,无法读取: {}", name);
  }
  const int32_t method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : ZIP_CM_STORE;
  const bool own_lzma = (method == ZIP_CM_XZ || method == ZIP_CM_LZMA) && !zip_compression_method_supported(method, 0);
  const bool raw = method == ZIP_CM_DEFLATE64 || method == kMethodZstd || own_lzma;
  const bool supported = raw || method == ZIP_CM_STORE || method == ZIP_CM_DEFLATE || method == ZIP_CM_BZIP2 ||
                         method == ZIP_CM_LZMA || method == ZIP_CM_XZ;
  if (!supported) return fail("归档条目的压缩方法 {} 不受支持: {}", method, name);
  const uint64_t room = std::min(limits_.entry_bytes, limits_.total_bytes - total_);
  const auto too_large = [&]() {
    if (limits_.total_bytes - total_ < limits_.entry_bytes) {
      return fail("归档解压后超过 {} MiB: {}", limits_.total_bytes >> 20, name);
    }
    return fail("归档条目解压后超过 {} MiB: {}", limits_.entry_bytes >> 20, name);
  };

  ZipFile file{zip_fopen_index(impl_->archive, index, raw ? ZIP_FL_COMPRESSED : 0)};
  if (!file.file) return std::unexpected(archive_entry_missing_error(name));
  // A raw stream is held compressed first; it is never longer than the limit lets it be
  // decoded to (Deflate64 and zstd both expand), except for a stored-block stream that ends
  // at the limit itself.
  const uint64_t cap = raw ? room + 1024 : room;
  std::string data;
  for (;;) {
    const size_t before = data.size();
    data.resize(before + kChunk);
    const zip_int64_t n = zip_fread(file.file, data.data() + before, kChunk);
    if (n < 0) {
      zip_error_t* error = zip_file_get_error(file.file);
      if (zip_error_code_zip(error) == ZIP_ER_CRC) return fail("Invalid checksum");
      return fail("{}", zip_file_strerror(file.file));
    }
    data.resize(before + static_cast<size_t>(n));
    if (n == 0) break;
    if (data.size() > cap) return too_large();
  }
  if (raw) {
    Result<std::string> decoded;
    if (method == ZIP_CM_DEFLATE64) {
      decoded = inflate_raw(data, InflateMode::deflate64, room);
      if (!decoded && decoded.error().message.find("passes") != std::string::npos) return too_large();
    } else if (own_lzma) {
      bool over = false;
      decoded = decode_lzma(data, method, room, over);
      if (over) return too_large();
      if (decoded && (st.valid & ZIP_STAT_SIZE) && decoded->size() != st.size) {
        decoded = fail("LZMA: {} bytes instead of {}", decoded->size(), st.size);
      }
    } else {
      // One shot into the size the entry declares, refused up front when that passes the
      // limit: the decoder writes no more than the buffer holds.
      if (!(st.valid & ZIP_STAT_SIZE) || st.size > room) return too_large();
      decoded = std::string(static_cast<size_t>(st.size), '\0');
      const size_t got = ZSTD_decompress(decoded->data(), decoded->size(), data.data(), data.size());
      if (ZSTD_isError(got)) {
        decoded = fail("Zstandard: {}", ZSTD_getErrorName(got));
      } else if (got != st.size) {
        decoded = fail("Zstandard: {} bytes instead of {}", got, st.size);
      }
    }
    if (!decoded) return fail("{}: {}", decoded.error().message, name);
    const uLong crc = crc32_z(0L, reinterpret_cast<const Bytef*>(decoded->data()), decoded->size());
    if ((st.valid & ZIP_STAT_CRC) && crc != st.crc) return fail("Invalid checksum");
    data = std::move(*decoded);
  }
  total_ += data.size();
  return data;
}

Result<std::string> read_zip_entry(const std::filesystem::path& archive, std::string_view name) {
  Result<ArchiveReader> reader = ArchiveReader::open(archive);
  if (!reader) return std::unexpected(reader.error());
  return reader->read(name);
}

}  // namespace kavelune::bundle
