/*
 * Checks the text form of a video's three outcomes, opened, finished and failed: what is written,
 * what is read back, and which texts are refused. Each pair in the first test runs both ways, so
 * writing and reading have to change together.
 */
#include <engine/media/VideoCompletion.h>

#include <gtest/gtest.h>

namespace {

using engine::CompletionText;
using engine::ParseVideoCompletion;
using engine::VideoCompletion;
using engine::VideoFailed;
using engine::VideoFinished;
using engine::VideoOpened;

// The texts are what session recordings already hold: they must not change.
TEST(VideoCompletion, WritesTheRecordedTextsAndReadsThemBack) {
  // 38.0 / 15 is written with enough digits to read back as the same double. A failure's message
  // is everything after "error ", line breaks included.
  const std::pair<VideoCompletion, const char*> cases[] = {
      {VideoOpened{1, 0.1, 64, 36}, "open 1 0.1 64 36"},
      {VideoOpened{38.0 / 15, 0.04, 1920, 1080}, "open 2.533333333333333 0.04 1920 1080"},
      {VideoOpened{}, "open 0 0 0 0"},
      {VideoFinished{}, "finish"},
      {VideoFailed{"could not be opened: Invalid data found when processing input"},
       "error could not be opened: Invalid data found when processing input"},
      {VideoFailed{"failed while playing: 读取超时\nsecond line"}, "error failed while playing: 读取超时\nsecond line"},
      {VideoFailed{""}, "error "},
  };
  for (const auto& [completion, text] : cases) {
    EXPECT_EQ(CompletionText(completion), text);
    EXPECT_EQ(ParseVideoCompletion(text), completion) << text;
  }
}

TEST(VideoCompletion, TextsNoPlayerWritesAreNone) {
  // Near misses count: "error" without its space is refused, while "error " is a failure with an
  // empty message.
  for (const char* text : {"", "finish ", "Finish", "error", "open", "opened 1 2 3 4", "done"})
    EXPECT_EQ(ParseVideoCompletion(text), std::nullopt) << '"' << text << '"';
}

TEST(VideoCompletion, AnOpenWhoseNumbersDoNotReadKeepsZeroForThem) {
  // Reading stops at the first bad number, so the valid 64 and 36 after it stay 0 as well.
  EXPECT_EQ(ParseVideoCompletion("open 3 x 64 36"), VideoCompletion(VideoOpened{3, 0, 0, 0}));
  EXPECT_EQ(ParseVideoCompletion("open 3 0.5"), VideoCompletion(VideoOpened{3, 0.5, 0, 0}));
}

}  // namespace
