/*
 * Pins the exact text and limits of the request and response codecs. The request tests run tables
 * of bodies through parse_request: one of bodies that must read, one of bodies that must fail with
 * an exact message and position. The response tests compare the encoder's output text and check
 * which bodies the decoder refuses. No state passes between tests, so a case can be added to a
 * table by itself.
 */
#include "kavelune/rpc/request.h"

#include <gtest/gtest.h>

namespace kavelune::rpc {
namespace {

using nlohmann::json;

// Params that a request leaves out must equal JSON null in the object and array forms alike. The
// last case has the largest uint64_t as its id, which a detour through a double would round, and a
// version of -3, which the reader accepts.
TEST(ParseRequest, ReadsBothFormsAndLeavesAbsentParamsNull) {
  struct Case {
    std::string body;
    uint64_t id;
    json params;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"version":1,"id":7,"method":"system.status"})", 7, nullptr},
           {R"({"extra":{"a":[1]},"method":"system.status","id":7,"version":1})", 7, nullptr},
           {R"([1,7,"system.status"])", 7, nullptr},
           {" \r\n\t[1,7,\"system.status\",{\"k\":2}] \n", 7, json{{"k", 2}}},
           {R"({"version":-3,"id":18446744073709551615,"method":"system.status","params":[null]})",
            18446744073709551615ull, json::array({nullptr})},
       }) {
    auto r = parse_request(c.body);
    // ASSERT rather than EXPECT, because the lines below dereference `r` and need a value there.
    ASSERT_TRUE(r) << c.body << ": " << r.error().message;
    EXPECT_EQ(r->id, c.id) << c.body;
    EXPECT_EQ(r->method, "system.status") << c.body;
    EXPECT_EQ(r->params, c.params) << c.body;
  }
}

TEST(ParseRequest, ErrorTextsNameTheFaultAndWhereTheReaderStood) {
  // This prefix is 42 characters long and its object takes one of the 128 levels. The 128th
  // bracket would open level 129, so the error falls at column 42 + 128 = 170.
  const std::string deep_prefix = R"({"version":1,"id":1,"method":"a","params":)";
  struct Case {
    std::string body;
    std::string error;
  };
  // Columns count the characters read on the current line, so empty text fails at column 0. A
  // duplicate key is refused at the end of its name, before its value: 20 characters, then the 4
  // of the second `"id"`, give column 24.
  for (const Case& c : std::initializer_list<Case>{
           {"{}", "missing field `version` at line 1 column 2"},
           {R"({"version":1,"method":"a"})", "missing field `id` at line 1 column 26"},
           {"", "EOF while parsing a value at line 1 column 0"},
           {"  \n ", "EOF while parsing a value at line 2 column 1"},
           {R"({"version":1,"id":1,"method":"a")", "EOF while parsing an object at line 1 column 32"},
           {R"({"version":1,"id":7,"method":"a"}{})", "trailing characters at line 1 column 34"},
           {R"({"version":1,"id":-1,"method":"a"})", "invalid value: integer `-1`, expected u64 at line 1 column 20"},
           {R"({"version":1,"id":"7","method":"a"})", R"(invalid type: string "7", expected u64 at line 1 column 21)"},
           {R"({"version":1,"id":1,"id":2,"method":"a"})", "duplicate field `id` at line 1 column 24"},
           {R"({"version":1.5,"id":1,"method":"a"})", "invalid type: floating point `1.5`, expected i32 at line 1 column 14"},
           {R"({"version":5000000000,"id":1,"method":"a"})",
            "invalid value: integer `5000000000`, expected i32 at line 1 column 21"},
           {R"({"version":1,"id":1,"method":[]})", "invalid type: sequence, expected a string at line 1 column 29"},
           {R"({"version":1,"id":1,"method":null})", "invalid type: null, expected a string at line 1 column 33"},
           {"[1,7]", "invalid length 2, expected struct Request with 4 elements at line 1 column 5"},
           {R"([1,7,"a",null,5])", "trailing characters at line 1 column 15"},
           {"5", "invalid type: integer `5`, expected struct Request at line 1 column 1"},
           {R"("x")", R"(invalid type: string "x", expected struct Request at line 1 column 3)"},
           {deep_prefix + std::string(128, '['), "recursion limit exceeded at line 1 column 170"},
       }) {
    auto r = parse_request(c.body);
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error().message, c.error) << c.body;
  }
  // 128 levels, the request object included, are allowed.
  EXPECT_TRUE(parse_request(deep_prefix + std::string(127, '[') + std::string(127, ']') + "}"));
}

TEST(EncodeResponse, IdFirstThenOneOfResultOrErrorCompactAndUnescaped) {
  // Keys inside the result come out sorted, as nlohmann's default object keeps them. The outer
  // object can't rely on that: `error` sorts before `id`, yet `id` must lead.
  EXPECT_EQ(*encode_response(18446744073709551615ull, json{{"b", 1}, {"a", "中文"}}),
            R"({"id":18446744073709551615,"result":{"a":"中文","b":1}})");
  EXPECT_EQ(*encode_response(3, json()), R"({"id":3,"result":null})");
  EXPECT_EQ(*encode_response(4, fail("方案不存在: x")), R"({"id":4,"error":"方案不存在: x"})");
  // nlohmann throws on a text that is not UTF-8; the caller gets an error instead.
  EXPECT_FALSE(encode_response(5, json("\xff")));
}

TEST(ParseResponse, RefusesAResponseWithBothOrNeither) {
  // A null result still counts as present, which sets this body apart from the one with neither
  // key.
  EXPECT_TRUE(parse_response(R"({"id":1,"result":null})"));
  EXPECT_EQ(parse_response(R"({"id":1,"error":"x"})")->error, "x");
  EXPECT_FALSE(parse_response(R"({"id":1})"));
  EXPECT_FALSE(parse_response(R"({"id":1,"result":1,"error":"x"})"));
}

}  // namespace
}  // namespace kavelune::rpc
