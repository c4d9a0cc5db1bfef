/*
 * Checks functions that measure and cut UTF-8 text by UTF-16 code units, split it into characters
 * and encode code points. Two tables of cases each feed one parameterised test, and two plain
 * tests cover splitting and encoding. The cases share two rules: a byte that belongs to no valid
 * sequence counts as one unit and is kept as it stands, and a character of two units is taken
 * whole or left out.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <engine/ui/Utf16.h>

namespace {

using engine::SplitUtf8Chars;
using engine::Utf16Length;
using engine::Utf16Prefix;
using engine::Utf16Substring;

const std::string kSmile = "\xF0\x9F\x98\x80";  // U+1F600, two code units

// The label becomes the end of the test's name, so it must be unique in its table and made of
// letters, digits and underscores.
struct LengthCase {
  const char* label;
  std::string text;
  std::size_t units;
  // GoogleTest finds this by its name and uses it to print the parameter, so failures show the
  // label instead of raw bytes.
  friend void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.label; }
};

class Utf16LengthTable : public testing::TestWithParam<LengthCase> {};

TEST_P(Utf16LengthTable, CountsCodeUnits) { EXPECT_EQ(Utf16Length(GetParam().text), GetParam().units); }

// Broken sequences count byte by byte: an overlong form of two bytes gives 2, an encoded surrogate
// 3, a value above U+10FFFF 4. The literal after \x80 is split because a hex escape would
// otherwise take in the following b as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16LengthTable,
    testing::Values(LengthCase{"empty", "", 0}, LengthCase{"ascii", "hello", 5},
                    LengthCase{"twoByte", "\xC3\xA9t\xC3\xA9", 3}, LengthCase{"chinese", "内容过长无法发送", 8},
                    LengthCase{"astral", "a" + kSmile + "b", 4},
                    LengthCase{"strayContinuation",
                               "a\x80"
                               "b",
                               3},
                    LengthCase{"truncatedSequence", "\xE5\x86", 2}, LengthCase{"overlong", "\xC0\xAF", 2},
                    LengthCase{"encodedSurrogate", "\xED\xA0\x80", 3}, LengthCase{"aboveMax", "\xF4\x90\x80\x80", 4}),
    [](const testing::TestParamInfo<LengthCase>& info) { return info.param.label; });

struct CutCase {
  const char* label;
  std::string text;
  std::size_t start;
  std::size_t count;
  std::string expected;
  friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.label; }
};

class Utf16SubstringTable : public testing::TestWithParam<CutCase> {};

TEST_P(Utf16SubstringTable, CutsOnCharacterBoundaries) {
  const CutCase& c = GetParam();
  EXPECT_EQ(Utf16Substring(c.text, c.start, c.count), c.expected);
  // A prefix is a substring from 0, so these rows hold both functions to the same answer.
  if (c.start == 0) {
    EXPECT_EQ(Utf16Prefix(c.text, c.count), c.expected);
  }
}

// In startInsidePair the smile fills units 0 and 1, so a start of 1 moves on to 2 and the count of
// 2 runs from there, giving "xy". In endInsidePair units 1 to 3 cover the first smile and half of
// the second, so the second is dropped.
INSTANTIATE_TEST_SUITE_P(Cases, Utf16SubstringTable,
                         testing::Values(CutCase{"prefixAscii", "hello", 0, 3, "hel"},
                                         CutCase{"prefixZero", "hello", 0, 0, ""},
                                         CutCase{"prefixPastEnd", "移动端", 0, 10, "移动端"},
                                         CutCase{"prefixChinese", "移动端可以", 0, 2, "移动"},
                                         CutCase{"prefixStopsBeforeHalfPair", "a" + kSmile + "b", 0, 2, "a"},
                                         CutCase{"prefixTakesWholePair", "a" + kSmile + "b", 0, 3, "a" + kSmile},
                                         CutCase{"prefixKeepsInvalidByte",
                                                 "a\xFF"
                                                 "b",
                                                 0, 2, "a\xFF"},
                                         CutCase{"middle", "移动端可以", 1, 3, "动端可"},
                                         CutCase{"startPastEnd", "abc", 5, 2, ""},
                                         CutCase{"startInsidePair", kSmile + "xy", 1, 2, "xy"},
                                         CutCase{"endInsidePair", "x" + kSmile + kSmile, 1, 3, kSmile},
                                         CutCase{"tailToEnd", "abc移动", 3, 99, "移动"}),
                         [](const testing::TestParamInfo<CutCase>& info) { return info.param.label; });

TEST(SplitUtf8Chars, GivesOnePieceEachCharacterAndInvalidByte) {
  EXPECT_TRUE(SplitUtf8Chars("").empty());
  EXPECT_THAT(SplitUtf8Chars("a移" + kSmile + "\xC3\xA9"), testing::ElementsAre("a", "移", kSmile, "\xC3\xA9"));
  // The first two bytes begin a sequence of three that x cuts short, so each comes out as its own
  // piece.
  EXPECT_THAT(SplitUtf8Chars("\xE5\x86x\x80"), testing::ElementsAre("\xE5", "\x86", "x", "\x80"));
}

TEST(AppendUtf8, EncodesEveryLengthAndReplacesInvalidCodePoints) {
  std::string out;
  // The last two values are a surrogate and the first number past the Unicode range, neither of
  // which has a valid encoding.
  for (char32_t cp : {U'A', U'\u00E9', U'\u79FB', U'\U0001F600', char32_t{0xD800}, char32_t{0x110000}}) {
    engine::AppendUtf8(out, cp);
  }
  // AppendUtf8 adds to what the string already holds. EF BF BD is U+FFFD, here once for each
  // invalid value.
  EXPECT_EQ(out, "A\xC3\xA9\xE7\xA7\xBB" + kSmile + "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
