/*
 * Checks the manifest code from four sides: parsing of texts, a round trip through the written
 * forms, archives whose manifest cannot be used, and the writer's promise to leave nothing behind
 * before finish. Most inputs are one valid head with a single change, so a failing case points at
 * one rule. Error messages are compared word for word, which means a change of wording in
 * manifest.cpp has to be followed here.
 */
#include "kavelune/bundle/manifest.h"

#include <gtest/gtest.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/bundle/bundle_testing.h"

namespace kavelune::bundle {
namespace {

// Valid by itself and without contents. It ends in a newline and opens no table, so a test can
// append further root keys or `[[contents]]` items directly.
constexpr std::string_view kHead = R"(format = "kaveluneinput-bundle"
kind = "backup"
spec_version = 1
app_version = "0.1.0"
platform = "windows"
created_at = "2026-01-02T03:04:05.123+08:00"
)";

// Changes the first match only, and an empty `to` removes the text. `from` has to occur in the
// head: otherwise find returns npos and replace throws std::out_of_range.
std::string with(std::string_view from, std::string_view to) {
  std::string text(kHead);
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(ManifestTest, ReadTable) {
  struct Case {
    const char* what;
    std::string text;
    // `?` accepts any error, used where the wording comes from the TOML parser.
    const char* error;  // empty: reads
    // Compared only for the cases that read.
    size_t contents = 0;
  };
  const Case cases[] = {
      {"no contents", std::string(kHead), ""},
      {"version 0", with("spec_version = 1", "spec_version = 0"), ""},
      {"kind scheme", with("\"backup\"", "\"scheme\""), ""},
      {"extra keys", std::string(kHead) + "extra = 1\n[[contents]]\ntype = \"dict\"\npath = \"a\"\nsize = 5\n", "", 1},
      {"positional items", std::string(kHead) + "contents = [[\"phrase\", \"userdata/phrases.qdict\"], [\"dict\", \"d\", {schema = \"x\"}]]\n", "", 2},
      {"format with a space", with("bundle\"", "bundle \""), "非 KaveluneInput 归档(format=kaveluneinput-bundle )"},
      {"version 2", with("spec_version = 1", "spec_version = 2"), "归档版本过高(spec_version=2,当前支持 1),请升级 KaveluneInput"},
      {"no platform", with("platform = \"windows\"\n", ""), "missing field `platform`"},
      {"two missing, first reported", with("kind = \"backup\"\nspec_version = 1\n", ""), "missing field `kind`"},
      {"unknown kind", with("\"backup\"", "\"full\""), "unknown variant `full`, expected `scheme` or `backup`"},
      {"item without path", std::string(kHead) + "[[contents]]\ntype = \"dict\"\n", "missing field `path`"},
      {"not TOML", "format = ", "?"},
  };
  for (const Case& c : cases) {
    Result<Manifest> m = parse_manifest(c.text);
    // Wrapped in a string_view so that the text is tested; comparing the bare pointers would not
    // do that.
    if (std::string_view(c.error).empty()) {
      ASSERT_TRUE(m) << c.what << ": " << m.error().message;
      EXPECT_EQ(m->contents.size(), c.contents) << c.what;
    } else {
      ASSERT_FALSE(m) << c.what;
      if (std::string_view(c.error) != "?") {
        EXPECT_EQ(m.error().message, c.error) << c.what;
      }
    }
  }
  // Index 4 is the `positional items` row, so a row inserted above it has to move this number. The
  // inline table in the third place of its second item must arrive as that entry's meta.
  Result<Manifest> positional = parse_manifest(cases[4].text);
  ASSERT_TRUE(positional);
  EXPECT_EQ(scheme_of_meta(positional->contents[1].meta), "x");
}

// The third path holds a quotation mark, a backslash and Chinese characters, so the round trip
// also covers the escaping of TOML strings.
TEST(ManifestTest, WrittenFormsReadBack) {
  Manifest m;
  m.created_at = "2026-01-02T03:04:05+08:00";
  m.contents = {{"dict", "userdata/user_words/wubi86.qdict", scheme_meta("wubi86")},
                {"phrase", "userdata/phrases.qdict", ""},
                {"theme_file", "themes/引号\"与\\反斜杠.toml", ""}};
  const std::string toml = manifest_toml(m);
  // Fixes the layout: the meta header has to follow type and path, or those keys would fall into
  // the meta table.
  EXPECT_NE(toml.find("\n[[contents]]\ntype = \"dict\"\npath = \"userdata/user_words/wubi86.qdict\"\n\n[contents.meta]\nschema = \"wubi86\"\n"),
            std::string::npos)
      << toml;
  Result<Manifest> back = parse_manifest(toml);
  ASSERT_TRUE(back) << back.error().message;
  // Equality includes the meta text, so the JSON dumped after reading must match scheme_meta
  // character for character.
  EXPECT_EQ(*back, m);
  // The second entry shows that an empty meta leaves out the key instead of writing null.
  EXPECT_TRUE(manifest_json(m).starts_with(
      R"({"app_version":"0.1.0","contents":[{"meta":{"schema":"wubi86"},"path":"userdata/user_words/wubi86.qdict","type":"dict"},{"path":"userdata/phrases.qdict","type":"phrase"},)"))
      << manifest_json(m);
  Manifest empty;
  EXPECT_NE(manifest_toml(empty).find("contents = []\n"), std::string::npos);
  // created_at is empty here and still reads, because the parser asks only that the field is
  // present and is a string.
  EXPECT_TRUE(parse_manifest(manifest_toml(empty)));
}

TEST(ManifestTest, ArchivesWithoutAUsableManifest) {
  using testing::raw_zip;
  using testing::RawEntry;
  struct Case {
    const char* what;
    std::string archive;
    const char* error;
  };
  // Entry names are matched with their case, so `Manifest.toml` counts as missing. In the last row
  // the bad byte sits in a TOML comment, so no key or value is affected and the byte check alone
  // has to refuse it.
  const Case cases[] = {
      {"no manifest", raw_zip({RawEntry{.name = "userdata/phrases.qdict", .data = "x"}}), "归档缺少 manifest.toml"},
      {"manifest of another case", raw_zip({RawEntry{.name = "Manifest.toml", .data = std::string(kHead)}}),
       "归档缺少 manifest.toml"},
      {"manifest encrypted", raw_zip({RawEntry{.name = "manifest.toml", .data = std::string(kHead), .flags = 0x0801}}),
       "归档缺少 manifest.toml"},
      {"bad checksum", raw_zip({RawEntry{.name = "manifest.toml", .data = std::string(kHead), .crc = 7, .auto_crc = false}}),
       "Invalid checksum"},
      {"not UTF-8", raw_zip({RawEntry{.name = "manifest.toml", .data = std::string(kHead) + "# \xff\n"}}),
       "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    Result<ArchiveReader> archive = ArchiveReader::open_bytes(c.archive);
    // Each archive opens as a zip, so the error tested below comes from reading the manifest and
    // not from opening the file.
    ASSERT_TRUE(archive) << c.what;
    Result<Manifest> m = read_bundle_manifest(*archive);
    ASSERT_FALSE(m) << c.what;
    EXPECT_EQ(m.error().message, c.error) << c.what;
  }
}

TEST(ManifestTest, AWriterLeavesNothingUntilFinished) {
  kavelune::testing::TempDir dir;
  // The folder `new` is not created by the test, so finish has to make it.
  const auto out = dir / "new" / "b.zip";
  {
    // This writer goes out of scope without finish, with one entry accepted and one refused as a
    // duplicate.
    Result<BundleWriter> w = BundleWriter::open(out, "t");
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->add_entry("userdata/phrases.qdict", "x", "phrase"));
    Result<void> twice = w->add_entry("userdata/phrases.qdict", "y", "phrase");
    ASSERT_FALSE(twice);
    EXPECT_EQ(w->manifest().contents.size(), 1u);
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  Result<BundleWriter> w = BundleWriter::open(out, "t");
  ASSERT_TRUE(w->add_entry("userdata/freq/x.jsonl", "", "freq", scheme_meta("x")));
  ASSERT_TRUE(w->finish());
  Result<Manifest> m = read_bundle_manifest(out);
  ASSERT_TRUE(m) << m.error().message;
  ASSERT_EQ(m->contents.size(), 1u);
  EXPECT_EQ(m->contents[0], (ContentEntry{"freq", "userdata/freq/x.jsonl", R"({"schema":"x"})"}));
  Result<ArchiveReader> archive = ArchiveReader::open(out);
  ASSERT_TRUE(archive);
  // The manifest comes last because it lists everything added before it.
  EXPECT_EQ(archive->names().back(), "manifest.toml");
  // The entry was added with no bytes; the fallback `?` tells a failed read from a correctly empty
  // one.
  EXPECT_EQ(archive->read("userdata/freq/x.jsonl").value_or("?"), "");
}

}  // namespace
}  // namespace kavelune::bundle
