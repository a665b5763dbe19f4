#include "kavelune/bundle/archive.h"

#include <zip.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "kavelune/base/utf8.h"
#include "kavelune/bundle/entry_path.h"
#include "kavelune/bundle/grow_within.h"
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
  out.reserve(static_cast<size_t>(room) + kChunk);  // the size the entry declares: no doubling on the way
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

// Appends `piece`, the buffer grown within `cap` (reserve_within).
void append_within(std::string& out, std::string_view piece, uint64_t cap) {
  reserve_within(out, piece.size(), cap);
  out.append(piece);
}

// Reads an entry through libzip a chunk at a time, handing each piece to `take`, and stops as
// soon as more than `stop_after` bytes came out. The bytes that came out, or the reader's error.
template <typename Take>
Result<uint64_t> stream_entry(zip_t* archive, uint64_t index, zip_flags_t flags, std::string_view name,
                              uint64_t stop_after, Take&& take) {
  ZipFile file{zip_fopen_index(archive, index, flags)};
  if (!file.file) return std::unexpected(archive_entry_missing_error(name));
  std::string chunk(kChunk, '\0');
  uint64_t produced = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file.file, chunk.data(), chunk.size());
    if (n < 0) {
      if (zip_error_code_zip(zip_file_get_error(file.file)) == ZIP_ER_CRC) return fail("Invalid checksum");
      return fail("{}", zip_file_strerror(file.file));
    }
    if (n == 0) return produced;
    produced += static_cast<uint64_t>(n);
    if (produced > stop_after) return produced;
    take(std::string_view(chunk.data(), static_cast<size_t>(n)));
  }
}

// A file source with a count of the bytes libzip took from it, so that reading through the
// file rather than loading it shows.
struct CountedSource {
  zip_source_t* inner;
  uint64_t* count;
  zip_error_t error;
};

zip_int64_t counted_source(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* s = static_cast<CountedSource*>(userdata);
  const auto done = [&](int rc) -> zip_int64_t { return rc < 0 ? -1 : 0; };
  switch (command) {
    case ZIP_SOURCE_OPEN: return done(zip_source_open(s->inner));
    case ZIP_SOURCE_READ: {
      const zip_int64_t n = zip_source_read(s->inner, data, length);
      if (n > 0) *s->count += static_cast<uint64_t>(n);
      return n;
    }
    case ZIP_SOURCE_CLOSE: return done(zip_source_close(s->inner));
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &s->error);
      if (!st) return -1;
      return zip_source_stat(s->inner, st) < 0 ? -1 : static_cast<zip_int64_t>(sizeof(*st));
    }
    case ZIP_SOURCE_SEEK: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &s->error);
      if (!args) return -1;
      return done(zip_source_seek(s->inner, args->offset, args->whence));
    }
    case ZIP_SOURCE_TELL: return zip_source_tell(s->inner);
    case ZIP_SOURCE_ERROR:
      if (zip_error_code_zip(&s->error) != ZIP_ER_OK) return zip_error_to_data(&s->error, data, length);
      return zip_error_to_data(zip_source_error(s->inner), data, length);
    case ZIP_SOURCE_FREE:
      zip_source_free(s->inner);
      zip_error_fini(&s->error);
      delete s;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default: zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// Takes `inner` over (freed on failure too).
zip_source_t* counted(zip_source_t* inner, uint64_t* count, zip_error_t* error) {
  auto* s = new CountedSource{inner, count, {}};
  zip_error_init(&s->error);
  zip_source_t* source = zip_source_function_create(counted_source, s, error);
  if (!source) {
    zip_source_free(inner);
    zip_error_fini(&s->error);
    delete s;
  }
  return source;
}

}  // namespace

Result<void> check_entry_bounds(std::string_view name) {
  // Only the start of the name: all of one that breaks the bounds would swamp the message.
  const auto start = [&] {
    return std::string(name.substr(0, utf8_char_start(name, std::min<size_t>(name.size(), 80))));
  };
  if (name.size() > kMaxEntryNameBytes) return fail("归档条目路径过长(超过 {} 字节): {}…", kMaxEntryNameBytes, start());
  const size_t depth =
      1 + static_cast<size_t>(std::count_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }));
  if (depth > kMaxEntryDepth) return fail("归档条目路径过深(超过 {} 层): {}…", kMaxEntryDepth, start());
  return {};
}

Error archive_entry_missing_error(std::string_view name) { return Error{fmt::format("归档缺少条目 {}", name)}; }
Error archive_missing_error(std::string_view part) { return Error{fmt::format("归档缺少 {}", part)}; }
Error entry_too_large_error(const ArchiveLimits& limits, std::string_view name) {
  return Error{fmt::format("归档条目解压后超过 {} MiB: {}", limits.entry_bytes >> 20, name)};
}
Error archive_too_large_error(const ArchiveLimits& limits, std::string_view name) {
  return Error{fmt::format("归档解压后超过 {} MiB: {}", limits.total_bytes >> 20, name)};
}

struct ArchiveReader::Impl {
  std::string bytes;  // an archive opened from memory; libzip reads from it in place
  uint64_t source_bytes = 0;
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
  auto impl = std::make_unique<Impl>();
  source = counted(source, &impl->source_bytes, &error);
  if (!source) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail("cannot read {}: {}", path_to_utf8(path), text);
  }
  zip_error_fini(&error);
  return open_source(source, std::move(impl), limits);
}

Result<ArchiveReader> ArchiveReader::open_bytes(std::string bytes, ArchiveLimits limits) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  impl->source_bytes = impl->bytes.size();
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
  EntryNames taken;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(impl->archive, static_cast<zip_uint64_t>(i), 0);
    if (!name) return fail("{}", zip_strerror(impl->archive));
    names.emplace_back(name);
    if (Result<void> bounded = check_entry_bounds(names.back()); !bounded) return std::unexpected(bounded.error());
    if (Result<void> fresh = taken.take(names.back()); !fresh) return std::unexpected(fresh.error());
    impl->index.emplace(names.back(), static_cast<uint64_t>(i));
  }
  return ArchiveReader(std::move(impl), std::move(names), limits);
}

uint64_t ArchiveReader::source_bytes_read() const { return impl_->source_bytes; }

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
  const auto too_large = [&]() -> std::unexpected<Error> {
    if (limits_.total_bytes - total_ < limits_.entry_bytes) return std::unexpected(archive_too_large_error(limits_, name));
    return std::unexpected(entry_too_large_error(limits_, name));
  };

  // A size the headers give is trusted to keep an entry out, never to let it in: one that
  // declares more than the room is refused before anything is inflated, and what one that
  // declares less really unpacks to is counted, not held, until it is known to fit.
  const bool sized = (st.valid & ZIP_STAT_SIZE) != 0;
  if (sized && st.size > room) return too_large();
  const uint64_t expected = sized ? st.size : room;

  std::string data;
  if (!raw) {
    if (sized) data.reserve(static_cast<size_t>(expected));
    bool held = true;
    Result<uint64_t> produced = stream_entry(impl_->archive, index, 0, name, room, [&](std::string_view piece) {
      held = held && data.size() + piece.size() <= expected;
      if (held) append_within(data, piece, expected);
    });
    if (!produced) return std::unexpected(produced.error());
    if (*produced > room) return too_large();
    if (!held) {
      // The headers understated the size; the real one fits, so the entry is read again into
      // a buffer of that size.
      const uint64_t real = *produced;
      std::string().swap(data);
      data.reserve(static_cast<size_t>(real));
      produced = stream_entry(impl_->archive, index, 0, name, real, [&](std::string_view piece) { data.append(piece); });
      if (!produced) return std::unexpected(produced.error());
      if (*produced != real) return fail("归档条目两次读出的长度不同: {}", name);
    }
    total_ += data.size();
    return data;
  }

  // A raw stream is held compressed first; it is never longer than the limit lets it be
  // decoded to (Deflate64 and zstd both expand), except for a stored-block stream that ends
  // at the limit itself.
  const uint64_t cap = room + 1024;
  if (st.valid & ZIP_STAT_COMP_SIZE) data.reserve(static_cast<size_t>(std::min<uint64_t>(st.comp_size, cap)));
  Result<uint64_t> compressed = stream_entry(impl_->archive, index, ZIP_FL_COMPRESSED, name, cap,
                                             [&](std::string_view piece) { append_within(data, piece, cap); });
  if (!compressed) return std::unexpected(compressed.error());
  if (*compressed > cap) return too_large();
  // Past the room, the entry is too large; past a smaller size it declared, it is damaged.
  const auto passes = [&](std::string_view decoder) {
    if (expected < room) return fail("{}: 解压后超过声明的 {} 字节: {}", decoder, expected, name);
    return too_large();
  };
  {
    Result<std::string> decoded;
    if (method == ZIP_CM_DEFLATE64) {
      decoded = inflate_raw(data, InflateMode::deflate64, expected);
      if (!decoded && decoded.error().message.find("passes") != std::string::npos) return passes("Deflate64");
    } else if (own_lzma) {
      bool over = false;
      decoded = decode_lzma(data, method, expected, over);
      if (over) return passes("LZMA");
      if (decoded && (st.valid & ZIP_STAT_SIZE) && decoded->size() != st.size) {
        decoded = fail("LZMA: {} bytes instead of {}", decoded->size(), st.size);
      }
    } else {
      // One shot into the size the entry declares: the decoder writes no more than the buffer
      // holds.
      if (!sized) return too_large();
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
