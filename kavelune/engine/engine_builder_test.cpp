/*
 * Checks engine building end to end, from scheme text written into a temporary folder to the
 * finished engine, and checks weight normalisation on schemas filled in memory. The building tests
 * go through a fixture that writes the scheme file and calls build_engine with little more than an
 * id and a folder. Cases stand in tables, and each building case makes a fresh fixture, so no
 * scheme file or engine carries over to the next. Where a fallback should be reported, a log
 * capture is opened before the build and its lines are counted afterwards.
 */
#include "kavelune/engine/engine_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kavelune/base/test_dir.h"
#include "kavelune/engine/engine_testing.h"
#include "kavelune/lexicon/lexicon_testing.h"

namespace kavelune::engine {
namespace {

namespace fs = std::filesystem;
using lexicon::testing::LogCapture;
using lexicon::testing::write_text;

// A resource folder holding one small table; each test writes the scheme "s" it needs.
struct FixtureEngineBuilderTest {
  // `dir` must stay above `resource`, whose initialiser reads it: members are initialised in the
  // order they are declared.
  kavelune::testing::TempDir dir;
  fs::path resource = dir / "res";
  FixtureEngineBuilderTest() {
    fs::create_directories(resource / "schemas");
    // The two texts have codes of different lengths, xy and pqr, and neither code is shared. The
    // automatic commit cases rely on both facts.
    write_text(resource / "schemas" / "t.dict.yaml", "---\nname: t\nversion: \"1\"\n...\n甲\txy\t9\n乙\tpqr\t5\n");
  }
  // `engine` goes under [engine] (more tables may follow it); `dicts` is the dictionary list.
  std::shared_ptr<Engine> build(std::string_view type, std::string_view engine,
                                std::string_view dicts = "[[dictionaries]]\nid = \"main\"\npath = \"t.dict.yaml\"\n"
                                                         "default = true\n") {
    // The text in `engine` directly follows the `type` line, so bare keys would still belong to
    // [engine], while a text that opens [engine.codetable] starts a table of its own.
    write_text(resource / "schemas" / "s.schema.toml",
               fmt::format("[schema]\nid = \"s\"\nname = \"s\"\n\n[engine]\ntype = \"{}\"\n{}\n{}", type, engine, dicts));
    // No store, user folder or overrides are given, so the result depends on the scheme file and
    // the default settings alone. The hooks are left unset too, which means that only code-table
    // and English schemes can build here.
    BuildInputs in;
    in.id = "s";
    in.resource_dir = resource;
    return build_engine(in);
  }
};

TEST(BuildEngine, CodeLengthAndAutoCommitLengthDefaults) {
  struct Case {
    const char* type;
    const char* engine;
    EngineKind kind;
    size_t max_code_length;
  };
  // A missing length and an explicit 0 must give the same default, 4 for a code table and 32 for
  // English. The capital in "English" checks that the type is read in any letter case.
  const Case cases[] = {
      {"codetable", "", EngineKind::code_table, 4},
      {"codetable", "[engine.codetable]\nmax_code_length = 0\n", EngineKind::code_table, 4},
      {"codetable", "[engine.codetable]\nmax_code_length = 6\n", EngineKind::code_table, 6},
      {"english", "", EngineKind::english, 32},
      {"English", "[engine.codetable]\nmax_code_length = 0\n", EngineKind::english, 32},
      {"english", "[engine.codetable]\nmax_code_length = 5\n", EngineKind::english, 5},
  };
  for (const Case& c : cases) {
    FixtureEngineBuilderTest f;
    const auto engine = f.build(c.type, c.engine);
    ASSERT_TRUE(engine) << c.type << " " << c.engine;
    EXPECT_EQ(engine->kind(), c.kind) << c.type << " " << c.engine;
    EXPECT_EQ(engine->max_code_length(), c.max_code_length) << c.type << " " << c.engine;
  }

  // An automatic commit needs as many letters as auto_commit_min_len, or max_code_length when 0.
  struct Commit {
    int min_len;
    const char* code;
    bool commits;
  };
  // With max_code_length = 3, a minimum of 0 becomes 3: two-letter "xy" does not commit and "pqr"
  // does. Lowering the minimum to 2 lets "xy" commit. Each code finds a single text, so length
  // alone decides.
  for (const Commit& c : std::initializer_list<Commit>{{0, "xy", false}, {0, "pqr", true}, {2, "xy", true}}) {
    FixtureEngineBuilderTest f;
    const auto engine = f.build("codetable", fmt::format("[engine.codetable]\nmax_code_length = 3\n"
                                                         "auto_commit_at_full = true\nauto_commit_min_len = {}\n",
                                                         c.min_len));
    ASSERT_TRUE(engine);
    const auto out = engine->convert(c.code, 5);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->has_auto_commit, c.commits) << c.min_len << " " << c.code;
  }
}

// A scheme's code characters follow the configuration's reading: a text that cannot be read
// counts as not set (a to z) and is logged; leading characters outside the input set are dropped.
TEST(BuildEngine, CodeCharactersByTheConfigurationsRules) {
  struct Case {
    const char* input;
    const char* leading;
    const char* want_input;
    const char* want_leading;
    const char* logged;  // empty: nothing
  };
  // An empty leading list follows the input set, which is why ";" is expected in both lists of the
  // first row. In the third row the reversed range 9-0 discards the whole text, including its
  // valid a-z part. In the last row only "z" is dropped from the leading characters and the rest
  // stays.
  const Case cases[] = {
      {"a-z;", "", "abcdefghijklmnopqrstuvwxyz;", "abcdefghijklmnopqrstuvwxyz;", ""},
      {"A-Y", "a-e", "abcdefghijklmnopqrstuvwxy", "abcde", ""},
      {"9-0a-z", "", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz",
       "input_chars 解析失败（s）：范围端点逆序：9-0；按未配置处理。原值=\"9-0a-z\""},
      {"a-y", "a-z", "abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstuvwxy",
       "leading_chars 含 input_chars 之外的字符（s）：['z']；已忽略这些字符"},
  };
  for (const Case& c : cases) {
    FixtureEngineBuilderTest f;
    LogCapture log;
    const auto engine = f.build(
        "codetable", fmt::format("[engine.codetable]\ninput_chars = \"{}\"\nleading_chars = \"{}\"\n", c.input, c.leading));
    // The base class answers a null character set, so the pointer is checked before it is
    // followed.
    ASSERT_TRUE(engine && engine->code_chars()) << c.input;
    // The engine's lists are compared in ascending character order, where ";" comes before "a".
    // Sorting the expected text lets the table write it in the more readable order.
    const auto sorted = [](std::string text) {
      std::sort(text.begin(), text.end());
      return text;
    };
    const auto text = [](const std::vector<char>& chars) { return std::string(chars.begin(), chars.end()); };
    EXPECT_EQ(text(engine->code_chars()->input_char_list()), sorted(c.want_input)) << c.input;
    EXPECT_EQ(text(engine->code_chars()->leading_char_list()), sorted(c.want_leading)) << c.input;
    size_t logged = 0;
    // An empty text is found in every line, so the test on *c.logged keeps rows without a message
    // at a count of 0.
    for (const std::string& line : log.lines()) logged += *c.logged && line.find(c.logged) != std::string::npos;
    EXPECT_EQ(logged, *c.logged ? 1u : 0u) << c.input;
  }
}

TEST(BuildEngine, BaseSortInAnyLetterCaseElseWeightWithAWarning) {
  constexpr std::string_view kWarning =
      "[engine.codetable].base_sort 取值无法识别，已回退 \"weight\"；合法值仅 \"weight\" / \"natural\"";
  struct Case {
    const char* text;
    BaseSort sort;
    bool warned;
  };
  // "natural " has a trailing blank and must be refused: the value is compared without trimming.
  const Case cases[] = {
      {"", BaseSort::weight, false},        {"weight", BaseSort::weight, false}, {"WEIGHT", BaseSort::weight, false},
      {"natural", BaseSort::natural, false}, {"NaTuRaL", BaseSort::natural, false},
      {"frequency", BaseSort::weight, true}, {"natural ", BaseSort::weight, true},
  };
  for (const Case& c : cases) {
    FixtureEngineBuilderTest f;
    LogCapture log;
    const auto engine = f.build("codetable", fmt::format("[engine.codetable]\nbase_sort = \"{}\"\n", c.text));
    ASSERT_TRUE(engine) << c.text;
    EXPECT_EQ(engine->base_sort(), c.sort) << c.text;
    size_t with_text = 0;
    for (const std::string& line : log.lines()) {
      // The warning and the configured value must stand in the same line. The value alone would
      // prove little, as the warning itself contains "weight" and "natural".
      with_text += line.find(kWarning) != std::string::npos && line.find(c.text) != std::string::npos;
    }
    EXPECT_EQ(with_text, c.warned ? 1u : 0u) << c.text;
  }
}

TEST(BuildEngine, NothingWhenNoDictionaryHasAPath) {
  // One entry has an empty path and the other has no path key at all. Being marked `default` does
  // not help the first, so no main dictionary is found and the entry list stays empty.
  constexpr std::string_view kPathless =
      "[[dictionaries]]\nid = \"main\"\npath = \"\"\ndefault = true\n\n[[dictionaries]]\nid = \"extra\"\n";
  for (const auto& [type, warning] : std::initializer_list<std::pair<const char*, const char*>>{
           {"codetable", "No usable codetable dictionary for schema s"},
           {"english", "No usable english dictionary for schema s"}}) {
    FixtureEngineBuilderTest f;
    LogCapture log;
    EXPECT_FALSE(f.build(type, "", kPathless)) << type;
    EXPECT_EQ(log.count(warning), 1u) << type;
  }
}

TEST(WeightNormalization, ConsistentSpecsOnly) {
  struct Case {
    std::optional<scheme::WeightSpec> spec;
    std::optional<double> target;  // none: no normalisation
    lexicon::WeightMode mode;
  };
  using scheme::WeightSpec;
  using lexicon::WeightMode;
  // The first row has no spec. The next three cover a target of 0 or less becoming 1000, the mode
  // in any letter case, and the unknown "curve" falling back to logarithmic. The last three each
  // sit exactly on a limit: median 0, median equal to the maximum, target 10000.
  const Case cases[] = {
      {std::nullopt, std::nullopt, WeightMode::none},
      {WeightSpec{.median = 100, .max = 5000, .mode = "linear", .target = 0}, 1000, WeightMode::linear},
      {WeightSpec{.median = 100, .max = 5000, .mode = "LINEAR", .target = -3}, 1000, WeightMode::linear},
      {WeightSpec{.median = 100, .max = 5000, .mode = "curve", .target = 2000}, 2000, WeightMode::log},
      {WeightSpec{.median = 0, .max = 5000, .target = 0}, std::nullopt, WeightMode::none},
      {WeightSpec{.median = 5000, .max = 5000, .target = 500}, std::nullopt, WeightMode::none},
      {WeightSpec{.median = 10, .max = 5000, .target = 10000}, std::nullopt, WeightMode::none},
  };
  for (const Case& c : cases) {
    scheme::Schema schema;
    schema.schema.id = "s";
    schema.weight_spec = c.spec;
    LogCapture log;
    const auto n = weight_normalization(schema);
    // The median identifies the failing row in the message; -1 stands for the row without a spec.
    ASSERT_EQ(n.has_value(), c.target.has_value()) << (c.spec ? c.spec->median : -1);
    if (n) {
      EXPECT_EQ(n->target, *c.target);
      EXPECT_EQ(n->mode, c.mode);
      EXPECT_EQ(n->median, static_cast<double>(c.spec->median));
      EXPECT_EQ(n->max, static_cast<double>(c.spec->max));
    }
    // Inconsistent specs say so, with the values as configured.
    EXPECT_EQ(log.count("归一化未生效"), c.spec && !n ? 1u : 0u);
  }
  // The message must show target=0 as configured and not the 1000 that replaces it for the check.
  // The median of 0 is what makes this spec inconsistent.
  scheme::Schema schema;
  schema.schema.id = "s";
  schema.weight_spec = WeightSpec{.median = 0, .max = 5000, .target = 0};
  LogCapture log;
  EXPECT_FALSE(weight_normalization(schema));
  EXPECT_EQ(log.count("方案 s 的 [weight_spec] 参数不自洽（median=0 max=5000 target=0），归一化未生效。要求 0 < median < "
                      "max 且 0 < target < 10000。"),
            1u);
}

}  // namespace
}  // namespace kavelune::engine
