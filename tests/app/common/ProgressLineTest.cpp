/*
 * Checks the one-line progress display of a terminal, from the wording of its texts to the exact
 * bytes it writes. The display mostly writes into a memory stream, so redraws, erasures and line
 * ends can be compared as one string. Times are passed in by hand where the limit on redraws
 * matters. Other tests put a log sink or package reports on top of the same line and check that
 * neither breaks it. The last one uses a real pseudo-terminal and a pipe to check when a line is
 * made at all.
 */
#include <app/common/ProgressLine.h>

#include <platform/log/Logger.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using app::ProgressLine;

// What a progress line wrote into memory.
struct Written {
  // Declared before the stream because its initializer takes the addresses of the buffer and the
  // size.
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* file = ::open_memstream(&buffer, &size);
  ~Written() {
    // Closing comes first, since the stream may still write to the buffer until then. The memory
    // itself belongs to the caller and has to be freed.
    std::fclose(file);
    std::free(buffer);
  }
  std::string Text() {
    // The buffer pointer and the size are only up to date after a flush or a close.
    std::fflush(file);
    return std::string(buffer, size);
  }
};

// Back to the first column, then erase to the end of the row, so a shorter text leaves nothing of
// a longer one behind.
constexpr char kClear[] = "\r\x1b[K";

TEST(ProgressLine, TextsNameSizesInTheirUnitAndPercent) {
  struct Case {
    std::uint64_t received, total;
    const char* text;
  };
  constexpr std::uint64_t kMiB = 1 << 20;
  // Percentages are rounded down: 1200 of 3482 KiB is 34.46 and shows as 34%. Sizes are rounded to
  // one decimal, and one byte under a MiB would come out as 1024.0 KiB, so it moves up to the next
  // unit. A total of 0 means unknown and drops both the total and the percentage.
  const Case cases[] = {
      {0, 0, "downloading studio.zip  0 B"},  // nothing known yet
      {1536, 0, "downloading studio.zip  1.5 KiB"},
      {0, 1000, "downloading studio.zip  0 B / 1000 B  0%"},
      {1023, 1024, "downloading studio.zip  1023 B / 1.0 KiB  99%"},  // never 100% before the end
      {1200 * 1024, 3482 * 1024, "downloading studio.zip  1.2 MiB / 3.4 MiB  34%"},
      {kMiB - 1, kMiB, "downloading studio.zip  1.0 MiB / 1.0 MiB  99%"},  // no "1024.0 KiB"
      {3 * kMiB, 3 * kMiB, "downloading studio.zip  3.0 MiB / 3.0 MiB  100%"},
      {5 * kMiB, 3 * kMiB, "downloading studio.zip  5.0 MiB / 3.0 MiB  100%"},  // a server that said too little
      {2048 * kMiB, 4096 * kMiB, "downloading studio.zip  2.0 GiB / 4.0 GiB  50%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::DownloadProgressText("studio.zip", c.received, c.total), c.text) << c.received << " " << c.total;

  EXPECT_EQ(app::UnpackProgressText("studio.zip", 12, 40), "unpacking studio.zip  12/40 files  30%");
  EXPECT_EQ(app::UnpackProgressText("studio.zip", 40, 40), "unpacking studio.zip  40/40 files  100%");
  EXPECT_EQ(app::UnpackProgressText("studio.zip", 0, 0), "unpacking studio.zip  0 files");
  EXPECT_EQ(app::RenderProgressText("demo.mp4", 240, 8.0), "rendering demo.mp4  frame 240 (8.0 s)");
  // A name from the backend cannot move the cursor or clear the screen.
  EXPECT_EQ(app::DownloadProgressText("a\x1b[2Jb\r.zip", 0, 0), "downloading a\\x1b[2Jb\\r.zip  0 B");
}

TEST(ProgressLine, DrawsAtMostTenTimesASecondAndEndsWithTheLatest) {
  Written out;
  ProgressLine line(out.file);
  // Times a double holds exactly, so the tenth of a second is the only bound.
  line.Show("a", 100.0);
  line.Show("b", 100.0625);   // held back
  line.Show("c", 100.09375);  // held back
  EXPECT_EQ(out.Text(), std::string(kClear) + "a");
  // 0.125 s after "a" was drawn, so this one is due. The texts held back in between are dropped,
  // not drawn late.
  line.Show("d", 100.125);
  EXPECT_EQ(out.Text(), std::string(kClear) + "a" + kClear + "d");
  line.Show("e", 100.1875);  // held back, yet the end shows it
  line.Finish();
  EXPECT_EQ(out.Text(), std::string(kClear) + "a" + kClear + "d" + kClear + "e\n");
  line.Finish();  // nothing shown: nothing to end
  line.Finish("done");
  EXPECT_EQ(out.Text(), std::string(kClear) + "a" + kClear + "d" + kClear + "e\n" + kClear + "done\n");
}

TEST(ProgressLine, LogLinesGoAroundTheLineAndStayWhole) {
  Written out;
  auto line = std::make_shared<ProgressLine>(out.file);
  auto sink = app::AroundProgress(std::make_shared<platform::StderrSink>(out.file), line);
  sink->Write({platform::LogLevel::Info, "before"});
  line->Show("downloading x  1 B", 1.0);
  sink->Write({platform::LogLevel::Error, "between"});
  line->Finish();
  sink->Write({platform::LogLevel::Info, "after"});
  // A log line written while progress shows first erases it, then prints itself and draws the
  // progress again. Finish draws the text once more with a line end, after which log lines pass
  // through unchanged.
  EXPECT_EQ(out.Text(), std::string("[info] before\n") + kClear + "downloading x  1 B" + kClear + "[error] between\n" +
                            kClear + "downloading x  1 B" + kClear + "downloading x  1 B\n[info] after\n");
}

TEST(ProgressLine, EachPackageEndsOnALineOfItsOwn) {
  Written out;
  auto line = std::make_shared<ProgressLine>(out.file);
  app::PackageProgressLine packages(line);
  packages.Downloading("studio.zip", 10, 20);
  // Even if this report is held back for coming too soon after the first, the end of the package
  // must still show 20 B.
  packages.Downloading("studio.zip", 20, 20);
  packages.Ended("studio.zip");
  packages.Ended("host.zip");  // never reported: nothing to end
  packages.Unpacking("studio.zip", 2, 2);
  packages.Ended("studio.zip");
  const std::string text = out.Text();
  EXPECT_NE(text.find("downloading studio.zip  20 B / 20 B  100%\n"), std::string::npos) << text;
  EXPECT_NE(text.find("unpacking studio.zip  2/2 files  100%\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("host.zip"), std::string::npos) << text;
}

TEST(ProgressLine, OnlyATerminalWithTextLogsGetsOne) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::FILE* pipe = ::fdopen(fds[1], "w");
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Each stream now owns its descriptor, so closing the two streams below also closes the write
  // end and the slave. Only the other two ends are closed by hand.
  std::FILE* terminal = ::fdopen(slave, "w");
  Written file;

  // The default settings are the case that gets a line. Each of the other two changes a single
  // setting, so each refusal has one cause.
  app::Settings text, json, quiet;
  json.logFormat = "json";
  quiet.logLevel = "error";
  EXPECT_NE(ProgressLine::ForTerminal(terminal, text), nullptr);
  EXPECT_EQ(ProgressLine::ForTerminal(terminal, json), nullptr);
  EXPECT_EQ(ProgressLine::ForTerminal(terminal, quiet), nullptr);
  EXPECT_EQ(ProgressLine::ForTerminal(pipe, text), nullptr);
  EXPECT_EQ(ProgressLine::ForTerminal(file.file, text), nullptr);
  // Without a line the log sink is the plain one.
  auto plain = std::make_shared<platform::StderrSink>(pipe);
  EXPECT_EQ(app::AroundProgress(plain, nullptr), plain);

  std::fclose(pipe);
  ::close(fds[0]);
  std::fclose(terminal);
  ::close(master);
}

}  // namespace
