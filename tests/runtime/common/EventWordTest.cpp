/*
 * Checks that ParseEventWord knows six lower-case words and gives Other for text differing by
 * case, surrounding space or length, without trimming or prefix matching.
 */
#include <runtime/common/EventWord.h>

#include <gtest/gtest.h>

namespace {

using runtime::EventWord;

TEST(ParseEventWord, TakesEachWordExactlyAndEverythingElseAsOther) {
  const std::pair<const char*, EventWord> cases[] = {
      {"play", EventWord::Play},   {"suspend", EventWord::Suspend}, {"continue", EventWord::Continue},
      {"stop", EventWord::Stop},   {"hidden", EventWord::Hidden},   {"show", EventWord::Show},
      {"Play", EventWord::Other},  {"STOP", EventWord::Other},      {" play", EventWord::Other},
      {"play ", EventWord::Other}, {"stop\n", EventWord::Other},    {"", EventWord::Other},
      {"pause", EventWord::Other}, {"hide", EventWord::Other},      {"playing", EventWord::Other},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(runtime::ParseEventWord(text), expected) << '"' << text << '"';
}

TEST(ParseEventWord, ANulInsideTheTextIsNoWord) {
  // The length is given explicitly: a view made from the literal alone would end at the NUL and
  // read as the valid word "play".
  EXPECT_EQ(runtime::ParseEventWord(std::string_view("play\0x", 6)), EventWord::Other);
}

}  // namespace
