#include <app/protocol/LineReader.h>

#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Generous: only reached when a line never arrives, which is a failure anyway.
constexpr auto kPatience = 10s;

class LineReaderPipe : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe(fds_), 0); }
  void TearDown() override {
    CloseWriter();
    ::close(fds_[0]);
  }

  void Send(std::string_view text) {
    ASSERT_EQ(::write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseWriter() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

  // Collects lines until `count` have arrived or input ended; a dropped line
  // shows as "<N bytes>".
  static std::vector<std::string> Collect(app::LineReader& reader, size_t count) {
    std::vector<std::string> all;
    while (all.size() < count && reader.WaitForInput(kPatience)) {
      auto lines = reader.TakeLines();
      if (lines.empty() && reader.Closed()) break;
      for (const auto& line : lines)
        all.push_back(line.tooLong > 0 ? "<" + std::to_string(line.tooLong) + " bytes>" : line.text);
    }
    return all;
  }

  int fds_[2] = {-1, -1};
};

TEST_F(LineReaderPipe, DeliversLinesInOrderAndHoldsPartialOnes) {
  app::LineReader reader(fds_[0]);
  EXPECT_TRUE(reader.TakeLines().empty());
  EXPECT_FALSE(reader.Closed());

  // Pipe writes this small are atomic, so once "first" is delivered "sec" has been read too.
  Send("first\nsec");
  EXPECT_EQ(Collect(reader, 1), (std::vector<std::string>{"first"}));
  EXPECT_TRUE(reader.TakeLines().empty());

  Send("ond\r\n\n{\"quit\":true}\n");
  EXPECT_EQ(Collect(reader, 3), (std::vector<std::string>{"second", "", "{\"quit\":true}"}));
  EXPECT_FALSE(reader.Closed());

  // Lines longer than one read still arrive whole.
  std::string big(10000, 'x');
  Send(big + "\nafter\n");
  EXPECT_EQ(Collect(reader, 2), (std::vector<std::string>{big, "after"}));
}

TEST_F(LineReaderPipe, EndOfInputDeliversTheLastLineThenCloses) {
  app::LineReader reader(fds_[0]);
  Send("a\nunterminated");
  CloseWriter();
  EXPECT_EQ(Collect(reader, 3), (std::vector<std::string>{"a", "unterminated"}));
  EXPECT_TRUE(reader.WaitForInput(kPatience));
  EXPECT_TRUE(reader.Closed());
  EXPECT_TRUE(reader.TakeLines().empty());
}

TEST_F(LineReaderPipe, StaysOpenUntilEveryLineIsTaken) {
  app::LineReader reader(fds_[0]);
  Send("last\n");
  CloseWriter();
  ASSERT_TRUE(reader.WaitForInput(kPatience));
  // Input may have ended already, but a caller checking Closed() first must not lose "last".
  EXPECT_FALSE(reader.Closed());
  EXPECT_EQ(Collect(reader, 1), (std::vector<std::string>{"last"}));
  ASSERT_TRUE(reader.WaitForInput(kPatience));
  EXPECT_TRUE(reader.Closed());
}

TEST_F(LineReaderPipe, LinesOverTheLimitAreDroppedAsTheyArriveAndReported) {
  app::LineReader reader(fds_[0], 16);
  Send("exactly-16-bytes\r\n" + std::string(17, 'a') + "\nok\n");
  EXPECT_EQ(Collect(reader, 3), (std::vector<std::string>{"exactly-16-bytes", "<17 bytes>", "ok"}));
  // A line far longer than the limit, in many writes, ending in a later one.
  for (int i = 0; i < 256; ++i) Send(std::string(4096, 'b'));
  Send("bbbb\nafter\n" + std::string(20, 'c'));
  CloseWriter();
  EXPECT_EQ(Collect(reader, 3), (std::vector<std::string>{"<1048580 bytes>", "after", "<20 bytes>"}));
}

TEST_F(LineReaderPipe, StopsWhileTheWriterIsStillOpen) {
  {
    app::LineReader reader(fds_[0]);
    Send("held");
  }
  // The descriptor is untouched and still readable after the reader has gone.
  Send("\n");
  char buffer[16];
  EXPECT_GT(::read(fds_[0], buffer, sizeof buffer), 0);
}

}  // namespace
