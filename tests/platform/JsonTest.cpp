/*
 * Pins down how the JSON wrapper parses text, reads typed fields, dumps values and masks secrets.
 * Most tests loop over inputs with the exact state or text expected for each. Masking is checked
 * on text that parses and on text that doesn't, because the two come back in different shapes. The
 * nesting limit set by SetMaxDepth outlives the call, so the test that lowers it has to put the
 * default back.
 */
#include <platform/json/Json.h>

#include <gtest/gtest.h>

namespace json = platform::json;
using json::FieldState;

namespace {

TEST(Json, ParseReportsWhatAndWhere) {
  std::string error;
  auto ok = json::Parse(R"({"roomId": 42, "name": "直播"})", &error);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ((*ok)["name"], "直播");

  // In order: a cut-off object, a missing colon, empty text, a trailing comma and a byte that is
  // not valid UTF-8. The error is cleared on each pass so that an old message can't satisfy the
  // search.
  for (std::string_view bad : {"{\"a\":", "{\"a\" 1}", "", "[1,]", "\"\xff\""}) {
    error.clear();
    EXPECT_FALSE(json::Parse(bad, &error).has_value()) << bad;
    EXPECT_NE(error.find("line 1, column"), std::string::npos) << error;
    EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
  }
  EXPECT_FALSE(json::Parse("nope").has_value());  // no error wanted
}

TEST(Json, FieldsTellAbsentNullWrongTypeAndPresent) {
  const auto obj = *json::Parse(R"({"s":"x","e":"","i":-7,"big":18446744073709551615,"d":2.5,"b":false,
                                    "n":null,"o":{"k":1},"a":[1]})");
  struct Case {
    std::string key;
    FieldState string, integer, number, boolean, object, array;
  };
  // The letters follow the field order of Case. An integer such as -7 is Present both as integer
  // and as number. 18446744073709551615 is 2^64-1, too large for a signed 64-bit integer, so it is
  // Present only as a number, and 2.5 is WrongType as an integer rather than being truncated.
  constexpr auto A = FieldState::Absent, N = FieldState::Null, W = FieldState::WrongType, P = FieldState::Present;
  const std::vector<Case> cases = {
      {"s", P, W, W, W, W, W}, {"e", P, W, W, W, W, W},       {"i", W, P, P, W, W, W}, {"big", W, W, P, W, W, W},
      {"d", W, W, P, W, W, W}, {"b", W, W, W, P, W, W},       {"n", N, N, N, N, N, N}, {"o", W, W, W, W, P, W},
      {"a", W, W, W, W, W, P}, {"missing", A, A, A, A, A, A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(json::GetString(obj, c.key).state, c.string);
    EXPECT_EQ(json::GetInt(obj, c.key).state, c.integer);
    EXPECT_EQ(json::GetDouble(obj, c.key).state, c.number);
    EXPECT_EQ(json::GetBool(obj, c.key).state, c.boolean);
    EXPECT_EQ(json::GetObject(obj, c.key).state, c.object);
    EXPECT_EQ(json::GetArray(obj, c.key).state, c.array);
  }
  EXPECT_EQ(json::GetString(obj, "s").value, "x");
  EXPECT_TRUE(json::GetString(obj, "e").Present());
  EXPECT_EQ(json::GetInt(obj, "i").value, -7);
  EXPECT_DOUBLE_EQ(json::GetDouble(obj, "i").value, -7.0);
  EXPECT_DOUBLE_EQ(json::GetDouble(obj, "d").value, 2.5);
  EXPECT_FALSE(json::GetBool(obj, "b").value);
  EXPECT_EQ((*json::GetObject(obj, "o").value)["k"], 1);
  EXPECT_EQ(json::GetArray(obj, "a").value->size(), 1u);

  // Looking up a key in an array, a string or null counts as Absent, not WrongType.
  for (const auto& notObject : {nlohmann::json::array({1}), nlohmann::json("s"), nlohmann::json()})
    EXPECT_EQ(json::GetString(notObject, "s").state, FieldState::Absent);
}

TEST(Json, DumpReplacesInvalidUtf8) {
  nlohmann::json j = {{"name", std::string("ok\xff")}};
  // The stray byte becomes U+FFFD, which is EF BF BD in UTF-8. The library's own dump throws on
  // such input by default.
  EXPECT_EQ(json::Dump(j), "{\"name\":\"ok\xEF\xBF\xBD\"}");
}

TEST(Json, MaskSecretsAtAnyDepthAndInBrokenText) {
  struct Case {
    std::string in, out;
  };
  // The first two inputs parse, so they come back with sorted keys and no spaces; null and object
  // values under a secret key stay as they are, while the number 7 is masked. The next two don't
  // parse and keep their spacing. There, an escaped quote must not end the value, an unterminated
  // string is masked to the end without gaining a quote, and a bare 12345 becomes a quoted mask.
  const std::vector<Case> cases = {
      {R"({"token":"abc","room":{"token":"def","id":1},"list":[{"secret":7}],"other":"token"})",
       R"({"list":[{"secret":"***"}],"other":"token","room":{"id":1,"token":"***"},"token":"***"})"},
      {R"({"token":null,"secret":{"a":1}})", R"({"secret":{"a":1},"token":null})"},
      {R"({"token": "abc\"def", "x":1, "token" : "g)", R"({"token": "***", "x":1, "token" : "***)"},
      {R"(code=1 "secret":12345, "keep":"v")", R"(code=1 "secret":"***", "keep":"v")"},
      {"not json at all", "not json at all"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::MaskSecrets(c.in, {"token", "secret"}), c.out) << c.in;
}

TEST(Json, MaskingAMillionKeysIsOnePass) {
  // Not JSON, so the scan does the work; a scan that rewrote the text at each
  // key would take hours here.
  std::string keys;
  // Each repeat ends with a key name that has no colon after it, so that one must stay untouched.
  for (int i = 0; i < 1'000'000; ++i) keys += "\"token\":\"abc\" \"token\"";
  const std::string masked = json::MaskSecrets(keys, {"token", "tokenKey"});
  // The size holds because "abc" and its mask are both three characters long.
  EXPECT_EQ(masked.size(), keys.size());
  EXPECT_TRUE(masked.starts_with("\"token\":\"***\" \"token\"\"token\":\"***\""));
  EXPECT_EQ(masked.find("abc"), std::string::npos);

  std::string values = "[";
  for (int i = 0; i < 200'000; ++i) values += "{\"token\":\"s3cret\"},";
  // The digits run to the end of the text with nothing to close them, and they must still be
  // masked.
  values += "{\"token\":12";  // cut off
  const std::string maskedValues = json::MaskSecrets(values, {"token"});
  EXPECT_EQ(maskedValues.find("s3cret"), std::string::npos);
  EXPECT_TRUE(maskedValues.ends_with("{\"token\":\"***\""));
}

TEST(Json, NestingDeeperThanTheLimitIsRefusedAndMaskedByScan) {
  auto nested = [](size_t depth, std::string inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
  };
  EXPECT_EQ(json::MaxDepth(), json::kDefaultMaxDepth);
  std::string error;
  EXPECT_TRUE(json::Parse(nested(json::kDefaultMaxDepth, "1")).has_value());
  // The first input is just one level over the limit. The run of open braces is also a syntax
  // error at its second character, yet the depth message is the one expected, so depth has to be
  // judged first.
  for (const std::string& deep : {nested(json::kDefaultMaxDepth + 1, "1"), nested(100'000, ""),
                                  std::string(600'000, '{'), "{\"a\":" + nested(50'000, "{\"token\":\"x\"}") + "}"}) {
    error.clear();
    EXPECT_FALSE(json::Parse(deep, &error).has_value());
    EXPECT_EQ(error, "arrays and objects nest deeper than 128 levels");
  }
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(json::Parse("[\"" + std::string(1000, '[') + "\\\"\"]").has_value());
  // The escaped quote keeps the string open, so the three brackets after it don't count and the
  // depth is 1. In the next text the quoted bracket closes nothing, and the depth reaches 2.
  EXPECT_FALSE(json::NestsDeeperThan("[\"\\\"[[[\"]", 1));
  EXPECT_TRUE(json::NestsDeeperThan("[[\"]\"]", 1));

  const std::string masked = json::MaskSecrets("{\"a\":" + nested(50'000, "{\"token\":\"x\"}") + "}", {"token"});
  EXPECT_NE(masked.find("{\"token\":\"***\"}"), std::string::npos);

  // The limit is inclusive: with 3, three levels parse and four don't. These checks use EXPECT,
  // which carries on after a failure, so the reset below still runs.
  json::SetMaxDepth(3);
  EXPECT_TRUE(json::Parse("[[[1]]]").has_value());
  EXPECT_FALSE(json::Parse("[[[[1]]]]").has_value());
  json::SetMaxDepth(json::kDefaultMaxDepth);
}

}  // namespace
