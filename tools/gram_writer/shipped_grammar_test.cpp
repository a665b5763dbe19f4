// The shipped system configuration and the grammar model the build converted, through the
// engine manager over the build's data folder, as an installation has them.
#include <gtest/gtest.h>

#include <filesystem>

#include "kavelune/base/test_dir.h"
#include "kavelune/config/config_load.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/mixed/mixed_build.h"
#include "kavelune/lexicon/testing.h"

namespace kavelune::tools {
namespace {

namespace fs = std::filesystem;

struct Shipped {
  fs::path data = fs::path(KV_BINARY_DIR) / "data";
  bool complete() const {
    return fs::exists(data / "config.toml") && fs::exists(data / "schemas/pinyin_simp.dict.yaml") &&
           fs::exists(data / "schemas/pinyin/grammar/lm_sc.gram");
  }
  // A manager with the shipped configuration, the grammar weight replaced when given.
  std::unique_ptr<engine::EngineManager> manager(const fs::path& cache, std::optional<double> weight = {}) const {
    auto config = config::load_config(config::ConfigFolders{data, std::nullopt});
    EXPECT_TRUE(config);
    engine::EngineSettings settings;
    settings.pinyin = config->schema.pinyin;
    if (weight) settings.pinyin.grammar.weight = *weight;
    settings.active = "pinyin_simp";
    settings.cache_dir = cache;
    return std::make_unique<engine::EngineManager>(settings, data, nullptr, engine::mixed::engine_build_hooks());
  }
};

TEST(ShippedGrammar, TheConfigurationLoadsTheModel) {
  const Shipped shipped;
  if (!shipped.complete()) GTEST_SKIP() << "the build has no grammar model (offline) or no pinyin_simp table";
  kavelune::testing::TempDir dir;
  lexicon::testing::LogCapture log;
  auto manager = shipped.manager(dir / "cache");
  ASSERT_TRUE(manager->has_engine("pinyin_simp"));
  EXPECT_EQ(log.count("Loaded grammar model"), 1u);
  EXPECT_EQ(log.count("Grammar model unavailable"), 0u);
}

// Clauses of the sentence set that the decoder gets right with the model and wrong without it.
TEST(ShippedGrammar, SentencesThatNeedTheModel) {
  const Shipped shipped;
  if (!shipped.complete()) GTEST_SKIP() << "the build has no grammar model (offline) or no pinyin_simp table";
  kavelune::testing::TempDir dir;
  auto with_model = shipped.manager(dir / "cache");
  auto without = shipped.manager(dir / "cache", 0.0);
  struct Case {
    std::string_view keys, text;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"xiangxiafanye", "向下翻页"},
           {"zhaobudaokezhixingwenjian", "找不到可执行文件"},
           {"jinyongtexiaomoshi", "禁用特效模式"},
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

// Clauses of the tune half that the converted values got wrong ("允许孔德提交说明",
// "保存大队向", ...) and the values trained against the decoder get right.
TEST(ShippedGrammar, SentencesTheTrainedValuesFix) {
  const Shipped shipped;
  if (!shipped.complete()) GTEST_SKIP() << "the build has no grammar model (offline) or no pinyin_simp table";
  kavelune::testing::TempDir dir;
  auto manager = shipped.manager(dir / "cache");
  struct Case {
    std::string_view keys, text;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"yunxukongdetijiaoshuoming", "允许空的提交说明"},
           {"duotiaohebingjixian", "多条合并基线"},
           {"baocundaduixiang", "保存大对象"},
           {"duobaosuoyinwenjiancunzai", "多包索引文件存在"},
       }) {
    const auto out = manager->convert(c.keys, 10);
    EXPECT_EQ(out.candidates.empty() ? std::string() : out.candidates.front().text, c.text) << c.keys;
  }
}

}  // namespace
}  // namespace kavelune::tools
