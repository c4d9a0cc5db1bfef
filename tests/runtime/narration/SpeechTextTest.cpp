/*
 * Checks the text side of the narration without an engine or a network: how a text is cut into
 * sentences, how a sentence and the settings become a request, and which settings or sentences
 * count as missing or blank.
 */
#include <runtime/narration/SpeechText.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using runtime::SplitSentences;
using Pieces = std::vector<std::string>;

// A text with n separators gives n + 1 pieces: two spaces give three empty ones, and an empty text
// gives one. Dots and hyphens do not split, so 3.14 stays whole.
TEST(SplitSentences, CutsAtEachSeparatorAndKeepsEmptyPieces) {
  const struct {
    const char* text;
    Pieces pieces;
  } cases[] = {
      {"你好，世界。", {"你好", "世界", ""}},
      {"Hello world", {"Hello", "world"}},
      {"没有分隔符的一句话", {"没有分隔符的一句话"}},
      {"", {""}},
      {"a。b", {"a", "b"}},
      {"a，b", {"a", "b"}},
      {"a：b", {"a", "b"}},
      {"a；b", {"a", "b"}},
      {"a,b", {"a", "b"}},
      {"a:b", {"a", "b"}},
      {"a;b", {"a", "b"}},
      {"a?b", {"a", "b"}},
      {"a？b", {"a", "b"}},
      {"a b", {"a", "b"}},
      {"a、b", {"a", "b"}},
      {"真的!好的！", {"真的!好的！"}},                            // exclamation marks do not split
      {"第一行\n第二行\r\n第三行", {"第一行\n第二行\r\n第三行"}},  // nor line breaks
      {"，，甲", {"", "", "甲"}},                                  // separators in a row and at the start
      {"甲。", {"甲", ""}},
      {"  ", {"", "", ""}},
      {"😀，🎉", {"😀", "🎉"}},  // characters beside a separator stay whole
      {"👍🏽。好", {"👍🏽", "好"}},
      {"数字3.14和a-b", {"数字3.14和a-b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSentences(c.text), c.pieces) << c.text;
}

TEST(SpeechRequest, KeysInOrderEveryValueEncodedAndAPlusAfterTheSentence) {
  // In order: address, cuid, token, voice. The address ends with a slash, and the full request
  // below has just one before text2audio.
  runtime::SpeechSettings s{"http://127.0.0.1:9/", "1234567890123456", "24.ab-c.d", "3"};
  EXPECT_EQ(runtime::SpeechQuery("你好", s),
            "tex=%E4%BD%A0%E5%A5%BD+&lan=zh&cuid=1234567890123456&ctp=1&aue=6&per=3&tok=24.ab-c.d");
  EXPECT_EQ(runtime::SpeechRequestUrl("Hello", s),
            "http://127.0.0.1:9/text2audio?tex=Hello+&lan=zh&cuid=1234567890123456&ctp=1&aue=6&per=3&tok=24.ab-c.d");
  // A voice or a sentence cannot add or break a parameter.
  s.voice = "0&tok=other";
  // The plus sign inside the sentence becomes %2B, so the bare one at the end is the only one that
  // reads as a space.
  EXPECT_EQ(runtime::SpeechQuery("a&b=c+d", s),
            "tex=a%26b%3Dc%2Bd+&lan=zh&cuid=1234567890123456&ctp=1&aue=6&per=0%26tok%3Dother&tok=24.ab-c.d");
  s.voice = "";  // never written: an empty per
  EXPECT_NE(runtime::SpeechQuery("a", s).find("&per=&tok="), std::string::npos);
}

TEST(SpeechRequest, NamesTheMissingSettingsAndBlankSentences) {
  // The names come in a fixed order, and the voice is not among them because it may be empty.
  EXPECT_EQ(runtime::MissingSpeechSettings({"", "", "", ""}),
            (std::vector<std::string>{"speech", "speechCuid", "speechToken"}));
  EXPECT_EQ(runtime::MissingSpeechSettings({"http://x", "1", "", "0"}), (std::vector<std::string>{"speechToken"}));
  EXPECT_TRUE(runtime::MissingSpeechSettings({"http://x", "1", "t", ""}).empty());
  // Line breaks, tabs and the ideographic space U+3000 count as blank; a single visible character,
  // even "!", does not.
  for (const char* blank : {"", "\n", "\t\r\n", "\u3000"}) EXPECT_TRUE(runtime::IsBlankSentence(blank)) << blank;
  for (const char* text : {"a", "\n你", "!"}) EXPECT_FALSE(runtime::IsBlankSentence(text)) << text;
}

}  // namespace
