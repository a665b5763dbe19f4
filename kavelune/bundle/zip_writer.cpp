#include "kavelune/bundle/zip_writer.h"

#include <zip.h>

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
  zip_source_t* target = nullptr;  // the in-memory archive, kept past zip_close
  zip_t* archive = nullptr;
  std::deque<std::string> contents;  // libzip reads them at zip_close
  std::set<std::string, std::less<>> names;
  ~Impl() {
    if (archive) zip_discard(archive);
    if (target) zip_source_free(target);
  }
};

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
  const std::string& held = impl_->contents.emplace_back(std::move(bytes));
  zip_source_t* source = zip_source_buffer(impl_->archive, held.data(), held.size(), 0);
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
