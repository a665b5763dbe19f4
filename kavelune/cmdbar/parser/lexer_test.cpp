/*
 * Pins down how source text is cut into tokens: kinds, values, byte offsets, error texts and the
 * parts of string literals. The tables run with a fixed resolver, so their folder paths do not
 * depend on the machine. The last test changes the process-wide resolver and then puts the default
 * back, as later tests in the same process would otherwise see the change.
 */
#include "kavelune/cmdbar/parser/lexer.h"

#include <gtest/gtest.h>

namespace kavelune::cmdbar {
namespace {

// Knows APP_DIR only, so that USER_DATA exercises the failed lookup.
std::optional<std::string> fake_dirs(std::string_view name) {
  if (name == "APP_DIR") return std::string("C:\\Kv");
  return std::nullopt;
}

// "Kind:text" per token, End left out.
std::string shape(std::string_view text) {
  auto tokens = tokenize(text, fake_dirs);
  // An error comes back as its text, so the same comparison serves good and bad input.
  if (!tokens) return tokens.error().text();
  std::string out;
  for (const Token& t : *tokens) {
    if (t.kind == TokenKind::End) break;
    if (!out.empty()) out += ' ';
    out += std::to_string(static_cast<int>(t.kind)) + ":" + t.text;
  }
  return out;
}

TEST(Tokenize, ReadsTokensAndTheirKinds) {
  struct Case {
    std::string_view text, want;
  };
  // The leading number is the TokenKind value, so 2:-5 is a Number spelled -5. 1e5 falls into 1
  // and e5, as numbers have no exponent form.
  for (const Case& c : std::initializer_list<Case>{
           {"ime.toggle()", "1:ime 7:. 1:toggle 4:( 5:)"},
           {"-5", "2:-5"},
           {"a-1", "1:a 2:-1"},
           {"1e5", "2:1 1:e5"},
           {"0x1f", "2:0 1:x1f"},
           {"1.5.3", "2:1.5 7:. 2:3"},
           {".5", "7:. 2:5"},
           {"a名字 _x9", "1:a名字 1:_x9"},
           {"{k: v, n=2}", "8:{ 1:k 10:: 1:v 6:, 1:n 11:= 2:2 9:}"},
           {"\t\r\n f ( ) ", "1:f 4:( 5:)"},
       }) {
    EXPECT_EQ(shape(c.text), c.want) << c.text;
  }
}

TEST(Tokenize, EndsWithOneEndAtTheLength) {
  // For empty or blank text the End token is the only one.
  for (const std::string_view text : {"", "   ", "f(x)"}) {
    auto tokens = tokenize(text);
    ASSERT_TRUE(tokens) << text;
    EXPECT_EQ(tokens->back().kind, TokenKind::End);
    EXPECT_EQ(tokens->back().offset, text.size());
    EXPECT_TRUE(tokens->back().text.empty());
  }
  auto number = tokenize("  -2.50");
  ASSERT_TRUE(number);
  // -2.5 is exact in binary, so plain equality holds.
  EXPECT_EQ((*number)[0].value, -2.5);
  EXPECT_EQ((*number)[0].offset, 2u);
}

TEST(Tokenize, ReportsErrorsAtTheirOffsets) {
  struct Case {
    std::string_view text, want;
  };
  // A bad number is reported where it starts, a brace where it stands. '${APP_DIR' has no }, so
  // its $ is ordinary text and the { at 2 counts as an unclosed interpolation.
  for (const Case& c : std::initializer_list<Case>{
           {"- 5", "parse error at offset 0: unexpected '-'"},
           {"1.", "parse error at offset 0: invalid number"},
           {"x 2.y", "parse error at offset 2: invalid number"},
           {"名", "parse error at offset 0: unexpected character 名"},
           {"a + b", "parse error at offset 2: unexpected character +"},
           {"$x", "parse error at offset 0: unexpected character $"},
           {"'a{b'", "parse error at offset 2: unclosed '{' in string"},
           {"'a}b'", "parse error at offset 2: unmatched '}' in string"},
           {"f 'abc", "parse error at offset 2: unclosed string"},
           {"'ab\\", "parse error at offset 0: unclosed string"},
           {"'${APP_DIR'", "parse error at offset 2: unclosed '{' in string"},
           {"'${USER_DATA}'", "parse error at offset 1: 无法定位目录变量 ${USER_DATA}"},
       }) {
    EXPECT_EQ(shape(c.text), c.want) << c.text;
  }
}

TEST(Tokenize, CutsStringLiteralsIntoRunsAndInterpolations) {
  using K = RawPart::Kind;
  struct Case {
    std::string_view text;
    std::vector<RawPart> want;
  };
  // Offsets count bytes: 名 takes three, so the brace after it is at 4. Escapes and folders are
  // resolved within one run, while \q keeps its backslash.
  for (const Case& c : std::initializer_list<Case>{
           {"'x{f('}')}y'", {{K::Text, 1, "x"}, {K::Interp, 2, "f('}')"}, {K::Text, 10, "y"}}},
           {"'\\{a\\}\\n\\q'", {{K::Text, 1, "{a}\n\\q"}}},
           {"'${char}: ${code}'", {{K::Text, 1, "${char}: ${code}"}}},
           {"'${APP_DIR}\\\\x'", {{K::Text, 1, "C:\\Kv\\x"}}},
           {"\"it's {a}\"", {{K::Text, 1, "it's "}, {K::Interp, 6, "a"}}},
           {"''", {}},
           {"'名{x}'", {{K::Text, 1, "名"}, {K::Interp, 4, "x"}}},
       }) {
    auto tokens = tokenize(c.text, fake_dirs);
    ASSERT_TRUE(tokens) << c.text << ": " << tokens.error().text();
    ASSERT_EQ((*tokens)[0].kind, TokenKind::Str) << c.text;
    EXPECT_EQ((*tokens)[0].parts, c.want) << c.text;
    EXPECT_EQ((*tokens)[0].text, c.text) << c.text;
  }
}

TEST(ProcessDirResolver, KnowsTheProgramFolderUntilTheServiceInstallsItsOwn) {
  // Taken before the change, to compare with the answer after the reset.
  auto dir = process_dir_resolver("APP_DIR");
  ASSERT_TRUE(dir);
  EXPECT_FALSE(dir->empty());
  EXPECT_FALSE(process_dir_resolver("USER_DATA"));
  set_process_dir_resolver(fake_dirs);
  EXPECT_EQ(process_dir_resolver("APP_DIR"), "C:\\Kv");
  // Called without a resolver, tokenize goes through the installed one.
  auto tokens = tokenize("'${APP_DIR}'");
  ASSERT_TRUE(tokens);
  EXPECT_EQ((*tokens)[0].parts[0].text, "C:\\Kv");
  set_process_dir_resolver(nullptr);
  EXPECT_EQ(process_dir_resolver("APP_DIR"), dir);
}

}  // namespace
}  // namespace kavelune::cmdbar
