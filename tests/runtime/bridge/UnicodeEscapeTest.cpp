/*
 * Runs DecodeUnicodeEscapes over a table of inputs and their expected UTF-8, then over raw bytes
 * and a NUL. A backslash, u or U and four hex digits are decoded, and text that does not fit that
 * form stays as it is. A high surrogate followed by a low one becomes one character; an unpaired
 * one becomes U+FFFD, the bytes EF BF BD.
 */
#include <gtest/gtest.h>

#include <runtime/bridge/UnicodeEscape.h>

namespace {

struct EscapeCase {
  const char* label;
  std::string input;
  std::string expected;
  // GoogleTest finds this by argument lookup and prints the label in place of the raw struct.
  friend void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.label; }
};

class DecodeUnicodeEscapesTable : public testing::TestWithParam<EscapeCase> {};

TEST_P(DecodeUnicodeEscapesTable, Decodes) {
  EXPECT_EQ(runtime::DecodeUnicodeEscapes(GetParam().input), GetParam().expected);
}

// Labels become test names, so they must be unique and free of spaces and punctuation. In
// "doubledBackslash" the first backslash is kept and the second still starts an escape, giving
// "\A".
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUnicodeEscapesTable,
    testing::Values(
        EscapeCase{"plain", "hello, world", "hello, world"}, EscapeCase{"empty", "", ""},
        EscapeCase{"chinese", "\\u79fb\\u52a8\\u7aef", "移动端"}, EscapeCase{"upperU", "\\U79FB\\U52A8", "移动"},
        EscapeCase{"mixedCaseHex", "\\u79Fb\\U52a8", "移动"}, EscapeCase{"embedded", "a\\u0041b", "aAb"},
        EscapeCase{"twoByteAndAscii", "\\u00e9\\u0020x", "\xC3\xA9 x"},
        EscapeCase{"surrogatePair", "\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
        EscapeCase{"surrogatePairUpper", "\\UD83D\\UDE00!", "\xF0\x9F\x98\x80!"},
        EscapeCase{"loneHigh", "\\ud83dx", "\xEF\xBF\xBDx"},
        EscapeCase{"loneHighBeforeBmp", "\\ud83d\\u0041",
                   "\xEF\xBF\xBD"
                   "A"},
        EscapeCase{"loneLow", "\\ude00", "\xEF\xBF\xBD"},
        EscapeCase{"reversedPair", "\\ude00\\ud83d", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        EscapeCase{"shortEscape", "\\u12 and \\u12g4", "\\u12 and \\u12g4"},
        EscapeCase{"escapeAtEnd", "end\\u0041", "endA"}, EscapeCase{"truncatedAtEnd", "end\\u004", "end\\u004"},
        EscapeCase{"lonelyBackslash", "a\\b\\", "a\\b\\"}, EscapeCase{"doubledBackslash", "\\\\u0041", "\\A"},
        EscapeCase{"otherLetter", "\\x0041\\n", "\\x0041\\n"},
        EscapeCase{"alreadyUtf8", "移动端可以传地址啦", "移动端可以传地址啦"},
        EscapeCase{"mixedUtf8AndEscape", "解压\\u5931\\u8d25！！！", "解压失败！！！"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return info.param.label; });

TEST(DecodeUnicodeEscapes, KeepsInvalidUtf8BytesAndNulUnits) {
  // FF never occurs in UTF-8, and C3 needs a continuation byte but meets a space.
  const std::string broken = "\xFF\xC3 ok";
  EXPECT_EQ(runtime::DecodeUnicodeEscapes(broken), broken);
  // The explicit length 3 keeps the "b", since a plain literal would end at the NUL.
  EXPECT_EQ(runtime::DecodeUnicodeEscapes("a\\u0000b"), std::string("a\0b", 3));
}

}  // namespace
