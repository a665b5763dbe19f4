#include <gtest/gtest.h>

#include "kavelune/cmdbar/funcs/funcs_testing.h"
#include "kavelune/lexicon/reverse_lookup.h"
#include "kavelune/lexicon/s2t.h"

namespace kavelune::cmdbar {
namespace {

using testing::Case;
using testing::FakeContext;
using testing::run;

TEST(TextFunctions, TransformTheirArguments) {
  FakeContext c;
  for (const Case& k : std::initializer_list<Case>{
           {"{len('汉字ab')}|{len('')}", "4|0"},
           {"{upper('straße')}|{upper('ﬁx')}|{lower('ABC')}", "STRASSE|FIX|abc"},
           {"{lower('ΟΔΟΣ')}|{lower('ΣΑ')}|{lower('İ')}", "οδος|σα|i\u0307"},
           {"{trim('　ab　')}|{trim(' \t a b \n')}", "ab|a b"},
           {"{trim('--ab-x-', '-x')}|{trim('ab', '')}|{trim('xx', 'x')}", "ab|ab|"},
           {"{sub('abcdef', 2)}|{sub('abcdef', -2)}|{sub('abcdef', 2, 4)}|{sub('abcdef', 2, -2)}", "bcdef|ef|bcd|bcde"},
           {"[{sub('abcdef', 4, 2)}{sub('abcdef', 0)}{sub('abcdef', 7)}{sub('abcdef', -7)}{sub('abc', 9, 'x')}]", "[]"},
           {"{sub('汉字输入', 2, 3)}", "字输"},
           {"{sub('abc', 'x')}", "error: sub: expected integer, got x"},
           {"{sub('abc', 1, 'x')}", "error: sub: expected integer, got x"},
           {"{replace('aaa', 'aa', 'b')}|{replace('abc', '', '-')}|{replace('', '', '-')}", "ba|-a-b-c-|-"},
           {"{replace('汉字', '', '.')}", ".汉.字."},
           {"{split('a,b,,c', ',', 3)}|{split('a,b,c', ',', -1)}|{split('a,b,c', ',', 4)}|{split('a,b,c', ',', 0)}",
            "|c||"},
           {"{split('abc', '', 2)}|{split('a,', ',', 2)}|{split('a--b', '--', 2)}", "a||b"},
           {"{split('a', ',', 'z')}", "error: split: expected integer, got z"},
           {"{concat()}|{concat('a', 1, 'b')}", "|a1b"},
           {"{reverse('汉字ab')}", "ba字汉"},
           {"{url('a b&c')}|{url('中')}|{url('~._-')}", "a+b%26c|%E4%B8%AD|~._-"},
           {"{html('a<b>&c')}|{html('\"\\'')}", "a&lt;b&gt;&amp;c|&#34;&#39;"},
           {"{json('')}|{json('a\"b')}|{json('<&>')}", "\"\"|\"a\\\"b\"|\"\\u003c\\u0026\\u003e\""},
           {"{json('\\t\\n\\\\')}", "\"\\t\\n\\\\\""},
           {"{base64('abc')}|{base64('ab')}|{base64('a')}|[{base64('')}]|{base64('中')}", "YWJj|YWI=|YQ==|[]|5Lit"},
           {"{default('', 'x')}|{default(' ', 'x')}|{default('a', 'x')}", "x| |a"},
       }) {
    EXPECT_EQ(run(k.source, c), k.want) << k.source;
  }
  // JSON control characters below U+0020 other than the named three.
  c.commits = {std::string("\x08\x1f\x7f", 3)};
  EXPECT_EQ(run("{json(last())}", c), "\"\\u0008\\u001f\x7f\"");
}

TEST(TextFunctions, RegexReplacesEveryMatch) {
  FakeContext c;
  for (const Case& k : std::initializer_list<Case>{
           {"{regex('a1b22', '\\\\d+', 'N')}", "aNbN"},
           {"{regex('2025-03-09', '(\\\\d+)-(\\\\d+)-(\\\\d+)', '$3/$2/$1')}", "09/03/2025"},
           {"{regex('ab', '(a)', '$1a')}|{regex('ab', '(a)', '${1}a')}", "b|aab"},
           {"{regex('ab', '(?P<x>a)', '[$x]')}|{regex('ab', 'a', '$$')}|{regex('ab', 'a', '$')}", "[a]b|$b|$b"},
           {"{regex('ab', '(a)|(z)', '<$2>')}|{regex('ab', 'a', '$9')}", "<>b|b"},
           {"{regex('abc', 'x*', '-')}|{regex('baaac', 'a*', '-')}", "-a-b-c-|-b-c-"},
           {"{regex('汉字', '', '.')}", ".汉.字."},
           {"{regex('abc', '(', 'x')}", "error: regex: missing ): ("},
       }) {
    EXPECT_EQ(run(k.source, c), k.want) << k.source;
  }
}

// The service hands the language its converters; without them the texts stay as they are.
class LexiconContext : public FakeContext {
 public:
  LexiconContext()
      : converter_(make_groups(), std::nullopt, 1), readings_(lexicon::PinyinMap::parse("U+6C49: hàn\nU+5B57: zì, zi\n")) {}
  std::optional<std::string> to_traditional(std::string_view text) override { return converter_.convert(text); }
  std::optional<std::string> pinyin_of(std::string_view text) override {
    return lexicon::pinyin_of_text(readings_, text);
  }

 private:
  static std::vector<lexicon::S2tGroup> make_groups() {
    lexicon::S2tDict dict;
    const std::string key = "汉", value = "漢";
    dict.pool = key + value;
    dict.entries.push_back({0, static_cast<uint32_t>(key.size()), static_cast<uint16_t>(key.size()),
                            static_cast<uint16_t>(value.size())});
    dict.max_key_len = static_cast<uint16_t>(key.size());
    return {lexicon::S2tGroup{dict}};
  }
  lexicon::S2tConverter converter_;
  lexicon::PinyinMap readings_;
};

TEST(TextFunctions, ConvertThroughTheServicesTables) {
  FakeContext bare;
  EXPECT_EQ(run("{s2t('汉字')}|{t2s('漢字')}|{pinyin('汉字')}", bare), "汉字|漢字|汉字");
  LexiconContext real;
  EXPECT_EQ(run("{s2t('汉字')}|{t2s('漢字')}|{pinyin('汉字')}", real), "漢字|漢字|han zi");
}

}  // namespace
}  // namespace kavelune::cmdbar
