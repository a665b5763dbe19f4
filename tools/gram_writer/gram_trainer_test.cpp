// The trainer against the real decoder: a small dictionary whose homophones lead the decoder to
// the wrong clause, and a starting model that even favours the wrong word; after training the
// engine, with the trained file as its grammar model, types the clauses right.
#include "tools/gram_writer/gram_trainer.h"

#include <gtest/gtest.h>

#include <ranges>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/engine/pinyin/gram_key.h"
#include "kavelune/engine/pinyin/grammar_scorer.h"
#include "kavelune/engine/pinyin/pinyin_testing.h"
#include "kavelune/lexicon/gram_db.h"
#include "tools/gram_writer/gram_writer.h"

namespace kavelune::tools {
namespace {

namespace fs = std::filesystem;
using engine::pinyin::PinyinEngine;

std::string trainer_key(std::string_view text) {
  std::string key;
  engine::pinyin::encode_gram_key(text, SIZE_MAX, key);
  return key;
}

std::shared_ptr<PinyinEngine> trainer_engine(const fs::path& model) {
  std::shared_ptr<const engine::pinyin::GrammarScorer> scorer;
  if (!model.empty()) {
    auto db = lexicon::GramDb::open(model);
    EXPECT_TRUE(db) << db.error().message;
    if (db) scorer = std::make_shared<engine::pinyin::OctagramScorer>(*db, 1.0);
  }
  using engine::pinyin::testing::mem_dict;
  auto dict = mem_dict({
      {"dakai", "打开", 0b101, 1000},
      {"baocun", "保存", 0b1001, 1000},
      {"guanbi", "关闭", 0b10001, 1000},
      {"wenjian", "问键", 0b1001, 1000},
      {"wenjian", "文件", 0b1001, 100},
      {"chuangkou", "创口", 0b1000001, 1000},
      {"chuangkou", "窗口", 0b1000001, 100},
  });
  return engine::pinyin::make_pinyin_engine({std::move(dict), {}, nullptr, std::move(scorer), std::nullopt});
}

std::string first_candidate(const PinyinEngine& e, std::string_view keys) {
  const auto out = e.convert(keys, 5);
  return out && !out->candidates.empty() ? out->candidates.front().text : std::string();
}

TEST(GramTrainer, MovesWrongClausesToRight) {
  kavelune::testing::TempDir dir;
  const fs::path start = dir / "start.gram";
  const fs::path work = dir / "work.gram";
  // The starting model backs the wrong word after 打开.
  auto image = build_gram_image({{trainer_key("打开问键"), 20000}, {trainer_key("的"), 5000}});
  ASSERT_TRUE(image);
  ASSERT_TRUE(replace_file(start, *image));
  const std::vector<TrainingClause> clauses = {
      {"打开文件", "dakaiwenjian"}, {"保存文件", "baocunwenjian"}, {"关闭窗口", "guanbichuangkou"}};

  const auto before = trainer_engine(start);
  for (const auto& c : clauses) EXPECT_NE(first_candidate(*before, c.keys), c.text) << c.keys;

  TrainOptions options;
  options.epochs = 20;
  TrainReport report;
  const auto trained = train_values(*trainer_engine({}), 1.0, start, work, clauses, options, report);
  ASSERT_TRUE(trained) << trained.error().message;
  EXPECT_EQ(report.reachable, 3u);
  EXPECT_EQ(report.right_before, 0u);
  EXPECT_EQ(report.right_after, 3u);
  EXPECT_EQ(report.added_keys, 3u);  // 打开文件, 保存文件, 关闭窗口

  // The work file holds the trained model; the changed values alone, laid over the start's
  // entries, give the same model.
  const auto after = trainer_engine(work);
  for (const auto& c : clauses) EXPECT_EQ(first_candidate(*after, c.keys), c.text) << c.keys;
  EXPECT_EQ(first_candidate(*after, "wenjian"), "问键");  // no context: the dictionary decides
  const auto start_entries = read_gram_entries(start);
  const auto work_entries = read_gram_entries(work);
  ASSERT_TRUE(start_entries && work_entries);
  const auto text = format_trained_values(*trained);
  const auto parsed = parse_trained_values(text);
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(*parsed, *trained);
  auto laid = apply_trained_values(*start_entries, *parsed);
  std::erase_if(laid, [](const auto& e) { return e.second == 0; });
  auto kept = *work_entries;
  std::erase_if(kept, [](const auto& e) { return e.second == 0; });
  EXPECT_EQ(laid, kept);
  // The wrong collocation was lowered.
  for (const auto& [key, value] : *trained) {
    if (key == trainer_key("打开问键")) { EXPECT_LT(value, 20000); }
  }
}

TEST(GramTrainer, KeepReadAddsTheUnchangedValuesTheRightPathsRead) {
  kavelune::testing::TempDir dir;
  const fs::path start = dir / "start.gram";
  // 保存文件 is right from the start on its own collocation; 打开文件 needs training; 关闭 is
  // never read by a right path.
  auto image = build_gram_image(
      {{trainer_key("打开问键"), 20000}, {trainer_key("保存文件"), 60000}, {trainer_key("关闭"), 4000}});
  ASSERT_TRUE(image && replace_file(start, *image));
  const std::vector<TrainingClause> clauses = {{"打开文件", "dakaiwenjian"}, {"保存文件", "baocunwenjian"}};
  for (const bool keep_read : {false, true}) {
    TrainOptions options;
    options.epochs = 20;
    options.keep_read = keep_read;
    TrainReport report;
    const auto trained = train_values(*trainer_engine({}), 1.0, start, dir / "work.gram", clauses, options, report);
    ASSERT_TRUE(trained) << trained.error().message;
    EXPECT_EQ(report.right_after, 2u);
    const auto has = [&](std::string_view text) {
      return std::ranges::any_of(*trained, [&](const auto& e) { return e.first == trainer_key(text); });
    };
    EXPECT_TRUE(has("打开文件"));
    EXPECT_TRUE(has("打开问键"));
    EXPECT_EQ(has("保存文件"), keep_read);
    EXPECT_FALSE(has("关闭"));
    EXPECT_EQ(report.read_keys, keep_read ? 1u : 0u);
    EXPECT_TRUE(std::ranges::is_sorted(*trained));
    if (keep_read) {
      const std::pair<std::string, int32_t> read{trainer_key("保存文件"), 60000};
      EXPECT_NE(std::ranges::find(*trained, read), trained->end());
    }
  }
}

TEST(GramTrainer, LongClausesAreVisitedMoreOften) {
  kavelune::testing::TempDir dir;
  const fs::path start = dir / "start.gram";
  auto image = build_gram_image({{trainer_key("的"), 5000}});
  ASSERT_TRUE(image && replace_file(start, *image));
  // Two clauses that want opposite words after 打开: visited once an epoch each, the short one
  // wins; the long one visited three times wins.
  const std::vector<TrainingClause> clauses = {{"打开文件", "dakaiwenjian"},
                                               {"打开问键关闭窗口", "dakaiwenjianguanbichuangkou"}};
  for (const size_t visits : {1u, 3u}) {
    TrainOptions options;
    options.epochs = 8;
    options.long_chars = 8;
    options.long_visits = visits;
    TrainReport report;
    const fs::path work = dir / ("work" + std::to_string(visits) + ".gram");
    const auto trained = train_values(*trainer_engine({}), 1.0, start, work, clauses, options, report);
    ASSERT_TRUE(trained) << trained.error().message;
    EXPECT_EQ(report.clauses, 2u);
    const auto after = trainer_engine(work);
    EXPECT_EQ(first_candidate(*after, clauses[1].keys) == clauses[1].text, visits == 3) << visits;
    if (visits == 3) {
      EXPECT_NE(first_candidate(*after, clauses[0].keys), clauses[0].text);
    }
  }
}

TEST(GramTrainer, KeysAndValueFiles) {
  // Keys decode to the text they were encoded from, every encoding form included.
  for (const std::string_view text : {"中文", "一丁", "a$", "\xC3\xA9", "\xF0\xA0\x80\x80", "ab中"}) {
    EXPECT_EQ(decode_gram_key(trainer_key(text)), text) << text;
  }
  EXPECT_EQ(decode_gram_key("\x8E"), "");  // a cut character

  // A model's entries come back sorted with their values.
  kavelune::testing::TempDir dir;
  auto image = build_gram_image({{trainer_key("中文"), 7}, {trainer_key("中"), 3}, {"a$", 9}});
  ASSERT_TRUE(image && replace_file(dir / "m.gram", *image));
  const auto entries = read_gram_entries(dir / "m.gram");
  ASSERT_TRUE(entries);
  EXPECT_EQ(*entries, (GramEntries{{"a$", 9}, {trainer_key("中"), 3}, {trainer_key("中文"), 7}}));

  // Trained values replace and add; malformed lines are refused with their number.
  EXPECT_EQ(apply_trained_values(*entries, {{trainer_key("中"), 5}, {"b", 1}}),
            (GramEntries{{"a$", 9}, {"b", 1}, {trainer_key("中"), 5}, {trainer_key("中文"), 7}}));
  for (const std::string_view bad : {"中\n", "中\t-1\n", "\t5\n", "# c\n中\tx\n"}) {
    EXPECT_FALSE(parse_trained_values(bad)) << bad;
  }
  const auto error = parse_trained_values("# note\n中\t5\n文\tfive\n");
  ASSERT_FALSE(error);
  EXPECT_NE(error.error().message.find("line 3"), std::string::npos);
}

// One-byte characters stand for any: a key is read under each split into a context suffix and a
// word prefix of one to three characters, and dropped only when no split is read or every split
// is dominated by a key of a shorter-or-equal suffix and prefix holding at least as much.
TEST(GramTrainer, PrunesOnlyValuesTheScorerNeverTakes) {
  const GramEntries entries = {
      {"A", 9},                  // one character: never read
      {"A$", 1},                 // end marker: kept
      {"AB", 5},                 // the only split, nothing below it
      {"ABC", 3},                // A|BC is dominated by AB, AB|C is not
      {"PQ", 6}, {"QR", 6},      //
      {"PQR", 2},                // P|QR under PQ, PQ|R under QR: dropped
      {"PQS", 7},                // P|QS: PQ holds less
      {"ABCDEFG", 4},            // no split of at most three and three characters
      {"KLMN", 1}, {"LM", 1},    // K|LMN and KL|MN kept (no key below them), KLM|N too
  };
  GramEntries want = {{"A$", 1}, {"AB", 5}, {"ABC", 3}, {"PQ", 6}, {"QR", 6}, {"PQS", 7}, {"KLMN", 1}, {"LM", 1}};
  auto got = prune_unread_entries(entries);
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

// Pruning leaves every score of the real scorer as it was: all contexts and words over four
// characters, against a model of every key of two to four of them with mixed values.
TEST(GramTrainer, PrunedModelScoresTheSame) {
  const std::vector<std::string> alphabet = {"一", "二", "三", "四"};
  std::vector<std::string> texts;  // every text of one to four characters
  for (size_t len = 1; len <= 4; ++len) {
    const size_t count = size_t{1} << (2 * len);
    for (size_t i = 0; i < count; ++i) {
      std::string t;
      for (size_t c = 0, v = i; c < len; ++c, v >>= 2) t += alphabet[v & 3];
      texts.push_back(std::move(t));
    }
  }
  GramEntries entries;
  uint32_t seed = 12345;
  for (const auto& t : texts) {
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 4 == 0) continue;  // some keys absent
    entries.emplace_back(trainer_key(t), static_cast<int32_t>((seed >> 8) % 90000));
    if (t.size() <= 9 && (seed >> 20) % 3 == 0) entries.emplace_back(trainer_key(t) + "$", static_cast<int32_t>((seed >> 4) % 90000));
  }
  std::sort(entries.begin(), entries.end());
  const auto pruned = prune_unread_entries(entries);
  EXPECT_LT(pruned.size(), entries.size());
  kavelune::testing::TempDir dir;
  const auto scorer_of = [&](const GramEntries& e, const char* name) {
    auto image = build_gram_image(e);
    EXPECT_TRUE(image && replace_file(dir / name, *image));
    auto db = lexicon::GramDb::open(dir / name);
    EXPECT_TRUE(db);
    return std::make_shared<engine::pinyin::OctagramScorer>(*db, 1.0);
  };
  const auto full = scorer_of(entries, "full.gram");
  const auto small = scorer_of(pruned, "pruned.gram");
  size_t differ = 0;
  const auto short_text = [](const std::string& t) { return t.size() <= 9; };  // three characters at most
  for (const auto& context : texts | std::views::filter(short_text)) {
    for (const auto& word : texts | std::views::filter(short_text)) {
      for (const bool end : {false, true}) {
        differ += full->score(context, word, end) != small->score(context, word, end);
      }
    }
  }
  EXPECT_EQ(differ, 0u);
}

}  // namespace
}  // namespace kavelune::tools
