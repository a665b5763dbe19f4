#include "kavelune/bundle/zip_writer.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <set>
#include <system_error>

#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"

namespace kavelune::bundle {

DosTime dos_time_utc(int64_t unix_seconds) {
  const int64_t days = unix_seconds >= 0 ? unix_seconds / 86400 : (unix_seconds - 86399) / 86400;
  const int64_t secs = unix_seconds - days * 86400;
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  if (year < 1980 || year > 2107) return DosTime{};
  DosTime out;
  out.date = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  out.time = static_cast<uint16_t>(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
  return out;
}

DosTime dos_time_now() { return dos_time_utc(static_cast<int64_t>(std::time(nullptr))); }

struct ZipWriter::Impl {
  // An entry compressed when it is added, so that the writer holds the compressed bytes of each
  // entry rather than every entry whole until the archive is closed.
  struct Deflated {
    std::string data;  // raw Deflate at level 6
    uint64_t size = 0;
    uint32_t crc = 0;
    uint64_t offset = 0;  // where the next read starts
    zip_error_t error{ZIP_ER_OK, 0, nullptr};
  };
  zip_source_t* target = nullptr;  // the in-memory archive, kept past zip_close
  zip_t* archive = nullptr;
  std::deque<Deflated> contents;  // libzip reads them at zip_close
  std::set<std::string, std::less<>> names;

  static Result<Deflated> deflate_level6(std::string_view in);
  // Serves a `Deflated` to libzip as data that is already compressed: its stat names the
  // method, the sizes and the CRC, so that zip_close copies the bytes as they are.
  static zip_int64_t deflated_source(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command);
  ~Impl() {
    if (archive) zip_discard(archive);
    if (target) zip_source_free(target);
  }
};

Result<ZipWriter::Impl::Deflated> ZipWriter::Impl::deflate_level6(std::string_view in) {
  Deflated out;
  out.size = in.size();
  out.crc = static_cast<uint32_t>(crc32_z(0L, reinterpret_cast<const Bytef*>(in.data()), in.size()));
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return fail("deflate: cannot start");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  // Our texts shrink to a quarter or less; the buffer grows when one does not.
  out.data.resize(in.size() / 4 + 64);
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (z.total_out == out.data.size()) out.data.resize(out.data.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(out.data.data() + z.total_out);
    z.avail_out = static_cast<uInt>(out.data.size() - z.total_out);
    rc = deflate(&z, Z_FINISH);
  }
  out.data.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return fail("deflate: {}", rc);
  out.data.shrink_to_fit();
  return out;
}

zip_int64_t ZipWriter::Impl::deflated_source(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* entry = static_cast<Deflated*>(user);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      entry->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const uint64_t n = std::min<uint64_t>(length, entry->data.size() - entry->offset);
      std::memcpy(data, entry->data.data() + entry->offset, static_cast<size_t>(n));
      entry->offset += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = entry->size;
      st->comp_size = entry->data.size();
      st->crc = entry->crc;
      st->comp_method = ZIP_CM_DEFLATE;
      st->encryption_method = ZIP_EM_NONE;
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&entry->error, data, length);
    case ZIP_SOURCE_FREE:
      entry->data = std::string();  // its bytes are in the archive now
      zip_error_fini(&entry->error);
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&entry->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

ZipWriter::ZipWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

Result<ZipWriter> ZipWriter::create() {
  auto impl = std::make_unique<Impl>();
  zip_error_t error;
  zip_error_init(&error);
  impl->target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (impl->target) {
    zip_source_keep(impl->target);
    impl->archive = zip_open_from_source(impl->target, ZIP_TRUNCATE, &error);
    if (!impl->archive) zip_source_free(impl->target);  // the reference the open did not take
  }
  if (!impl->archive) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail("{}", text);
  }
  zip_error_fini(&error);
  return ZipWriter(std::move(impl));
}

Result<void> ZipWriter::add(std::string_view name, std::string bytes, DosTime when) {
  if (!impl_ || !impl_->archive) return fail("the archive is already finished");
  if (impl_->names.contains(name)) return fail("Duplicate filename: {}", name);
  if (bytes.size() >= (uint64_t{1} << 32)) return fail("Large file option has not been set");
  zip_source_t* source = nullptr;
  if (bytes.empty()) {
    // libzip stores an empty entry as it is.
    source = zip_source_buffer(impl_->archive, nullptr, 0, 0);
  } else {
    Result<Impl::Deflated> deflated = Impl::deflate_level6(bytes);
    if (!deflated) return std::unexpected(deflated.error());
    bytes = std::string();
    source = zip_source_function(impl_->archive, Impl::deflated_source, &impl_->contents.emplace_back(std::move(*deflated)));
  }
  if (!source) return fail("{}", zip_strerror(impl_->archive));
  const zip_int64_t index = zip_file_add(impl_->archive, std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return fail("{}", zip_strerror(impl_->archive));
  }
  const auto i = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(impl_->archive, i, ZIP_CM_DEFLATE, 6) != 0 ||
      zip_file_set_dostime(impl_->archive, i, when.time, when.date, 0) != 0 ||
      zip_file_set_external_attributes(impl_->archive, i, 0, ZIP_OPSYS_UNIX, (0100644u) << 16) != 0) {
    return fail("{}", zip_strerror(impl_->archive));
  }
  impl_->names.emplace(name);
  return {};
}

Result<std::string> ZipWriter::finish() {
  if (!impl_ || !impl_->archive) return fail("the archive is already finished");
  if (zip_close(impl_->archive) != 0) return fail("{}", zip_strerror(impl_->archive));
  impl_->archive = nullptr;
  impl_->contents.clear();
  zip_source_t* source = impl_->target;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(source) != 0) {
    return fail("{}", zip_error_strerror(zip_source_error(source)));
  }
  std::string out(static_cast<size_t>(st.size), '\0');
  const zip_int64_t n = out.empty() ? 0 : zip_source_read(source, out.data(), out.size());
  zip_source_close(source);
  if (n < 0 || static_cast<uint64_t>(n) != st.size) return fail("{}", zip_error_strerror(zip_source_error(source)));
  return out;
}

Result<void> ZipWriter::finish_to(const std::filesystem::path& path) {
  Result<std::string> bytes = finish();
  if (!bytes) return std::unexpected(bytes.error());
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail("cannot create {}: {}", path_to_utf8(path.parent_path()), ec.message());
  }
  std::filesystem::path temp = path;
  temp += ".kaveluneinput.tmp";
  return replace_file(path, *bytes, temp);
}

}  // namespace kavelune::bundle
