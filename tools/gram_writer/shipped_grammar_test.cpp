// The shipped system configuration and the grammar model the build converted, through the
// engine manager over the build's data folder, as an installation has them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kavelune/base/test_dir.h"
#include "kavelune/config/config_load.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/mixed/mixed_build.h"
#include "kavelune/engine/pinyin/pinyin_engine.h"
#include "kavelune/lexicon/lexicon_testing.h"

namespace kavelune::tools {
namespace {

namespace fs = std::filesystem;

struct Shipped {
  fs::path data = fs::path(KV_BINARY_DIR) / "data";
  bool complete() const {
    return fs::exists(data / "config.toml") && fs::exists(data / "schemas/pinyin_simp.dict.yaml") &&
           fs::exists(data / "schemas/pinyin/grammar/lm_sc.gram");
  }
  // The compiled tables of this program's managers, in one folder: the first manager compiles the
  // shipped tables and the later ones map them, as later starts of an installation do (the
  // process keeps the first cache folder it is given in any case).
  static const fs::path& cache() {
    static const kavelune::testing::TempDir dir;
    return dir.path();
  }
  // A manager with the shipped configuration, the grammar weight replaced when given.
  std::unique_ptr<engine::EngineManager> manager(std::optional<double> weight = {}) const {
    auto config = config::load_config(config::ConfigFolders{data, std::nullopt});
    EXPECT_TRUE(config);
    engine::EngineSettings settings;
    settings.pinyin = config->schema.pinyin;
    if (weight) settings.pinyin.grammar.weight = *weight;
    settings.active = "pinyin_simp";
    settings.cache_dir = cache();
    return std::make_unique<engine::EngineManager>(settings, data, nullptr, engine::mixed::engine_build_hooks());
  }
};

TEST(ShippedGrammar, TheConfigurationLoadsTheModel) {
  const Shipped shipped;
  if (!shipped.complete()) GTEST_SKIP() << "the build has no grammar model (offline) or no pinyin_simp table";
  lexicon::testing::LogCapture log;
  auto manager = shipped.manager();
  ASSERT_TRUE(manager->has_engine("pinyin_simp"));
  EXPECT_EQ(log.count("Loaded grammar model"), 1u);
  EXPECT_EQ(log.count("Grammar model unavailable"), 0u);
}

// Clauses of the sentence set that the decoder gets right with the model and wrong without it.
TEST(ShippedGrammar, SentencesThatNeedTheModel) {
  const Shipped shipped;
  if (!shipped.complete()) GTEST_SKIP() << "the build has no grammar model (offline) or no pinyin_simp table";
  auto with_model = shipped.manager();
  auto without = shipped.manager(0.0);
  struct Case {
    std::string_view keys, text;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"xiangxiafanye", "向下翻页"},
           {"zhaobudaokezhixingwenjian", "找不到可执行文件"},
           {"zaizimuluzhongxunzhao", "在子目录中寻找"},
           {"binganhuiche", "并按回车"},
           {"yuanshicipanyingxiang", "原始磁盘映像"},
       }) {
    const auto first = [&](engine::EngineManager& m) {
      const auto out = m.convert(c.keys, 10);
      return out.candidates.empty() ? std::string() : out.candidates.front().text;
    };
    EXPECT_EQ(first(*with_model), c.text) << c.keys;
    EXPECT_NE(first(*without), c.text) << c.keys;
  }
}

// Clauses of the tune halves that the converted values got wrong ("允许孔德提交说明",
// "保存大队向", ...) and the values trained against the decoder get right; the last two are
// long clauses of the reference writing that the values trained on messages, poetry, fiction
// and user help alone also got wrong.
TEST(ShippedGrammar, SentencesTheTrainedValuesFix) {
  const Shipped shipped;
  if (!shipped.complete()) GTEST_SKIP() << "the build has no grammar model (offline) or no pinyin_simp table";
  auto manager = shipped.manager();
  struct Case {
    std::string_view keys, text;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"yunxukongdetijiaoshuoming", "允许空的提交说明"},
           {"duotiaohebingjixian", "多条合并基线"},
           {"baocundaduixiang", "保存大对象"},
           {"duobaosuoyinwenjiancunzai", "多包索引文件存在"},
           {"yaosuanzaineidexingxinglibanchangzhouyubanduanzhoudezuidabizhi",
            "要算在内的星星里半长轴与半短轴的最大比值"},
           {"shikaishiduijiaoshixianxingduijiaosuanfalikaichushiweizhidexiangwaibushu",
            "是开始对焦时线性对焦算法离开初始位置的向外步数"},
       }) {
    const auto out = manager->convert(c.keys, 10);
    EXPECT_EQ(out.candidates.empty() ? std::string() : out.candidates.front().text, c.text) << c.keys;
  }
}

// Letters of every `every`-th word of at least two characters of a pinyin table, up to `most`.
std::vector<std::string> table_words(const fs::path& table, size_t every, size_t most) {
  std::vector<std::string> out;
  std::ifstream in(table);
  bool body = false;
  size_t seen = 0;
  for (std::string line; std::getline(in, line) && out.size() < most;) {
    if (!body) {
      body = line == "...";
      continue;
    }
    std::istringstream fields(line);
    std::string text, code;
    if (!std::getline(fields, text, '\t') || !std::getline(fields, code, '\t') || text.size() < 6) continue;
    if (seen++ % every != 0) continue;
    std::string keys;
    for (const char c : code) {
      if (c >= 'a' && c <= 'z') keys.push_back(c);
    }
    if (!keys.empty()) out.push_back(std::move(keys));
  }
  return out;
}

// Letters of every `every`-th clause of the test half of a sentence set of bench/data.
std::vector<std::string> test_clauses(std::string_view set, size_t every) {
  std::vector<std::string> out;
  std::ifstream in(fs::path(KV_SOURCE_DIR) / "bench/data" / set);
  size_t seen = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string text, syllables, half;
    if (!std::getline(fields, text, '\t') || !std::getline(fields, syllables, '\t') || !std::getline(fields, half)) {
      continue;
    }
    if (half != "test" || seen++ % every != 0) continue;
    std::string keys;
    for (const char c : syllables) {
      if (c != ' ') keys.push_back(c);
    }
    out.push_back(std::move(keys));
  }
  return out;
}

// Typed key by key, each answer is the one an engine without history gives the same letters:
// what a key leaves for the next (the grown lattices, the decoders' beams, the scorer's values,
// the completion lists) only makes the answer come sooner. Words of the pinyin table and clauses
// of the test halves of every kind of text of the sentence sets, with the shipped model.
TEST(ShippedGrammar, KeyByKeyAnswersAsAnEngineWithoutHistory) {
  const Shipped shipped;
  if (!shipped.complete()) GTEST_SKIP() << "the build has no grammar model (offline) or no pinyin_simp table";
  auto manager = shipped.manager();
  const auto typed = std::dynamic_pointer_cast<const engine::pinyin::PinyinEngine>(manager->current_engine());
  ASSERT_TRUE(typed);
  ASSERT_TRUE(typed->decoder().scorer);
  std::vector<std::string> inputs = table_words(shipped.data / "schemas/pinyin_simp.dict.yaml", 211, 50);
  for (const auto& [set, every] : {std::pair{"sentences.tsv", 20}, {"sentences-poetry.tsv", 60},
                                   {"sentences-fiction.tsv", 60}, {"sentences-userdocs.tsv", 60}}) {
    const std::vector<std::string> clauses = test_clauses(set, every);
    ASSERT_GT(clauses.size(), 6u) << set;
    inputs.insert(inputs.end(), clauses.begin(), clauses.end());
  }
  size_t keys = 0, differ = 0;
  for (const std::string& input : inputs) {
    for (size_t n = 1; n <= input.size() && differ < 5; ++n) {
      const std::string_view prefix = std::string_view(input).substr(0, n);
      // Made anew from the same dictionary, options and model for every answer.
      const auto fresh = engine::pinyin::make_pinyin_engine(
          {typed->dict(), typed->options(), typed->user_dicts(), typed->decoder().scorer, std::nullopt});
      const auto want = fresh->convert_opts(prefix, 50, false, std::nullopt).value();
      const auto got = manager->convert(prefix, 50);
      ++keys;
      if (got != want) {
        ++differ;
        ADD_FAILURE() << "typed " << prefix << ": first " << (got.candidates.empty() ? "" : got.candidates[0].text)
                      << ", without history " << (want.candidates.empty() ? "" : want.candidates[0].text);
      }
    }
  }
  EXPECT_GT(keys, 1000u);
}

}  // namespace
}  // namespace kavelune::tools
