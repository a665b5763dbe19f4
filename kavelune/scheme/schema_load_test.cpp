// Locating and loading: user over installed files, overrides, refused ids and resource paths,
// the warnings, and the shipped scheme files.
#include "kavelune/scheme/schema_load.h"

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <mutex>

#include <gtest/gtest.h>

#include "kavelune/base/log.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/scheme/schema_override.h"

namespace kavelune::scheme {
namespace {

namespace fs = std::filesystem;
using kavelune::testing::TempDir;

// Log sink that appends to a string it shares with LogCapture. Shared ownership keeps the string
// alive for whichever of the two lasts longer, since the logger takes the sink by unique_ptr.
class Capture : public log::ByteWriter {
 public:
  explicit Capture(std::shared_ptr<std::string> out) : out_(std::move(out)) {}
  void write(std::string_view bytes) override { *out_ += bytes; }

 private:
  std::shared_ptr<std::string> out_;
};

// Installs a logger that keeps the lines; `text()` flushes and returns them.
struct LogCapture {
  // Initialized before the constructor body runs, which hands this pointer to the sink.
  std::shared_ptr<std::string> lines = std::make_shared<std::string>();
  LogCapture() { log::install({log::Filter{log::Level::debug, {}}}, std::make_unique<Capture>(lines)); }
  std::string text() {
    log::flush();
    return *lines;
  }
};

// Creates the parent folders and replaces what the file held. Binary mode keeps "\n" as one byte
// on Windows, and the temporary stream is closed at the end of the statement, so the file can be
// read right after.
void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Members are initialized in the order they are declared, so `root` must stay first: the paths
// below are built from it. The folders themselves appear when write() first needs them.
struct Folders {
  TempDir root;
  fs::path install = root / "install";
  fs::path user = root / "user";
  fs::path overrides = root / "user" / "schema_overrides";
  std::optional<Schema> load(std::string_view id) { return load_schema(id, install, overrides, user); }
};

// Base for the merge tests: "main" has no `enabled`, "extra" has it set to false, and there are
// two encoder rules, so a switched flag, an untouched one and a replaced array can be told apart.
constexpr std::string_view kTable = R"(
[schema]
name = "installed"
[engine.codetable]
max_code_length = 4
base_sort = "natural"
[[dictionaries]]
id = "main"
path = "main.dict.yaml"
default = true
[[dictionaries]]
id = "extra"
path = "extra.dict.yaml"
enabled = false
[[encoder.rules]]
length_equal = 2
formula = "AaAbBaBb"
[[encoder.rules]]
length_in_range = [3, 10]
formula = "AaBaCaZa"
)";

// Goes through the choice of file step by step with one id: installed copy alone, user's copy,
// then a folder in the user's place, and last the calls with folders left out.
TEST(LoadSchema, UserFileWinsWholeAndFoldersArePassedOver) {
  Folders f;
  write(f.install / "schemas" / "t.schema.toml", kTable);
  EXPECT_EQ(f.load("t")->schema.name, "installed");

  write(f.user / "schemas" / "t.schema.toml", "[schema]\nname = \"mine\"\n");
  auto mine = f.load("t");
  EXPECT_EQ(mine->schema.name, "mine");
  EXPECT_TRUE(mine->dictionaries.empty());  // the installed file is not read at all

  fs::remove(f.user / "schemas" / "t.schema.toml");
  // A folder now bears the name of the scheme file. It exists but is no regular file, so the
  // installed copy must be picked again.
  fs::create_directories(f.user / "schemas" / "t.schema.toml");
  EXPECT_EQ(f.load("t")->schema.name, "installed");

  EXPECT_FALSE(load_schema("t", std::nullopt, f.overrides, f.user));
  EXPECT_EQ(load_schema("t", f.install, std::nullopt, std::nullopt)->schema.name, "installed");
}

// Of the three dictionary entries one takes effect: "extra" becomes enabled while its label is
// dropped, "missing" matches nothing, and "main" brings no `enabled`, so that field stays unset.
// `base_sort` shows that a key the override does not name is kept.
TEST(LoadSchema, OverridesMergeKeyByKey) {
  Folders f;
  write(f.install / "schemas" / "t.schema.toml", kTable);
  write(f.overrides / "t.toml", R"(
[engine.codetable]
max_code_length = 5
[[dictionaries]]
id = "extra"
enabled = true
label = "ignored"
[[dictionaries]]
id = "missing"
enabled = true
[[dictionaries]]
id = "main"
[[encoder.rules]]
length_equal = 3
formula = "AaBaCaCb"
)");
  auto s = f.load("t");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->engine.codetable.max_code_length, 5u);
  EXPECT_EQ(s->engine.codetable.base_sort, "natural");
  ASSERT_EQ(s->dictionaries.size(), 2u);
  EXPECT_EQ(s->dictionaries[0].enabled, std::nullopt);
  EXPECT_EQ(s->dictionaries[1].enabled, true);
  EXPECT_EQ(s->dictionaries[1].label, "");
  ASSERT_EQ(s->encoder->rules.size(), 1u);  // arrays are replaced whole
  EXPECT_EQ(s->encoder->rules[0].formula, "AaBaCaCb");

  // A scheme without dictionaries gets none from an override.
  write(f.install / "schemas" / "bare.schema.toml", "");
  write(f.overrides / "bare.toml", "[[dictionaries]]\nid = \"x\"\nenabled = true\n");
  // The empty scheme file is valid TOML and gives an empty table, so the merge finds no array to
  // switch.
  EXPECT_TRUE(f.load("bare")->dictionaries.empty());
}

// Feeds the merge entries of the wrong kind: a number among the target's dictionaries, a numeric
// id and a bare string among the switches. They are passed over, and the target keeps its three
// elements.
TEST(MergeSchemaOverride, DictionariesAtAnyDepthOnlySwitch) {
  auto target = toml::parse("a = { dictionaries = [{ id = \"x\" }, { id = \"y\", enabled = true }, 3] }\nb = 1");
  merge_schema_override(target, toml::parse(
      "a = { dictionaries = [{ id = \"y\", enabled = false }, { id = 2, enabled = true }, \"z\"] }\nb = { c = 1 }"));
  EXPECT_EQ(target.at_path("a.dictionaries[1].enabled").value<bool>(), false);
  EXPECT_FALSE(target.at_path("a.dictionaries[0].enabled"));
  EXPECT_EQ(target.at_path("a.dictionaries").as_array()->size(), 3u);
  EXPECT_EQ(target.at_path("b.c").value<int64_t>(), 1);
}

// Uses one broken file per stage: no file, bad syntax, bad encoding and a damaged override. The
// last of these still loads.
TEST(LoadSchema, FailuresAreLoggedWithTheirLines) {
  Folders f;
  LogCapture logs;
  write(f.install / "schemas" / "t.schema.toml", kTable);
  write(f.install / "schemas" / "bad.schema.toml", "[schema\n");
  // The byte E9 announces a multi-byte UTF-8 sequence, but a quote follows it, so the text is
  // invalid. The backslash after it also ends the hex escape.
  write(f.install / "schemas" / "latin1.schema.toml", "name = \"\xe9\"\n");
  write(f.overrides / "t.toml", "[engine\n");

  EXPECT_FALSE(f.load("nope"));
  EXPECT_FALSE(f.load("bad"));
  EXPECT_FALSE(f.load("latin1"));
  EXPECT_EQ(f.load("t")->engine.codetable.max_code_length, 4u);  // damaged override: as installed

  const std::string text = logs.text();
  EXPECT_NE(text.find("Schema file not found: nope.schema.toml\n"), std::string::npos) << text;
  // The match stops after "column ", leaving the exact column and the rest of the message to
  // toml++.
  EXPECT_NE(text.find("Parse schema TOML failed " + (f.install / "schemas" / "bad.schema.toml").string() +
                      ": TOML parse error at line 1, column "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Schema file is not valid UTF-8: "), std::string::npos) << text;
  EXPECT_NE(text.find("Schema t override 文件解析失败，已忽略 "), std::string::npos) << text;

  // This override is valid TOML, so it is merged, and the wrong type shows up when the fields are
  // read. Unlike the damaged override above, it costs the whole scheme.
  write(f.overrides / "t.toml", "[schema]\nhidden = \"yes\"\n");
  EXPECT_FALSE(f.load("t"));
  EXPECT_NE(logs.text().find("Schema t override 合并后解析失败: invalid type: string \"yes\", expected a boolean\n"
                             "in `schema.hidden`\n"),
            std::string::npos);
}

// Device names are refused in any letter case, with an extension and with a trailing space, but a
// longer name that begins like one ("COM10", "console") is accepted.
TEST(SchemaIds, OnlyPlainNamesBecomePaths) {
  for (const std::string_view id :
       {"", "..", "a/b", "a\\b", "c:x", "a..b", "CON", "nul", "Com1", "lpt9.x", "aux ", "COM0", "LPT0"}) {
    EXPECT_FALSE(is_plain_schema_id(id)) << id;
  }
  for (const std::string_view id : {"wubi86", "pinyin_simp", "a.b", "COM10", "console", "五笔"}) {
    EXPECT_TRUE(is_plain_schema_id(id)) << id;
  }
  // The length 3 is given because the literal alone would end at the NUL and pass as "a".
  EXPECT_FALSE(is_plain_schema_id(std::string_view("a\0b", 3)));

  // A refused id never reaches the file system, even where a file of that name exists.
  Folders f;
  write(f.root / "escaped.schema.toml", "");
  EXPECT_FALSE(f.load("../escaped"));
  EXPECT_FALSE(load_schema_override("../x", f.overrides));
}

TEST(SchemaResources, StayInsideTheSchemeFolders) {
  Folders f;
  write(f.user / "schemas" / "dicts" / "mine.dict.yaml", "");
  EXPECT_EQ(resolve_schema_resource("dicts/mine.dict.yaml", f.install, f.user),
            f.user / "schemas" / "dicts" / "mine.dict.yaml");
  // No such file was written in either folder; the installed path comes back unchecked.
  EXPECT_EQ(resolve_schema_resource("wubi86.dict.yaml", f.install, f.user), f.install / "schemas" / "wubi86.dict.yaml");
  for (const std::string_view path : {"", "/etc/passwd", "\\x", "C:\\x", "c:x", "\\\\server\\share\\x",
                                      "../x", "a/../../x", "a\\..\\x", "NUL", "dicts/con.txt"}) {
    EXPECT_FALSE(resolve_schema_resource(path, f.install, f.user)) << path;
  }
  EXPECT_FALSE(resolve_schema_resource("x", std::nullopt, f.user));
}

// Loads real scheme files from the `data` folder under the path in KV_TEST_DATA, and fails at once
// when that variable is not set.
TEST(ShippedSchemes, LoadWithTheirOverrides) {
  const char* source = std::getenv("KV_TEST_DATA");
  ASSERT_NE(source, nullptr);
  const fs::path data = fs::path(source) / "data";
  TempDir user;
  write(user / "schema_overrides" / "wubi86.toml", "[engine.codetable]\nauto_commit_at_full = true\n");
  write(user / "schema_overrides" / "pinyin_simp.toml", "[engine.pinyin]\nscheme = \"shuangpin\"\n");

  auto wubi = load_schema("wubi86", data, user / "schema_overrides", user.path());
  ASSERT_TRUE(wubi);
  EXPECT_EQ(wubi->schema.id, "wubi86");
  EXPECT_EQ(wubi->engine.type, "codetable");
  // This value and the "shuangpin" mode below are the ones written by the two overrides above.
  EXPECT_EQ(wubi->engine.codetable.auto_commit_at_full, true);
  EXPECT_EQ(wubi->dictionaries.at(0).path, "wubi86.dict.yaml");
  EXPECT_EQ(wubi->encoder->rules.size(), 3u);

  auto pinyin = load_schema("pinyin_simp", data, user / "schema_overrides", user.path());
  ASSERT_TRUE(pinyin);
  EXPECT_EQ(pinyin->engine.type, "pinyin");
  EXPECT_EQ(pinyin->engine.pinyin.scheme, "shuangpin");
  EXPECT_EQ(pinyin->dictionaries.at(0).type, "rime_pinyin");
  for (const auto& dict : {wubi->dictionaries.at(0), pinyin->dictionaries.at(0)}) {
    // Shows that the shipped dictionary paths are accepted as confined ones; it does not show that
    // the files exist.
    EXPECT_TRUE(resolve_schema_resource(dict.path, data, user.path())) << dict.path;
  }

  auto shuangpin = load_schema("shuangpin_xiaohe", data, user / "schema_overrides", user.path());
  ASSERT_TRUE(shuangpin);
  // No override was written for this id, so the mode and the layout come from the shipped file.
  EXPECT_EQ(shuangpin->engine.pinyin, (PinyinSpec{"shuangpin", {"xiaohe"}}));
  EXPECT_EQ(shuangpin->dictionaries.at(0).path, pinyin->dictionaries.at(0).path);

  // The mixed scheme holds no dictionary of its own: both halves are schemes shipped beside it.
  auto mixed = load_schema("wubi86_pinyin", data, user / "schema_overrides", user.path());
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->engine.type, "mixed");
  EXPECT_EQ(mixed->engine.mixed, (MixedSpec{"wubi86", "pinyin_simp"}));
}

}  // namespace
}  // namespace kavelune::scheme
