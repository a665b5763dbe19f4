#include "kavelune/bundle/archive.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zip.h>
#include <zstd.h>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bundle/bundle_testing.h"
#include "kavelune/bundle/entry_path.h"
#include "kavelune/bundle/package.h"
#include "kavelune/bundle/zip_writer.h"
#include "kavelune/platform/file_ops.h"

namespace kavelune::bundle {
namespace {

using testing::raw_zip;
using testing::RawEntry;

const std::string kText = [] {
  std::string s;
  for (int i = 0; i < 3000; ++i) s += "wubi86\t工\t" + std::to_string(i) + "\n";
  return s;
}();

// An archive written by libzip itself with the given method.
std::string libzip_archive(const std::string& name, const std::string& data, int32_t method) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(target);
  zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
  const zip_int64_t i = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  zip_set_file_compression(za, static_cast<zip_uint64_t>(i), method, 0);
  EXPECT_EQ(zip_close(za), 0) << zip_strerror(za);
  zip_stat_t st;
  zip_source_stat(target, &st);
  std::string out(st.size, '\0');
  zip_source_open(target);
  zip_source_read(target, out.data(), out.size());
  zip_source_close(target);
  zip_source_free(target);
  zip_error_fini(&error);
  return out;
}

std::string zstd_of(const std::string& plain) {
  std::string out(ZSTD_compressBound(plain.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), plain.data(), plain.size(), 3));
  return out;
}

std::string xz_of(const std::string& plain) {
  std::string out(lzma_stream_buffer_bound(plain.size()), '\0');
  size_t pos = 0;
  lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(plain.data()), plain.size(),
                          reinterpret_cast<uint8_t*>(out.data()), &pos, out.size());
  out.resize(pos);
  return out;
}

// The zip form of LZMA: version 9.20, five bytes of properties, raw LZMA1 with an end marker.
std::string zip_lzma_of(const std::string& plain) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint32_t props_size = 0;
  lzma_properties_size(&props_size, filters);
  std::string props(props_size, '\0');
  lzma_properties_encode(filters, reinterpret_cast<uint8_t*>(props.data()));
  std::string body(plain.size() + plain.size() / 2 + 1024, '\0');
  size_t pos = 0;
  lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(plain.data()), plain.size(),
                         reinterpret_cast<uint8_t*>(body.data()), &pos, body.size());
  body.resize(pos);
  return std::string("\x09\x14", 2) + static_cast<char>(props_size) + '\0' + props + body;
}

Result<std::string> read_one(std::string archive, std::string_view name, ArchiveLimits limits = {}) {
  Result<ArchiveReader> reader = ArchiveReader::open_bytes(std::move(archive), limits);
  if (!reader) return std::unexpected(reader.error());
  return reader->read(name);
}

TEST(ArchiveTest, ReadsEveryMethod) {
  struct Case {
    const char* what;
    std::string archive;
    std::string name;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"stored", raw_zip({RawEntry{.name = "a.txt", .data = kText}}), "a.txt", kText},
      {"deflate", raw_zip({RawEntry{.name = "a.txt", .data = testing::zlib_deflate(kText), .method = 8, .plain = kText}}),
       "a.txt", kText},
      {"zstandard", raw_zip({RawEntry{.name = "a.txt", .data = zstd_of(kText), .method = 93, .plain = kText}}), "a.txt",
       kText},
  };
  ASSERT_TRUE(zip_compression_method_supported(ZIP_CM_BZIP2, 1));
  cases.push_back({"bzip2", libzip_archive("a.txt", kText, ZIP_CM_BZIP2), "a.txt", kText});
  cases.push_back({"xz", raw_zip({RawEntry{.name = "a.txt", .data = xz_of(kText), .method = 95, .plain = kText}}), "a.txt", kText});
  cases.push_back({"lzma", raw_zip({RawEntry{.name = "a.txt", .data = zip_lzma_of(kText), .method = 14, .flags = 0x0802, .plain = kText}}),
                   "a.txt", kText});
  // Deflate64 as 7-Zip writes it (7zz a -tzip -mm=Deflate64 -mx=9), distances past 32 KiB included.
  Result<std::string> d64 = read_file(std::filesystem::path(KV_BUNDLE_TESTDATA) / "deflate64.zip");
  ASSERT_TRUE(d64) << d64.error().message;
  cases.push_back({"deflate64", *d64, "big.txt", {}});
  for (const Case& c : cases) {
    Result<std::string> out = read_one(c.archive, c.name);
    ASSERT_TRUE(out) << c.what << ": " << out.error().message;
    if (c.expected.empty()) {
      EXPECT_EQ(out->size(), 445629u) << c.what;
    } else {
      EXPECT_EQ(*out, c.expected) << c.what;
    }
  }
}

TEST(ArchiveTest, RefusesBadChecksumsEncryptionAndUnknownMethods) {
  struct Case {
    const char* what;
    RawEntry entry;
    const char* message;
  };
  const Case cases[] = {
      {"stored, wrong CRC", RawEntry{.name = "a", .data = kText, .crc = 1, .auto_crc = false}, "Invalid checksum"},
      {"deflate, wrong CRC",
       RawEntry{.name = "a", .data = testing::zlib_deflate(kText), .method = 8, .size = kText.size(), .crc = 1,
                .auto_crc = false},
       "Invalid checksum"},
      {"zstandard, wrong CRC",
       RawEntry{.name = "a", .data = zstd_of(kText), .method = 93, .size = kText.size(), .crc = 1, .auto_crc = false},
       "Invalid checksum"},
      {"encrypted", RawEntry{.name = "a", .data = kText, .flags = 0x0801}, "已加密"},
      {"unknown method (PPMd)", RawEntry{.name = "a", .data = kText, .method = 98}, "不受支持"},
  };
  for (const Case& c : cases) {
    Result<std::string> out = read_one(raw_zip({c.entry}), "a");
    ASSERT_FALSE(out) << c.what;
    EXPECT_NE(out.error().message.find(c.message), std::string::npos) << c.what << ": " << out.error().message;
  }
}

TEST(ArchiveTest, LimitsCountWhatTheDecodersProduce) {
  const std::string zeros(3 << 20, '\0');
  const ArchiveLimits small{.entry_bytes = 1 << 20, .total_bytes = 5 << 20, .entries = 3};
  // The headers understate the size: the limit must still hold.
  RawEntry lying{.name = "bomb", .data = testing::zlib_deflate(zeros), .method = 8, .plain = zeros};
  lying.auto_crc = false;
  lying.size = 10;
  lying.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size()));
  struct Case {
    const char* what;
    std::string archive;
    const char* message;
  };
  const Case cases[] = {
      {"deflate by ratio", raw_zip({RawEntry{.name = "bomb", .data = testing::zlib_deflate(zeros), .method = 8, .plain = zeros}}),
       "超过 1 MiB"},
      {"sizes in the headers understated", raw_zip({lying}), ""},
      {"zstandard by ratio", raw_zip({RawEntry{.name = "bomb", .data = zstd_of(zeros), .method = 93, .plain = zeros}}),
       "超过 1 MiB"},
      {"xz by ratio", raw_zip({RawEntry{.name = "bomb", .data = xz_of(zeros), .method = 95, .plain = zeros}}), "超过 1 MiB"},
  };
  for (const Case& c : cases) {
    Result<std::string> out = read_one(c.archive, "bomb", small);
    ASSERT_FALSE(out) << c.what;
    EXPECT_NE(out.error().message.find(c.message), std::string::npos) << c.what << ": " << out.error().message;
  }
  // Understated but within the limit: what libzip decodes is read again into a buffer of its
  // real size; the entries decoded here must keep to what they declare.
  const std::string half(700 << 10, 'q');
  const auto understated = [&](uint16_t method, std::string data) {
    RawEntry e{.name = "e", .data = std::move(data), .method = method, .plain = half};
    e.auto_crc = false;
    e.size = 1000;
    e.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(half.data()), half.size()));
    return raw_zip({e});
  };
  // (XZ is libzip's where it was built with liblzma, as for Windows, and ours natively.)
  for (auto [method, data] : {std::pair<uint16_t, std::string>{8, testing::zlib_deflate(half)}, {93, zstd_of(half)},
                              {95, xz_of(half)}}) {
    Result<std::string> out = read_one(understated(method, data), "e", small);
    if (method == 8 || (method == 95 && zip_compression_method_supported(ZIP_CM_XZ, 0))) {
      ASSERT_TRUE(out) << method << ": " << out.error().message;
      EXPECT_TRUE(*out == half) << method << ": " << out->size() << " bytes";
    } else {
      EXPECT_FALSE(out) << method;
    }
  }
  // By count: the open refuses more entries than the limit.
  std::vector<RawEntry> many;
  for (int i = 0; i < 4; ++i) many.push_back(RawEntry{.name = "e" + std::to_string(i), .data = "x"});
  Result<ArchiveReader> crowded = ArchiveReader::open_bytes(raw_zip(many), small);
  ASSERT_FALSE(crowded);
  EXPECT_NE(crowded.error().message.find("归档条目过多"), std::string::npos) << crowded.error().message;
  // In total: each entry passes alone, together they pass the archive's limit.
  const std::string mib(900 << 10, 'z');
  std::vector<RawEntry> parts;
  for (int i = 0; i < 3; ++i) parts.push_back(RawEntry{.name = "p" + std::to_string(i), .data = testing::zlib_deflate(mib), .method = 8, .plain = mib});
  Result<ArchiveReader> reader =
      ArchiveReader::open_bytes(raw_zip(parts), ArchiveLimits{.entry_bytes = 1 << 20, .total_bytes = 2 << 20, .entries = 3});
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->read("p0"));
  EXPECT_TRUE(reader->read("p1"));
  Result<std::string> third = reader->read("p2");
  ASSERT_FALSE(third);
  EXPECT_NE(third.error().message.find("归档解压后超过 2 MiB"), std::string::npos) << third.error().message;
}

TEST(ArchiveTest, NamesAreExactAndNeverTwinsOnWindows) {
  Result<ArchiveReader> reader = ArchiveReader::open_bytes(raw_zip({RawEntry{.name = "Config/A.toml", .data = "x"}}));
  ASSERT_TRUE(reader);
  Result<std::string> other_case = reader->read("config/a.toml");
  ASSERT_FALSE(other_case);
  EXPECT_EQ(other_case.error().message, "归档缺少条目 config/a.toml");
  for (auto [a, b] : {std::pair{"schemas/A.toml", "schemas/a.toml"}, std::pair{"schemas\\x.toml", "schemas/x.toml"},
                      std::pair{"themes/Ä.toml", "themes/ä.toml"}}) {
    Result<ArchiveReader> twins =
        ArchiveReader::open_bytes(raw_zip({RawEntry{.name = a, .data = "1"}, RawEntry{.name = b, .data = "2"}}));
    ASSERT_FALSE(twins) << a;
    EXPECT_NE(twins.error().message.find("重名"), std::string::npos) << twins.error().message;
  }
  // libzip itself refuses a name twice, and an archive that is no zip.
  EXPECT_FALSE(ArchiveReader::open_bytes(raw_zip({RawEntry{.name = "a", .data = "1"}, RawEntry{.name = "a", .data = "2"}})));
  EXPECT_FALSE(ArchiveReader::open_bytes("not a zip archive"));
}

// A name past the depth or length bound is refused when the archive opens, before any step
// makes a path of it: a restore of a bundle, a package's check and import alike. At the bound a
// name passes. A backup leaves out a file whose name would be past it, as its restore would
// refuse it.
TEST(ArchiveTest, NamesPastTheDepthOrLengthBoundAreRefused) {
  const auto deep = [](size_t parts, char separator) {
    std::string name;
    for (size_t i = 1; i < parts; ++i) name += std::string("a") + separator;
    return name + "x.toml";
  };
  struct Case {
    std::string name;
    const char* error;  // the start of the refusal, or "" for none
  };
  const Case cases[] = {
      {deep(kMaxEntryDepth, '/'), ""},
      {deep(kMaxEntryDepth + 1, '/'), "归档条目路径过深(超过 64 层): a/a/a/"},
      {deep(kMaxEntryDepth + 1, '\\'), "归档条目路径过深(超过 64 层): a\\a\\"},
      {deep(32'700, '/'), "归档条目路径过长(超过 1024 字节): a/a/a/"},
      {std::string(kMaxEntryNameBytes - 5, 'n') + ".toml", ""},
      {std::string(kMaxEntryNameBytes - 4, 'n') + ".toml", "归档条目路径过长(超过 1024 字节): nnnn"},
      {"themes/" +
           [] {
             std::string many;
             while (many.size() < kMaxEntryNameBytes) many += "字";
             return many;
           }(),
       "归档条目路径过长(超过 1024 字节): themes/字字"},
  };
  kavelune::testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    const std::string zip =
        raw_zip({RawEntry{.name = "a.schema.toml", .data = "x"}, RawEntry{.name = c.name, .data = "x"}});
    Result<ArchiveReader> reader = ArchiveReader::open_bytes(zip);
    ASSERT_TRUE(replace_file(dir / "p.zip", zip));
    Result<std::vector<std::string>> package = check_scheme_package(dir / "p.zip");
    if (*c.error == 0) {
      EXPECT_TRUE(reader) << reader.error().message;
      EXPECT_TRUE(package) << package.error().message;
      continue;
    }
    ASSERT_FALSE(reader);
    EXPECT_TRUE(reader.error().message.starts_with(c.error)) << reader.error().message;
    EXPECT_LT(reader.error().message.size(), 200u);  // the name's start, not all of it
    ASSERT_FALSE(package);
    EXPECT_EQ(package.error().message, reader.error().message);
    EXPECT_FALSE(import_scheme_package(dir / "p.zip", dir / "schemas", true, {}));
    EXPECT_FALSE(std::filesystem::exists(dir / "schemas"));
  }
}

TEST(ArchiveTest, WrittenArchivesReadBack) {
  kavelune::testing::TempDir dir;
  Result<ZipWriter> writer = ZipWriter::create();
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->add("userdata/词.qdict", kText, dos_time_utc(0)));
  ASSERT_TRUE(writer->add("empty", "", dos_time_now()));
  // Large enough for many Deflate blocks, varied enough not to shrink to nothing.
  std::string large;
  for (uint32_t i = 0; large.size() < (700u << 10); ++i) large += fmt::format("{}\t词{}\n", i * 2654435761u, i % 977);
  ASSERT_TRUE(writer->add("large.txt", large, dos_time_now()));
  Result<void> twice = writer->add("empty", "again", dos_time_now());
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message, "Duplicate filename: empty");
  ASSERT_TRUE(writer->finish_to(dir / "out" / "b.zip"));
  Result<std::string> back = read_zip_entry(dir / "out" / "b.zip", "userdata/词.qdict");
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, kText);
  EXPECT_EQ(read_zip_entry(dir / "out" / "b.zip", "empty").value_or("?"), "");
  EXPECT_EQ(read_zip_entry(dir / "out" / "b.zip", "large.txt").value_or("?"), large);
  EXPECT_LT(std::filesystem::file_size(dir / "out" / "b.zip"), large.size() / 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "b.zip.kaveluneinput.tmp"));
}

// Opened from a file, the reader reads through it: a folder of any name (the wide path on
// Windows), and a file of gigabytes that is no archive refused from its last bytes alone, where
// reading it whole first would have taken that much memory.
TEST(ArchiveTest, FilesAreReadThroughNotLoaded) {
  kavelune::testing::TempDir dir;
  const std::filesystem::path folder = dir.path() / path_from_utf8("备份 Ünï");
  Result<ZipWriter> writer = ZipWriter::create();
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->add("a.txt", kText, dos_time_now()));
  ASSERT_TRUE(writer->finish_to(folder / path_from_utf8("词库.zip")));
  Result<ArchiveReader> reader = ArchiveReader::open(folder / path_from_utf8("词库.zip"));
  ASSERT_TRUE(reader) << reader.error().message;
  EXPECT_EQ(reader->read("a.txt").value_or("?"), kText);

  EXPECT_LT(reader->source_bytes_read(), 64u << 10);

  const std::filesystem::path huge = folder / "huge.zip";
  ASSERT_TRUE(replace_file(huge, "PK"));
  std::filesystem::resize_file(huge, uint64_t{6} << 30);  // sparse where the file system allows
  Result<ArchiveReader> refused = ArchiveReader::open(huge);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Not a zip archive");

  // An archive of almost 4 GiB, its one stored entry a hole: the open reads its ends, and the
  // entry, far past the limit, is refused from its size before any of it is read.
  const std::filesystem::path large = folder / "large.zip";
  const uint64_t size = 0xF0000000u;
  RawEntry entry{.name = "big.bin", .size = size, .auto_crc = false};
  std::string local = raw_zip({entry});
  const std::string central = local.substr(30 + entry.name.size());
  local.resize(30 + entry.name.size());
  // The central directory's offset field follows the entry now.
  std::string tail = central;
  const uint64_t cd_offset = local.size() + size;
  for (int i = 0; i < 4; ++i) tail[tail.size() - 6 + i] = static_cast<char>((cd_offset >> (8 * i)) & 0xFF);
  // The central record's sizes too.
  for (int i = 0; i < 4; ++i) {
    tail[20 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    local[18 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  }
  ASSERT_TRUE(replace_file(large, local));
  std::filesystem::resize_file(large, cd_offset);
  ASSERT_EQ(platform::append_file_no_follow(large, tail), 0u);
  Result<ArchiveReader> opened = ArchiveReader::open(large);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(opened->names(), std::vector<std::string>{"big.bin"});
  Result<std::string> big = opened->read("big.bin");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message, "归档条目解压后超过 256 MiB: big.bin");
  EXPECT_LT(opened->source_bytes_read(), 1u << 20);

  Result<ArchiveReader> missing = ArchiveReader::open(folder / "none.zip");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("cannot open ")) << missing.error().message;
}

TEST(ArchiveTest, DosTimesAreUtcAndClamped) {
  EXPECT_EQ(dos_time_utc(0), DosTime{});  // 1970 is before the DOS epoch
  // 2024-02-29 13:45:59 UTC: seconds in two-second steps.
  EXPECT_EQ(dos_time_utc(1709214359), (DosTime{static_cast<uint16_t>((13 << 11) | (45 << 5) | 29),
                                                static_cast<uint16_t>((44 << 9) | (2 << 5) | 29)}));
  EXPECT_EQ(dos_time_utc(int64_t{4354819200}), DosTime{});  // 2108-01-01
}

}  // namespace
}  // namespace kavelune::bundle
