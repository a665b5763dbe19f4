#include "kavelune/quick/phrase_candidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <tuple>
#include <unordered_map>

#include "kavelune/base/log_capture.h"
#include "kavelune/quick/program_testing.h"

namespace kavelune::quick {
namespace {

const ProgramOps& ops() {
  static const ProgramOps o = fakes::fake_program_ops();
  return o;
}

PhraseLookup lookup() {
  PhraseLookup l;
  l.now = LocalTime{.year = 2024, .month = 9, .day = 17, .hour = 9, .minute = 5, .second = 0, .millisecond = 0,
                    .weekday = 2, .utc_offset_minutes = 480, .unix_seconds = 1726535100};
  l.history = {"最近", "更早"};
  l.ops = &ops();
  return l;
}

std::vector<std::string> texts(const std::vector<PhraseCandidate>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.text);
  return out;
}

TEST(PhraseCandidates, BuildsTheIndexFromEnabledPhrasesInRankOrder) {
  const std::vector<store::PhraseEntry> entries = {
      {"a", "low", 1, 0, true, false, false}, {"a", "off", 9, 0, false, false, false},
      {"a", "high-2", 5, 2, true, true, false}, {"a", "high-1", 5, 1, true, false, false}};
  const PhraseIndex index = build_phrase_index(entries);
  ASSERT_EQ(index.at("a").size(), 3u);
  EXPECT_EQ(index.at("a")[0].text, "high-1");
  EXPECT_EQ(index.at("a")[1].text, "high-2");
  EXPECT_TRUE(index.at("a")[1].is_system);
  EXPECT_EQ(index.at("a")[2].text, "low");
}

TEST(PhraseCandidates, TellsProgramsFromTemplates) {
  struct Case {
    std::string_view text;
    bool program;
  };
  for (const Case& c : std::initializer_list<Case>{{"a{b}", true},
                                                   {"a\\{b}", false},
                                                   {"${HH}:${mm}", false},
                                                   {"$${x}", true},
                                                   {"$AA(x|y)", true},
                                                   {"plain", false}}) {
    EXPECT_EQ(is_program_text(ops(), c.text), c.program) << c.text;
  }
}

TEST(PhraseCandidates, ExpandsExactMatchesOfEveryKind) {
  PhraseIndex index;
  index["sj"] = {{"$HH:$mm", 9, 0, true},       {"{h1}", 8, 0, false},   {"{empty}", 7, 0, false},
                 {"{act:执行}", 6, 0, false},    {"{act:}", 5, 0, false}, {"$AA(显示|甲|!乙||丙)", 4, 0, false},
                 {"{code}-{host}", 3, 0, false}, {"{rev}", 2, 0, false}, {"{h0}{h3}", 1, 0, false}};
  const HostServices host{[] { return std::string("宿主"); },
                          [](std::string_view text, std::string_view t) { return std::string(text) + std::string(t); }};
  const auto list = expand_phrase_text(index, "sj", lookup(), host);
  EXPECT_EQ(texts(list), (std::vector<std::string>{"09:05", "最近", "执行", "", "甲", "丙", "sj", "字T"}));
  EXPECT_TRUE(list[0].is_system);
  EXPECT_EQ(list[0].weight, 9);
  EXPECT_EQ(list[2].command, "{act:执行}");
  EXPECT_EQ(list[3].command, "{act:}");  // an empty value with actions stays: choosing it runs the command
  EXPECT_EQ(list[4].source, "$AA(显示|甲|!乙||丙)");
  EXPECT_EQ(list[4].command, std::nullopt);
  EXPECT_EQ(list[4].completion, "");
  EXPECT_TRUE(expand_phrase_text(index, "s", lookup(), host).empty());
  EXPECT_TRUE(expand_phrase_text({}, "sj", lookup(), host).empty());
}

TEST(PhraseCandidates, LogsOnlyTheLengthOfAPhraseThatFails) {
  PhraseIndex index;
  index["x"] = {{"机密$NOPE", 2, 0, false}, {"{err}", 1, 0, false}};
  testing::LogCapture logs("debug");
  EXPECT_TRUE(expand_phrase_text(index, "x", lookup(), {}).empty());
  EXPECT_TRUE(logs.has("短语模板变量不支持，该条被跳过 (chars=7)"));
  EXPECT_TRUE(logs.has("短语模板展开失败 code=x text=机密$NOPE"));
  EXPECT_TRUE(logs.has("cmdbar phrase eval failed (chars=5): boom"));
  EXPECT_TRUE(logs.has("cmdbar phrase eval failed text={err}"));
  for (const std::string& line : logs.lines()) {
    if (line.find("WARN") != std::string::npos) {
      EXPECT_EQ(line.find("机密"), std::string::npos) << line;
    }
  }
}

TEST(PhraseCandidates, CompletesLongerCodes) {
  PhraseIndex index;
  index["dz"] = {{"地址", 5, 0, false}};
  index["dzh"] = {{"地址号", 5, 0, false}, {"{'值'}", 5, 0, false}, {"{err}", 9, 0, false}, {"{bad", 9, 0, false}};
  index["dzc"] = {{"cmd{act:命令}", 5, 0, false}, {"cmd{act:隐}", 9, 0, false}};
  index["dzz"] = {{"$AA(数组|甲|乙)", 5, 0, false}, {"cmd{'a'};prefix=false", 9, 0, false},
                  {"cmd{'b'};prefix=true;prefix=\"false\"", 9, 0, false}, {"$AA(x|y);prefix=false;prefix=true", 7, 0, false}};
  const auto list = phrase_candidates(index, "dz", lookup(), 2);
  // Weight first; then the full code, absent counting as empty: plain texts before dzc, dzz.
  std::vector<std::string> got;
  for (const auto& c : list) got.push_back(c.text + "|" + c.full_code.value_or("-") + "|" + c.completion);
  std::vector<std::string> want = {"隐|dzc|c", "x|dzz|z", "地址号|-|", "值|-|", "命令|dzc|c", "数组|dzz|z"};
  EXPECT_EQ(got, want);
  EXPECT_EQ(list[0].command, "cmd{act:隐}");
  EXPECT_EQ(list.back().command, std::nullopt);
  EXPECT_TRUE(phrase_candidates(index, "d", lookup(), 2).empty());
  EXPECT_TRUE(phrase_candidates(index, "", lookup(), 0).empty());
  EXPECT_TRUE(phrase_candidates(index, "dzh", lookup(), 1).empty());
}

// The completions of `code` found as a scan of an unordered map finds them, each code's
// programs parsed on the key: the map's order decides between equal weights and full codes of
// different codes, so those ties are broken here by code, each code keeping its own order (the
// only order the scan determined).
std::vector<PhraseCandidate> scanned_completions(std::span<const store::PhraseEntry> file, std::string_view code,
                                                 const PhraseLookup& lookup) {
  std::unordered_map<std::string, std::vector<store::PhraseEntry>> by_code;
  for (const store::PhraseEntry& e : file) by_code[e.code].push_back(e);
  std::vector<std::pair<std::string, PhraseCandidate>> found;
  for (const auto& [full, entries] : by_code) {
    if (full.size() <= code.size() || !full.starts_with(code)) continue;
    PhraseIndex one = build_phrase_index(entries);  // parsed by nobody: the look-up parses
    for (PhraseCandidate& c : phrase_candidates(one, code, lookup, 1)) found.emplace_back(full, std::move(c));
  }
  const auto key = [](const std::pair<std::string, PhraseCandidate>& p) {
    return std::make_tuple(-p.second.weight, p.second.full_code.value_or(""), p.first);
  };
  std::stable_sort(found.begin(), found.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  std::vector<PhraseCandidate> out;
  for (auto& [full, c] : found) out.push_back(std::move(c));
  return out;
}

TEST(PhraseCandidates, CompletionsOfAnOrderedIndexAreTheScansOverFilesAndTheirEdits) {
  std::atomic<int> parses = 0;
  ProgramOps counted = ops();
  counted.parse = [&parses, parse = ops().parse](std::string_view text) {
    ++parses;
    return parse(text);
  };
  using Entry = store::PhraseEntry;
  struct Edit {
    std::vector<Entry> added;
    std::vector<std::string> removed;  // texts
  };
  struct Case {
    std::string name;
    std::vector<Entry> file;
    std::vector<Edit> edits;  // each applied in turn to the file, the index built anew
  };
  const std::vector<Case> cases = {
      {"shared prefixes",
       {{"d", "的", 5, 0}, {"dz", "地址", 5, 0}, {"dza", "地址a", 5, 0}, {"dzab", "地址ab", 4, 0}, {"dzb", "地址b", 6, 0},
        {"dzb", "地址b2", 6, 1}, {"e", "额", 9, 0}, {"dz\xe5\x9c\xb0", "高位", 5, 0}, {"dzz", "cmd{act:命令}", 5, 0}},
       {{{{"dza", "新a", 5, 0}, {"dzaa", "新aa", 5, 0}}, {}}, {{}, {"地址b"}}}},
      {"equal weights",
       {{"xc", "丙", 3, 0}, {"xa", "甲", 3, 0}, {"xb", "乙", 3, 0}, {"xab", "甲乙", 3, 0}, {"xa", "甲二", 3, 0},
        {"xd", "cmd{'丁'}", 3, 0}, {"xe", "$AA(戊|一|二)", 3, 0}, {"xf", "cmd{'己'}", 3, 0}, {"xg", "{'庚'}", 3, 0},
        {"xb", "乙二", 3, 2}, {"xb", "乙一", 3, 1}},
       {{{{"xaa", "甲甲", 3, 0}, {"xc", "丙二", 3, 0}}, {"甲"}}, {{{"xb", "乙三", 4, 0}}, {"cmd{'己'}"}}}},
      {"programs with dynamic parts",
       {{"sj", "$HH:$mm", 5, 0}, {"sja", "${HH}点", 5, 0}, {"sjb", "{h1}", 5, 0}, {"sjc", "{code}", 5, 0},
        {"sjd", "cmd{h2}", 5, 0}, {"sje", "$AA(历史|{h1}|b)", 5, 0}, {"sjf", "星期$W", 5, 0}},
       {{{{"sjg", "{h2}", 5, 0}}, {"{h1}"}}}},
      {"failures and options",
       {{"fa", "{bad", 9, 0}, {"fb", "{err}", 9, 0}, {"fc", "cmd{'c'};prefix=false", 9, 0}, {"fd", "{empty}", 9, 0},
        {"fe", "$NOPE", 9, 0}, {"ff", "ok", 9, 0}, {"fg", "$AA(x|y);prefix=false;prefix=true", 9, 0},
        {"fh", "off", 9, 0, false}},
       {{{{"fa", "fixed", 9, 0}}, {"{bad"}}}},
  };
  PhraseLookup at_nine = lookup();
  PhraseLookup later = lookup();
  later.now.hour = 23;
  later.now.minute = 59;
  later.now.weekday = 6;
  later.history = {"新", "旧"};
  at_nine.ops = later.ops = &counted;
  for (const Case& c : cases) {
    std::vector<Entry> file = c.file;
    for (size_t step = 0; step <= c.edits.size(); ++step) {
      if (step > 0) {
        const Edit& e = c.edits[step - 1];
        std::erase_if(file, [&](const Entry& p) { return std::ranges::find(e.removed, p.text) != e.removed.end(); });
        file.insert(file.end(), e.added.begin(), e.added.end());
      }
      const PhraseIndex index = build_phrase_index(file, &counted);
      PhraseIndex stale = build_phrase_index(file);  // parsed by no ops: looked up with some
      std::vector<std::string> typed = {"q", "dz\x7f\x7f"};
      for (const Entry& p : file) {
        for (size_t n = 1; n <= p.code.size(); ++n) typed.push_back(p.code.substr(0, n));
      }
      for (const std::string& code : typed) {
        const std::string where = c.name + ", step " + std::to_string(step) + ", code " + code;
        for (const PhraseLookup* l : {&at_nine, &later}) {
          const auto want = scanned_completions(file, code, *l);
          const int before = parses.load();
          EXPECT_EQ(phrase_candidates(index, code, *l, 1), want) << where;
          EXPECT_EQ(parses.load(), before) << where << ": parsed on the key";
          EXPECT_EQ(phrase_candidates(stale, code, *l, 1), want) << where;
        }
        const bool longer = std::ranges::any_of(file, [&](const Entry& p) {
          return p.enabled && p.code.size() > code.size() && p.code.starts_with(code);
        });
        EXPECT_EQ(has_phrase_completion(index, code), longer) << where;
      }
    }
  }
  // Reparsed for other ops, an index answers as one built for them.
  PhraseIndex index = build_phrase_index(cases[0].file);
  parse_phrase_programs(index, &counted);
  const auto want = scanned_completions(cases[0].file, "dz", at_nine);
  const int before = parses.load();
  EXPECT_EQ(phrase_candidates(index, "dz", at_nine, 1), want);
  EXPECT_EQ(parses.load(), before);
}

TEST(PhraseCandidates, CompletionsSeeNoHost) {
  PhraseIndex index;
  index["ab"] = {{"{host}", 2, 0, false}, {"{rev}", 1, 0, false}, {"{h1}", 0, 0, false}};
  EXPECT_EQ(texts(phrase_candidates(index, "a", lookup(), 1)), (std::vector<std::string>{"最近"}));
}

}  // namespace
}  // namespace kavelune::quick
