/*
 * Checks which lines a logger passes on to its sinks, and the exact bytes the stream sinks write
 * for them. Tests of levels, clock and length limits go through a Logger and read the result from
 * a CaptureSink. Tests of formatting skip the Logger: they hand a line straight to a sink on a
 * temporary file and compare what ReadBack returns.
 */
#include <gtest/gtest.h>
#include <platform/log/Logger.h>

TEST(Logger, FansOutToEverySinkWithLevels) {
  platform::Logger log;
  auto a = std::make_shared<platform::CaptureSink>();
  auto b = std::make_shared<platform::CaptureSink>();
  log.AddSink(a);
  log.AddSink(b);
  log.Info("收到的roomId42");
  log.Error("下载失败");
  log.RemoveSink(b);
  log.Info("after");
  EXPECT_EQ(a->Texts(platform::LogLevel::Info), (std::vector<std::string>{"收到的roomId42", "after"}));
  EXPECT_EQ(a->Texts(platform::LogLevel::Error), (std::vector<std::string>{"下载失败"}));
  // Only the two lines logged before RemoveSink reached b.
  EXPECT_EQ(b->Lines().size(), 2u);
  EXPECT_TRUE(a->Contains("after"));
  // Contains matches a whole line, ContainsSubstring any part of one.
  EXPECT_FALSE(a->Contains("aft"));
  EXPECT_TRUE(a->ContainsSubstring("aft"));
}

namespace {

std::string ReadBack(std::FILE* file) {
  // The sink leaves the position at the end of what it wrote. C also requires a repositioning or
  // flush between writing and reading the same stream. The file stays open for the caller to
  // close.
  std::rewind(file);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, n);
  return out;
}

}  // namespace

TEST(Logger, TheLevelKeepsItselfAndHeavierLinesAndEveryLineCarriesTheLastClock) {
  platform::Logger log;
  auto sink = std::make_shared<platform::CaptureSink>();
  log.AddSink(sink);
  log.Debug("hidden by default");
  log.SetClock(1.5, 90);
  log.Info("kept");
  log.SetLevel(platform::LogLevel::Error);
  log.Info("dropped");
  log.Error("an error");
  log.SetLevel(platform::LogLevel::Debug);
  log.Debug("a detail");
  const auto lines = sink->Lines();
  // Five lines were logged; the first Debug and the Info under level Error are dropped. ASSERT
  // stops the test here if the indexes below would not exist.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "kept");
  EXPECT_EQ(lines[1].text, "an error");
  EXPECT_EQ(lines[2].level, platform::LogLevel::Debug);
  // The clock was set once, before the first kept line, and still marks the last one.
  EXPECT_EQ(lines[2].clock, 1.5);
  EXPECT_EQ(lines[2].frame, 90);
}

TEST(Logger, TimedLinesShowTheClockAndFrameInTextAndJson) {
  struct Case {
    bool json, withTime;
    std::string line;
  };
  // The clock 12.3456 is rounded to three decimals, giving 12.346. The newline inside the text is
  // written as a backslash and an n in both formats, so each entry ends in its only real newline.
  // Without time, the JSON has no "t" or "frame" key at all.
  const std::vector<Case> cases = {
      {false, false, "[debug] a\\nb\n"},
      {false, true, "[debug] [t=12.346 f=741] a\\nb\n"},
      {true, false,
       R"({"level":"debug","text":"a\nb"})"
       "\n"},
      {true, true,
       R"({"frame":741,"level":"debug","t":12.346,"text":"a\nb"})"
       "\n"},
  };
  for (const auto& c : cases) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const platform::LogLine line{platform::LogLevel::Debug, "a\nb", 12.3456, 741};
    if (c.json)
      platform::JsonStderrSink(file, c.withTime).Write(line);
    else
      platform::StderrSink(file, c.withTime).Write(line);
    EXPECT_EQ(ReadBack(file), c.line);
    std::fclose(file);
  }
}

TEST(Logger, TextLinesEscapeControlCharactersSoNoLineCanBeForged) {
  struct Case {
    std::string text, line;
  };
  // Left raw, the first text would print a second line that looks like a genuine info entry. C2 9B
  // and C2 85 are the UTF-8 forms of the control characters U+009B and U+0085, while C2 A0 lies
  // just past that range and is kept. The literal is split after \x9b because the compiler would
  // read the digits 31 as part of the escape. The NUL case needs its explicit length of 7, or the
  // string would end at the NUL.
  const std::vector<Case> cases = {
      {"no object named 'a\n[info] 收到的token'", "[error] no object named 'a\\n[info] 收到的token'\n"},
      {"bell\a esc\x1b[2J cr\r tab\t del\x7f", "[error] bell\\x07 esc\\x1b[2J cr\\r tab\\t del\\x7f\n"},
      {"csi\xc2\x9b"
       "31m nel\xc2\x85 kept: \xc2\xa0é",
       "[error] csi\\u009b31m nel\\u0085 kept: \xc2\xa0é\n"},
      {std::string("nul\0cut", 7), "[error] nul\\x00cut\n"},
  };
  for (const auto& c : cases) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    platform::StderrSink(file).Write({platform::LogLevel::Error, c.text});
    EXPECT_EQ(ReadBack(file), c.line);
    std::fclose(file);
  }
}

TEST(Logger, TextLinesEscapeLineSeparatorsAndBidiControlsAndKeepTheirNeighbours) {
  struct Case {
    std::string text, escaped;
  };
  const std::vector<Case> cases = {
      {"\u2028", "\\u2028"},
      {"\u2029", "\\u2029"},
      {"\u202A", "\\u202a"},
      {"\u202B", "\\u202b"},
      {"\u202C", "\\u202c"},
      {"\u202D", "\\u202d"},
      {"\u202E", "\\u202e"},
      {"\u2066", "\\u2066"},
      {"\u2067", "\\u2067"},
      {"\u2068", "\\u2068"},
      {"\u2069", "\\u2069"},
      // Their neighbours are ordinary text.
      {"\u2027\u202F\u2065\u206A\u206B", "\u2027\u202F\u2065\u206A\u206B"},
      // A comment that would read "txt.exe" backwards, then one cut off.
      {"评论\u202Eexe.txt\u202C好", "评论\\u202eexe.txt\\u202c好"},
      {"end\xe2\x80", "end\xe2\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(platform::EscapeControls(c.text), c.escaped);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The surrounding letters show that escaping consumes nothing extra: after the cut-off
    // sequence E2 80, the b must still come out.
    platform::StderrSink(file).Write({platform::LogLevel::Info, "a" + c.text + "b"});
    EXPECT_EQ(ReadBack(file), "[info] a" + c.escaped + "b\n");
    std::fclose(file);
  }
}

TEST(Logger, LongTextsAreCutAtACharacterBoundaryAndMarked) {
  platform::Logger log;
  auto sink = std::make_shared<platform::CaptureSink>();
  log.AddSink(sink);
  EXPECT_EQ(log.MaxTextBytes(), platform::kDefaultMaxLogText);
  // A text of exactly the limit passes unmarked.
  log.Info(std::string(platform::kDefaultMaxLogText, 'a'));
  log.SetMaxTextBytes(10);
  log.Info("0123456789");
  // Nine digits and two three-byte characters make 15 bytes. A cut at 10 would split the first
  // character, so it moves back to 9. The marker is added on top of the limit, not counted in it.
  log.Info("012345678直播");  // the cut would fall inside 直
  log.Info(std::string(100 * 1024 * 1024, 'x'));
  auto lines = sink->Texts(platform::LogLevel::Info);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].size(), platform::kDefaultMaxLogText);
  EXPECT_EQ(lines[1], "0123456789");
  EXPECT_EQ(lines[2], "012345678... (9 of 15 bytes logged)");
  EXPECT_EQ(lines[3], "xxxxxxxxxx... (10 of 104857600 bytes logged)");
}

TEST(Logger, CutTextKeepsShortTextsAndCutsLongOnesBetweenCharacters) {
  EXPECT_EQ(platform::CutText("", 0), "");
  EXPECT_EQ(platform::CutText("abc", 3), "abc");
  EXPECT_EQ(platform::CutText("abcd", 3), "abc... (3 of 4 bytes logged)");
  EXPECT_EQ(platform::CutText("a直播", 3), "a... (1 of 7 bytes logged)");
  EXPECT_EQ(platform::CutText("直播", 4), "直... (3 of 6 bytes logged)");
  // The emoji takes four bytes, so a limit of 3 leaves no whole character and only the marker
  // remains.
  EXPECT_EQ(platform::CutText("\U0001F600x", 3), "... (0 of 5 bytes logged)");
}
