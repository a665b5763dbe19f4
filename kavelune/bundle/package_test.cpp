// Scheme packages over the shipped scheme files (the source tree's data/schemas as the
// installation folder) and a temporary user scheme folder.
#include "kavelune/bundle/package.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/bundle/archive.h"
#include "kavelune/bundle/bundle_testing.h"
#include "kavelune/bundle/zip_writer.h"

namespace kavelune::bundle {
namespace {

// The tests pass this folder as the system directory and only read from it. Expected names,
// versions and missing dictionaries below depend on what it holds, so a change to the shipped
// schemes can change those lists.
const std::filesystem::path kShipped = std::filesystem::path(KV_SOURCE_DIR) / "data" / "schemas";

// Keeps the collection order instead of sorting, so comparing the result checks the order of the
// files as well as which ones were found.
std::vector<std::string> names_of(const std::vector<SchemaFileEntry>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.name);
  return out;
}

TEST(PackageTest, MetaWrittenAndRead) {
  PackageMeta meta{{"0.1.0", "windows", "2026-01-02T03:04:05+08:00"}, {"wubi86", "1.0"}, {{}, {}}};
  // Empty lists are still written, as `[]`, so both keys of the refs table appear even when
  // nothing is left out of the package.
  EXPECT_EQ(package_meta_toml(meta),
            "[package]\napp_version = \"0.1.0\"\nplatform = \"windows\"\ncreated_at = \"2026-01-02T03:04:05+08:00\"\n"
            "\n[schema]\nid = \"wubi86\"\nversion = \"1.0\"\n\n[refs]\nsystem = []\nmissing = []\n");
  meta.refs.missing = {"a.dict.yaml", "b.yaml"};
  meta.refs.system = {"one"};
  const std::string toml = package_meta_toml(meta);
  // The layout depends on the element count: one element stays on the key's line, while two go one
  // per line, indented by four spaces and with a trailing comma. The read below shows that the
  // parser accepts both forms.
  EXPECT_NE(toml.find("system = [\"one\"]\nmissing = [\n    \"a.dict.yaml\",\n    \"b.yaml\",\n]\n"), std::string::npos) << toml;
  EXPECT_EQ(parse_package_meta(toml).value(), meta);

  struct Case {
    const char* text;
    // An empty optional means the read must fail. A default PackageMeta means it succeeded and
    // found no known field, which is a different outcome.
    std::optional<PackageMeta> read;
  };
  // The positional array fills fields in declaration order, so two values set app_version and
  // platform and leave created_at empty. The lone byte 0xFF is not valid UTF-8 and is read as
  // U+FFFD (EF BF BD) instead of failing. A string where a list belongs, a number where a string
  // belongs and an unclosed table header each fail the whole read.
  const Case cases[] = {
      {"[schema]\nid = \"x\"\n", PackageMeta{{}, {"x", ""}, {}}},
      {"[package]\nextra = 1\n[other]\nk = 2\n", PackageMeta{}},
      {"package = [\"0.2\", \"windows\"]\n", PackageMeta{{"0.2", "windows", ""}, {}, {}}},
      {"[schema]\nid = \"\xff\"\n", PackageMeta{{}, {"\xEF\xBF\xBD", ""}, {}}},
      {"[refs]\nsystem = \"one\"\n", std::nullopt},
      {"[schema]\nid = 3\n", std::nullopt},
      {"[schema", std::nullopt},
  };
  for (const Case& c : cases) {
    Result<PackageMeta> read = parse_package_meta(c.text);
    // Turning the Result into an optional lets one comparison cover success and failure; the error
    // text itself is not compared.
    EXPECT_EQ(read ? std::optional(*read) : std::nullopt, c.read) << c.text;
  }
}

TEST(PackageTest, CollectsThroughBothFoldersInOrder) {
  kavelune::testing::TempDir user;
  // A user copy of a shipped scheme wins; a dictionary found only compiled is packed compiled.
  ASSERT_TRUE(replace_file(user / "pinyin_simp.schema.toml",
                           "[schema]\nid = \"pinyin_simp\"\n[engine]\ntype = \"pinyin\"\n[[dictionaries]]\nid = \"d\"\npath = \"shared.dict.yaml\"\n"));
  // The scheme above names shared.dict.yaml, which exists in neither folder, so the lookup has to
  // settle on this file. Its content is a dummy, since only the name and path matter to
  // collection.
  ASSERT_TRUE(replace_file(user / "shared.qdat", "q"));
  Result<SchemaFiles> files = collect_schema_files("wubi86_pinyin", user.path(), kShipped, true);
  ASSERT_TRUE(files) << files.error().message;
  // The root comes first, then its combined schemes, and the user's pinyin_simp is followed by its
  // own dictionary. The missing wubi86 dictionary takes no place here and is reported in `missing`
  // instead.
  EXPECT_EQ(names_of(files->files),
            (std::vector<std::string>{"wubi86_pinyin.schema.toml", "wubi86.schema.toml", "pinyin_simp.schema.toml", "shared.qdat"}));
  EXPECT_EQ(files->files[2].path, user / "pinyin_simp.schema.toml");
  EXPECT_EQ(files->schema_ids, (std::vector<std::string>{"wubi86_pinyin", "wubi86", "pinyin_simp"}));
  EXPECT_EQ(files->missing, (std::vector<std::string>{"wubi86.dict.yaml"}));  // the source tree has no tables

  // Without installation files a shipped sub-scheme is a reference, its files not followed.
  Result<SchemaFiles> own = collect_schema_files("wubi86_pinyin", user.path(), kShipped, false);
  ASSERT_TRUE(own);
  // The root itself is found only in the shipped folder, yet it is not listed as a reference.
  // pinyin_simp is absent too because the user folder has its own copy.
  EXPECT_EQ(own->system_refs, (std::vector<std::string>{"wubi86.schema.toml"}));

  Result<SchemaFiles> shuangpin = collect_schema_files("shuangpin_xiaohe", user.path(), kShipped, true);
  ASSERT_TRUE(shuangpin);
  // The layout file keeps its subfolder in the name, with a forward slash, since this name becomes
  // the archive entry.
  EXPECT_EQ(names_of(shuangpin->files), (std::vector<std::string>{"shuangpin_xiaohe.schema.toml", "shuangpin/xiaohe.toml"}));
  EXPECT_EQ(shuangpin->version, "1.0");

  // Two combined schemes sharing one dictionary, and a scheme that combines itself: each file once.
  ASSERT_TRUE(replace_file(user / "m.schema.toml", "[schema]\nid = \"m\"\n[engine]\ntype = \"mixed\"\n[engine.mixed]\nprimary_schema = \"m\"\nsecondary_schema = \"pinyin_simp\"\n[[dictionaries]]\nid = \"d\"\npath = \"shared.dict.yaml\"\n"));
  Result<SchemaFiles> mixed = collect_schema_files("m", user.path(), kShipped, true);
  ASSERT_TRUE(mixed) << mixed.error().message;
  // The scheme's own dictionary comes before the scheme it combines. pinyin_simp names the same
  // dictionary again, which adds no second entry.
  EXPECT_EQ(names_of(mixed->files), (std::vector<std::string>{"m.schema.toml", "shared.qdat", "pinyin_simp.schema.toml"}));

  // Names that would leave the scheme folder as entries are refused, found or not.
  ASSERT_TRUE(replace_file(user.path().parent_path() / (user.path().filename().string() + "-outside.dict.yaml"), "x"));
  // Both names point at files that exist, so the refusal must come from the name and not from a
  // failed lookup. The absolute path is refused even though its file lies inside the user folder.
  for (const std::string& bad : {"../" + user.path().filename().string() + "-outside.dict.yaml", (user / "shared.qdat").string()}) {
    // The path is a TOML literal string in single quotes, so backslashes in an absolute Windows
    // path are not read as escapes.
    ASSERT_TRUE(replace_file(user / "bad.schema.toml", fmt::format("[schema]\nid = \"bad\"\n[[dictionaries]]\nid = \"d\"\npath = '{}'\n", bad)));
    Result<SchemaFiles> refused = collect_schema_files("bad", user.path(), kShipped, true);
    ASSERT_FALSE(refused) << bad;
    EXPECT_NE(refused.error().message.find("方案引用的文件不在方案文件夹内"), std::string::npos) << refused.error().message;
  }
  // This file was written beside the temporary folder, not in it, so it is removed by hand.
  std::filesystem::remove(user.path().parent_path() / (user.path().filename().string() + "-outside.dict.yaml"));

  Result<SchemaFiles> none = collect_schema_files("nothing", user.path(), kShipped, true);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "方案文件不存在: nothing.schema.toml");
  // The position carries over between calls: the first returns "a" and moves to 1, the second
  // skips "b", returns "c" and moves to 3, and the third finds nothing left.
  size_t position = 0;
  const std::vector<std::string> ids{"a", "b", "c"};
  const std::set<std::string, std::less<>> set{"c.schema.toml", "a.schema.toml"};
  EXPECT_EQ(next_schema_with_file_in_set(ids, position, set), "a");
  EXPECT_EQ(next_schema_with_file_in_set(ids, position, set), "c");
  EXPECT_EQ(next_schema_with_file_in_set(ids, position, set), std::nullopt);
}

TEST(PackageTest, ExportPreviewImportRoundTrip) {
  kavelune::testing::TempDir dir;
  std::filesystem::create_directories(dir / "user");
  ASSERT_TRUE(replace_file(dir / "out.zip", "keep me"));
  Result<PackageExportOutcome> failed = export_scheme_package("nothing", dir / "user", kShipped, dir / "out.zip", "t");
  ASSERT_FALSE(failed);
  EXPECT_EQ(read_file(dir / "out.zip").value_or(""), "keep me");

  Result<PackageExportOutcome> out = export_scheme_package("shuangpin_xiaohe", dir / "user", kShipped, dir / "out.zip", "t");
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->packed, (std::vector<std::string>{"shuangpin_xiaohe.schema.toml", "shuangpin/xiaohe.toml"}));
  // A dictionary that is found nowhere does not fail the export; it is reported here and recorded
  // in the package's metadata.
  EXPECT_EQ(out->missing, (std::vector<std::string>{"pinyin_simp.dict.yaml"}));
  EXPECT_EQ(ArchiveReader::open(dir / "out.zip").value().names().front(), "package.toml");

  const auto target = dir / "schemas";
  Result<PackagePreview> preview = preview_scheme_package(dir / "out.zip", target);
  ASSERT_TRUE(preview) << preview.error().message;
  // Byte order reverses the packed order here, because '/' (0x2F) sorts before '_' (0x5F). The
  // target folder does not exist yet, so every file counts as an addition.
  EXPECT_EQ(preview->will_add, (std::vector<std::string>{"shuangpin/xiaohe.toml", "shuangpin_xiaohe.schema.toml"}));
  EXPECT_TRUE(preview_json(*preview).starts_with(R"({"conflicts":[],"missing":["pinyin_simp.dict.yaml"],"package":)"))
      << preview_json(*preview);

  std::vector<std::string> invalidated;
  auto remember = [&](std::string_view id) { invalidated.emplace_back(id); };
  Result<PackageImport> first = import_scheme_package(dir / "out.zip", target, false, remember);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->imported.size(), 2u);
  // The two fallbacks differ on purpose: if both reads failed, equal fallbacks would let the
  // comparison pass.
  EXPECT_EQ(read_file(target / "shuangpin" / "xiaohe.toml").value_or(""), read_file(kShipped / "shuangpin" / "xiaohe.toml").value_or("?"));
  ASSERT_TRUE(replace_file(target / "shuangpin_xiaohe.schema.toml", "edited"));
  Result<PackageImport> again = import_scheme_package(dir / "out.zip", target, false, remember);
  ASSERT_TRUE(again);
  // Without `replace`, existing files are conflicts and nothing is written, but the scheme id is
  // still reported.
  EXPECT_EQ(import_json(*again),
            R"({"conflicts":["shuangpin/xiaohe.toml","shuangpin_xiaohe.schema.toml"],"imported":[],"schemaIds":["shuangpin_xiaohe"]})");
  EXPECT_EQ(read_file(target / "shuangpin_xiaohe.schema.toml").value_or(""), "edited");
  ASSERT_TRUE(import_scheme_package(dir / "out.zip", target, true, remember));
  EXPECT_NE(read_file(target / "shuangpin_xiaohe.schema.toml").value_or(""), "edited");
  // One entry for each of the three imports, including the second, which wrote nothing.
  EXPECT_EQ(invalidated, (std::vector<std::string>{"shuangpin_xiaohe", "shuangpin_xiaohe", "shuangpin_xiaohe"}));
  for (const auto& e : std::filesystem::recursive_directory_iterator(target)) {
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
  }
}

// Every file and folder below `dir` with a file's bytes, to compare a folder before and after.
std::map<std::string, std::string> tree_of(const std::filesystem::path& dir) {
  // The map sorts by relative path, so the iteration order of the directory does not matter.
  // Folders are recorded too, so that an empty one left behind shows up as a difference.
  std::map<std::string, std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    tree[e.path().lexically_relative(dir).generic_string()] =
        e.is_directory() ? "/" : kavelune::testing::read_text(e.path());
  }
  return tree;
}

// An import that fails on the way (at the last entry, after every other one was staged and
// folders made for it) leaves the scheme folder as it was: the files it staged and the folders
// it made go, and the user's files, the one it would replace included, stay.
TEST(PackageTest, AFailedImportTakesAwayWhatItWrote) {
  using testing::raw_zip;
  using testing::RawEntry;
  struct Case {
    const char* what;
    const char* last;  // the package's last entry, which fails
    const char* error;
    std::function<void(const std::filesystem::path&)> plant;
  };
  // The second case looks only for the path in the message, not for a fixed wording.
  const Case cases[] = {
      {"a folder at the last file's name", "zz.txt", "无法覆盖文件夹: ",
       [](const std::filesystem::path& d) { std::filesystem::create_directories(d / "zz.txt" / "inner"); }},
      {"a file where the last file's folder goes", "zz/d.txt", "zz",
       [](const std::filesystem::path& d) { ASSERT_TRUE(replace_file(d / "zz", "mine too")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kavelune::testing::TempDir dir;
    const auto schemas = dir / "schemas";
    std::filesystem::create_directories(schemas);
    ASSERT_TRUE(replace_file(schemas / "b.dict.yaml", "mine"));
    c.plant(schemas);
    // Taken after planting, so the obstacle itself must survive the failed import as well.
    const auto before = tree_of(schemas);
    // The other names sort before "zz", so the failing entry is last in byte order as well as in
    // the archive. They cover a new file, a replaced one and one that needs two new folders.
    ASSERT_TRUE(replace_file(
        dir / "p.zip",
        raw_zip({RawEntry{.name = "a.schema.toml", .data = "new"}, RawEntry{.name = "b.dict.yaml", .data = "new"},
                 RawEntry{.name = "new/deep/c.txt", .data = "new"}, RawEntry{.name = c.last, .data = "new"}})));
    Result<PackageImport> imported = import_scheme_package(dir / "p.zip", schemas, true, {});
    ASSERT_FALSE(imported);
    EXPECT_NE(imported.error().message.find(c.error), std::string::npos) << imported.error().message;
    EXPECT_EQ(tree_of(schemas), before);
  }
}

TEST(PackageTest, CheckRefusals) {
  using testing::raw_zip;
  using testing::RawEntry;
  kavelune::testing::TempDir dir;
  struct Case {
    const char* what;
    std::vector<std::string> names;
    const char* result;  // the sorted list joined by ",", or the error
  };
  // Folder entries do not count as files, so "x.schema.toml/" is no root scheme. A manifest marks
  // a bundle only at the root, and it does so even beside a root scheme file. "nul.txt" is refused
  // because Windows reserves that device name with an extension too.
  const Case cases[] = {
      {"sorted by bytes", {"wubi86.schema.toml", "wubi86.dict.yaml", "package.toml", "sub/"}, "wubi86.dict.yaml,wubi86.schema.toml"},
      {"only a nested scheme", {"sub/x.schema.toml", "x.schema.toml/"}, "不是有效的方案包(根目录缺少 *.schema.toml)"},
      {"a bundle", {"manifest.toml", "config/config.toml"}, "该文件是整机备份包或旧格式归档,不是方案包"},
      {"a legacy manifest", {"a.schema.toml", "manifest.json"}, "该文件是整机备份包或旧格式归档,不是方案包"},
      {"a nested manifest is a file", {"a.schema.toml", "sub/manifest.toml"}, "a.schema.toml,sub/manifest.toml"},
      {"climbing", {"a.schema.toml", "../evil.dll"}, "非法条目(路径穿越): ../evil.dll"},
      {"a drive", {"C:/evil.dll", "a.schema.toml"}, "非法条目(路径穿越): C:/evil.dll"},
      {"a device", {"a.schema.toml", "nul.txt"}, "非法条目(文件名不可用): nul.txt"},
  };
  for (const Case& c : cases) {
    std::vector<RawEntry> entries;
    for (const std::string& name : c.names) entries.push_back(RawEntry{.name = name, .data = "x"});
    ASSERT_TRUE(replace_file(dir / "p.zip", raw_zip(entries)));
    Result<std::vector<std::string>> list = check_scheme_package(dir / "p.zip");
    std::string got;
    if (list) {
      for (const auto& n : *list) got += (got.empty() ? "" : ",") + n;
    } else {
      got = list.error().message;
    }
    EXPECT_EQ(got, c.result) << c.what;
    // Preview and import must refuse whatever the check refuses, and before creating the target
    // folder. The cases share one `dir`, so the last expectation relies on no case creating
    // "schemas".
    if (!list) {
      EXPECT_FALSE(preview_scheme_package(dir / "p.zip", dir / "schemas")) << c.what;
      EXPECT_FALSE(import_scheme_package(dir / "p.zip", dir / "schemas", true, {})) << c.what;
      EXPECT_FALSE(std::filesystem::exists(dir / "schemas")) << c.what;
    }
  }
  // A package without package.toml previews with an all-default record.
  ASSERT_TRUE(replace_file(dir / "p.zip", raw_zip({RawEntry{.name = "a.schema.toml", .data = "x"}})));
  Result<PackagePreview> bare = preview_scheme_package(dir / "p.zip", dir / "schemas");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->meta, PackageMeta{});
  // An existing folder at a target counts as existing.
  std::filesystem::create_directories(dir / "schemas" / "a.schema.toml");
  EXPECT_EQ(preview_scheme_package(dir / "p.zip", dir / "schemas").value().conflicts, (std::vector<std::string>{"a.schema.toml"}));
  // With `replace` off, the folder is reported as a conflict and the import succeeds. With it on,
  // a folder at a file's name is an error, as the failed import test shows.
  EXPECT_EQ(import_scheme_package(dir / "p.zip", dir / "schemas", false, {}).value().conflicts,
            (std::vector<std::string>{"a.schema.toml"}));
}

}  // namespace
}  // namespace kavelune::bundle
