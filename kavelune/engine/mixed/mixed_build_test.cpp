// Pinyin, double-pinyin and mixed schemes built from their files, and the same through the
// manager over the shipped schemes and the real tables.
#include "kavelune/engine/mixed/mixed_build.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kavelune/base/test_dir.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/pinyin/display_layout.h"
#include "kavelune/engine/pinyin/pinyin_build.h"
#include "kavelune/lexicon/lexicon_testing.h"
#include "kavelune/scheme/schema_load.h"

namespace kavelune::engine::mixed {
namespace {

namespace fs = std::filesystem;
using lexicon::testing::LogCapture;
using lexicon::testing::write_text;
using pinyin::PinyinEngine;

// Each row holds a text, its spelling and a weight, parted by tabs, with a space between
// syllables. 你好 has a row of its own, so the tests can expect the word itself as the first
// candidate and not 你 alone.
constexpr std::string_view kPinyinDict =
    "---\nname: py\nversion: \"1\"\nsort: by_weight\n...\n"
    "你\tni\t500\n好\thao\t400\n你好\tni hao\t300\n中国\tzhong guo\t200\n中\tzhong\t100\n国\tguo\t90\n";
// All three codes begin with "a", so typing "a" matches 工 exactly and the other two as longer
// codes. The longest code has two letters, yet the mixed test expects a limit of 4: the limit is
// not the length of the longest row.
constexpr std::string_view kCodeDict = "---\nname: wb\nversion: \"1\"\n...\n工\ta\t100\n式\taa\t90\n工人\taw\t80\n";

// The body has to open with a table header of its own, or its first keys would land in [schema].
// The id is used twice, hence the numbered placeholders.
std::string scheme(std::string_view id, std::string_view body) {
  return fmt::format("[schema]\nid = \"{0}\"\nname = \"名{0}\"\n\n{1}", id, body);
}

constexpr std::string_view kPinyinBody =
    "[engine]\ntype = \"pinyin\"\n\n[[dictionaries]]\nid = \"main\"\npath = \"py.dict.yaml\"\ntype = \"rime_pinyin\"\n"
    "default = true\n";

// Lays out a resource tree in a temporary folder and builds engines from it. The cache folder is
// set through a free function and so outlasts the object; the destructor body clears it before the
// member dir is destroyed. dir is declared first because resource and schemes are computed from
// it.
struct Fixture {
  kavelune::testing::TempDir dir;
  fs::path resource = dir / "res";
  fs::path schemes = resource / "schemas";
  BuildInputs inputs;
  Fixture() {
    fs::create_directories(schemes / "shuangpin");
    write_text(schemes / "py.dict.yaml", kPinyinDict);
    write_text(schemes / "wb.dict.yaml", kCodeDict);
    write_scheme("py", kPinyinBody);
    write_scheme("wb", "[engine]\ntype = \"codetable\"\n\n[[dictionaries]]\nid = \"main\"\npath = \"wb.dict.yaml\"\n"
                       "default = true\n");
    const char* root = std::getenv("KV_TEST_DATA");
    // Without KV_TEST_DATA the layout file is absent, and the tests that need it skip themselves.
    // With the variable set, copy_file throws if the source is missing, so a wrong path shows up
    // as a failure and not as a skip.
    if (root) fs::copy_file(fs::path(root) / "data/schemas/shuangpin/xiaohe.toml", schemes / "shuangpin/xiaohe.toml");
    inputs.resource_dir = resource;
    inputs.user_data_dir = dir / "user";
    set_cache_folder(dir / "cache");
  }
  ~Fixture() { set_cache_folder(std::nullopt); }
  void write_scheme(std::string_view id, std::string_view body) {
    write_text(schemes / (std::string(id) + ".schema.toml"), scheme(id, body));
  }
  // Works on a copy of inputs, so the id does not stick, while changes a test makes to f.inputs
  // reach each later build. The loops below depend on this, and on the scheme file being read
  // again after they rewrite it under the same id.
  std::shared_ptr<Engine> build(std::string_view id) {
    BuildInputs in = inputs;
    in.id = std::string(id);
    return build_engine(in, engine_build_hooks());
  }
};

std::vector<std::string> texts_mixed_build_test(const ConvertOutput& out) {
  std::vector<std::string> v;
  for (const auto& c : out.candidates) v.push_back(c.text);
  return v;
}

// The same word is reached by full spelling and by double pinyin, where each syllable takes two
// keys. The scheme value is written "ShuangPin" here and "shuangpin" in the other tests, so this
// also checks that case does not matter.
TEST(PinyinBuild, FullAndDoublePinyinConvert) {
  Fixture f;
  if (!fs::exists(f.schemes / "shuangpin/xiaohe.toml")) GTEST_SKIP() << "KV_TEST_DATA is not set";
  auto full = f.build("py");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->kind(), EngineKind::pinyin);
  EXPECT_EQ(texts_mixed_build_test(*full->convert("nihao", 5)).at(0), "你好");

  // No layout named: xiaohe, where "ni" "hc" (hao) spell nihao.
  f.write_scheme("sp", std::string(kPinyinBody) + "\n[engine.pinyin]\nscheme = \"ShuangPin\"\n");
  auto sp = std::dynamic_pointer_cast<PinyinEngine>(f.build("sp"));
  ASSERT_TRUE(sp);
  ASSERT_TRUE(sp->layout());
  EXPECT_EQ(texts_mixed_build_test(*sp->convert("nihc", 5)).at(0), "你好");
}

// Follows one manager through a lookup, a repeated lookup, a switch of scheme and an invalidation;
// each step relies on the state the previous one left.
TEST(DisplayLayout, FollowsTheActiveSchemeThroughTheCache) {
  Fixture f;
  if (!fs::exists(f.schemes / "shuangpin/xiaohe.toml")) GTEST_SKIP() << "KV_TEST_DATA is not set";
  f.write_scheme("sp", std::string(kPinyinBody) + "\n[engine.pinyin]\nscheme = \"shuangpin\"\n");
  EngineSettings settings;
  settings.active = "sp";
  settings.available = {"sp", "py"};
  settings.user_data_dir = f.inputs.user_data_dir;
  EngineManager manager(settings, f.resource, nullptr, engine_build_hooks());
  const auto layout = pinyin::display_shuangpin_layout(manager);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->meta.id, "xiaohe");
  EXPECT_EQ(pinyin::display_shuangpin_layout(manager), layout);  // the cached one, not read again

  ASSERT_TRUE(manager.switch_schema("py"));
  EXPECT_FALSE(pinyin::display_shuangpin_layout(manager));
  // The lookup for py gave no layout, yet the cache is filled, so a filled cache does not imply
  // that there is a layout. Invalidating py then empties it.
  ASSERT_TRUE(manager.cached_display_layout());
  manager.invalidate_schema("py");
  EXPECT_FALSE(manager.cached_display_layout());
}

// In each row the engine must still be built, without a layout and without a scorer. The rows
// differ in the warning: a grammar weight of 0 or a blank model name counts as switched off and
// stays silent, while a model that is asked for and cannot be used is reported.
TEST(PinyinBuild, WhatOnlyDegradesTheEngine) {
  Fixture f;
  struct Case {
    std::string_view name;
    std::string body;
    double grammar_weight;
    std::string model;
    std::string_view warning;  // empty: no warning at all
  };
  const std::string layout = std::string(kPinyinBody) + "\n[engine.pinyin]\nscheme = \"shuangpin\"\n";
  for (const auto& c : std::initializer_list<Case>{
           {"missing layout", layout + "\n[engine.pinyin.shuangpin]\nlayout = \"nosuch\"\n", 0, "",
            "双拼布局 nosuch 加载失败，回退全拼"},
           {"layout id leaving the folder", layout + "\n[engine.pinyin.shuangpin]\nlayout = \"../py\"\n", 0, "",
            "双拼布局 ../py 加载失败，回退全拼"},
           {"grammar weight 0", std::string(kPinyinBody), 0, "model.gram", ""},
           {"blank grammar model", std::string(kPinyinBody), 1, " \t", ""},
           {"missing grammar model", std::string(kPinyinBody), 1, "none.gram", "context scoring disabled"},
           {"grammar model outside its folder", std::string(kPinyinBody), 1, "../../py.dict.yaml",
            "context scoring disabled"},
       }) {
    f.write_scheme("x", c.body);
    f.inputs.pinyin.grammar.weight = c.grammar_weight;
    f.inputs.pinyin.grammar.model = c.model;
    // A new capture for each row keeps the warnings of earlier rows out of the counts.
    LogCapture log;
    auto engine = std::dynamic_pointer_cast<PinyinEngine>(f.build("x"));
    ASSERT_TRUE(engine) << c.name;
    EXPECT_FALSE(engine->layout()) << c.name;
    EXPECT_FALSE(engine->decoder().scorer) << c.name;
    if (c.warning.empty()) {
      EXPECT_EQ(log.count(" WARN "), 0u) << c.name;
    } else {
      EXPECT_GT(log.count(c.warning), 0u) << c.name;
    }
  }
}

// A pinyin scheme whose one dictionary file does not exist gives no engine at all, unlike the
// missing layout or grammar model above.
TEST(PinyinBuild, NoDictionaryNoEngine) {
  Fixture f;
  f.write_scheme("x", "[engine]\ntype = \"pinyin\"\n\n[[dictionaries]]\nid = \"main\"\npath = \"none.dict.yaml\"\n"
                      "type = \"rime_pinyin\"\ndefault = true\n");
  LogCapture log;
  EXPECT_FALSE(f.build("x"));
  EXPECT_GT(log.count("load_dictionary returned None for schema x"), 0u);
}

// Checks the mixed engine from outside first, then builds the pinyin half directly to look at its
// options. The english=false in the log tells whether that half was built, not how its switch was
// set.
TEST(MixedBuild, HalvesAndTheirSwitches) {
  Fixture f;
  f.write_scheme("m", "[engine]\ntype = \"mixed\"\n\n[engine.mixed]\nprimary_schema = \"wb\"\nsecondary_schema = \"py\"\n");
  f.inputs.mix.enable_pinyin_abbrev = false;
  LogCapture log;
  auto m = std::dynamic_pointer_cast<MixedEngine>(f.build("m"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->kind(), EngineKind::mixed);
  EXPECT_EQ(log.count("Built mixed engine m (primary=wb, secondary=py, english=false)"), 1u);
  EXPECT_EQ(m->settings().max_code_length, 4u);
  const auto out = m->convert("a", 5);
  ASSERT_TRUE(out);
  // 工 has exactly the code "a" and so ranks in class 0 of the merge, ahead of 式 (aa) and 工人 (aw)
  // in class 2.
  EXPECT_EQ(texts_mixed_build_test(*out).at(0), "工");

  // The pinyin half as a mixed scheme builds it.
  BuildInputs in = f.inputs;
  // build_mixed_engine passes enable_pinyin_abbrev as mixed_override, so false here stands for the
  // switch set above. Besides abbreviations it also turns off predict_tail and allow_full_pinyin.
  in.id = "py";
  in.mixed_override = false;
  auto half = pinyin::build_pinyin_engine(in, *scheme::load_schema("py", f.resource, std::nullopt, std::nullopt));
  ASSERT_TRUE(half);
  EXPECT_FALSE(half->options().abbrev_enabled);
  EXPECT_FALSE(half->options().predict_tail);
  EXPECT_FALSE(half->options().allow_full_pinyin);
}

// A missing or failing primary gives null, while a failing secondary still gives an engine; its
// log line names the scheme that was asked for, although that half is absent. In the last row m
// names itself as primary, and the refusing hook from part_hooks stops it at the first nested
// build.
TEST(MixedBuild, FailingHalves) {
  Fixture f;
  struct Case {
    std::string_view name;
    std::string_view mixed;
    bool builds;
    std::string_view log;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"no primary", "secondary_schema = \"py\"", false, "mixed schema m 缺少 primary_schema"},
           {"primary fails", "primary_schema = \"nosuch\"\nsecondary_schema = \"py\"", false, ""},
           {"secondary fails", "primary_schema = \"wb\"\nsecondary_schema = \"nosuch\"", true,
            "secondary=nosuch, english=false"},
           {"mixed inside mixed", "primary_schema = \"m\"", false, "mixed schema m 不能作为混合方案 m 的组成部分"},
       }) {
    f.write_scheme("m", fmt::format("[engine]\ntype = \"mixed\"\n\n[engine.mixed]\n{}\n", c.mixed));
    LogCapture log;
    EXPECT_EQ(f.build("m") != nullptr, c.builds) << c.name;
    if (!c.log.empty()) {
      EXPECT_GT(log.count(c.log), 0u) << c.name;
    }
  }
}

// The shipped pinyin, double-pinyin and mixed schemes through the manager over the real tables.
TEST(ShippedSchemes, ConvertThroughTheManager) {
  const char* root = std::getenv("KV_TEST_DATA");
  if (!root || !fs::exists(lexicon::testing::rime_data("pinyin_simp.dict.yaml")) ||
      !fs::exists(lexicon::testing::rime_data("wubi86.dict.yaml"))) {
    GTEST_SKIP() << "rime-data-pinyin-simp or rime-data-wubi is not installed, or KV_TEST_DATA is not set";
  }
  kavelune::testing::TempDir dir;
  fs::create_directories(dir / "res");
  // The schemes are copied so that the tables can be placed beside them without writing into the
  // source data.
  fs::copy(fs::path(root) / "data/schemas", dir / "res/schemas", fs::copy_options::recursive);
  for (const char* table : {"pinyin_simp.dict.yaml", "wubi86.dict.yaml"}) {
    fs::copy_file(lexicon::testing::rime_data(table), dir / "res/schemas" / table);
  }
  EngineSettings settings;
  settings.active = "pinyin_simp";
  settings.available = {"pinyin_simp", "shuangpin_xiaohe", "wubi86_pinyin", "wubi86"};
  settings.cache_dir = dir / "cache";
  EngineManager manager(settings, dir / "res", nullptr, engine_build_hooks());
  struct Case {
    std::string_view schema;
    std::string_view input;
    std::string_view first;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"pinyin_simp", "nihao", "你好"},
           {"pinyin_simp", "zhongguo", "中国"},
           {"pinyin_simp", "women", "我们"},
           {"shuangpin_xiaohe", "nihc", "你好"},
           {"shuangpin_xiaohe", "vsgo", "中国"},
           {"wubi86_pinyin", "ggtt", "五笔"},
           {"wubi86_pinyin", "nihao", "你好"},
       }) {
    // pinyin_simp is active from the start, so the first switch reports false; the id is checked
    // in place of the return value. In the double-pinyin rows "vs" and "go" stand for zhong and
    // guo.
    manager.switch_schema(c.schema);  // false when it is active already
    ASSERT_EQ(manager.current_schema_id(), c.schema);
    const auto out = manager.convert(c.input, 10);
    ASSERT_FALSE(out.candidates.empty()) << c.schema << " " << c.input;
    EXPECT_EQ(out.candidates[0].text, c.first) << c.schema << " " << c.input;
  }
}

}  // namespace
}  // namespace kavelune::engine::mixed
