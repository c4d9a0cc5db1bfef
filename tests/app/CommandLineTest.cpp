// The vstudio program's command line, run as a process.

#include <tests/support/ChildProcess.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::ChildProcess;
// The limit for a single run, so that a command that does not exit is reported as a failure.
constexpr std::chrono::milliseconds kWait{30000};

// The status stays -1 when the process has not ended in time, a value that none of the tests
// expects.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the program with the given arguments and collects its status and both output streams.
// Callers leave out the program's path, which is put in front here.
Outcome RunVstudio(std::vector<std::string> args) {
  args.insert(args.begin(), VSTUDIO_EXE);
  ChildProcess child(args);
  EXPECT_TRUE(child.started());
  // Closed at once, so a command that reads its input meets the end of it instead of waiting.
  child.CloseInput();
  Outcome outcome;
  auto status = child.Wait(kWait);
  EXPECT_TRUE(status) << "still running: " << args[1];
  outcome.status = status.value_or(-1);
  // Each line gets its line end back, so a test can search for text such as "\n  run " or compare
  // whole messages.
  for (const auto& line : child.Lines()) outcome.out += line + "\n";
  outcome.err = child.Stderr();
  return outcome;
}

// The cases look for fragments, so most of the help can be reworded without touching them; status
// 0 and a silent error stream are required throughout.
TEST(CommandLine, OverviewVersionAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> outHas;
  };
  // The leading "\n  " ties a command's name to the start of a list line, so the same word inside
  // a sentence does not count.
  const Case cases[] = {
      {{"--help"}, 0, {"Usage: vstudio COMMAND", "\n  run ", "\n  demo ", "\n  backend ", "\n  pack ", "\n  sample "}},
      {{"--version"}, 0, {"vstudio 0."}},
      {{"run", "--help"}, 0, {"Usage: vstudio run", "--backend URL", "--assets DIR", "VSTUDIO_ASSETS"}},
      {{"backend", "--help"}, 0, {"Usage: vstudio backend", "--port N", "--rooms FILE"}},
      {{"demo", "-h"}, 0, {"Usage: vstudio demo", "--script FILE", "--data-dir DIR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    Outcome outcome = RunVstudio(c.args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    for (const auto& text : c.outHas) {
      EXPECT_NE(outcome.out.find(text), std::string::npos) << text << "\n" << outcome.out;
    }
    EXPECT_EQ(outcome.err, "");
  }
}

// A mistake on the command line gives status 2, its message on the error stream and nothing on the
// output. Messages are compared whole, so a change of wording must be made here too.
TEST(CommandLine, MistakesExitWithTwoAndOneSentence) {
  // The numbers lie outside the accepted ranges: 0 is just below 1 to 1000, and 70000 is above
  // 65535. For "sample cave" the message must name both words.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"launch"}, "vstudio: unknown command 'launch'; run 'vstudio --help' for the list.\n"},
      {{"run", "--fps", "0"}, "vstudio run: --fps expects a whole number from 1 to 1000, got '0'.\n"},
      {{"run", "--bogus"}, "vstudio run: unknown option '--bogus'; see 'vstudio run --help'.\n"},
      {{"run", "extra"}, "vstudio run: unexpected argument 'extra'; see 'vstudio run --help'.\n"},
      {{"backend", "--port", "70000"}, "vstudio backend: --port expects a number from 0 to 65535, got '70000'.\n"},
      {{"backend", "--port"}, "vstudio backend: --port needs a value (N); see 'vstudio backend --help'.\n"},
      {{"demo", "--speed", "2"}, "vstudio demo: unknown option '--speed'; see 'vstudio demo --help'.\n"},
      {{"sample", "cave", "--bogus"},
       "vstudio sample cave: unknown option '--bogus'; see 'vstudio sample cave --help'.\n"},
      {{"replay", "--bogus"}, "vstudio replay: unknown option '--bogus'; see 'vstudio replay --help'.\n"},
      {{"pack", "--bogus"}, "vstudio pack: unknown option '--bogus'; see 'vstudio pack --help'.\n"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args[0]);
    Outcome outcome = RunVstudio(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, message);
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(CommandLine, NoCommandPrintsTheUsageAsAMistake) {
  Outcome outcome = RunVstudio({});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  // Runs the program again with --help: the usage printed as an error must be the very text that
  // help prints on the output.
  EXPECT_EQ(outcome.err, RunVstudio({"--help"}).out);
}

// Every command's help has one form: the usage, a paragraph, then the options ending with --help.
TEST(CommandLine, EveryCommandsHelpHasTheSameForm) {
  for (const char* command : {"run", "demo", "backend", "pack", "replay", "sample"}) {
    SCOPED_TRACE(command);
    Outcome outcome = RunVstudio({command, "--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    // Searching backwards from position 0 can match only at the very start, so the result is 0
    // when the help opens with its usage and npos otherwise.
    EXPECT_EQ(outcome.out.rfind(std::string("Usage: vstudio ") + command, 0), 0u) << outcome.out;
    // The blank line before the heading is part of the search. The position found is where the
    // search for --help begins, so that option must come after the heading.
    const std::size_t options = outcome.out.find("\n\nOptions:");
    ASSERT_NE(options, std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("\n  --help", options), std::string::npos) << outcome.out;
    // Three line ends in a row would be two blank lines together.
    EXPECT_EQ(outcome.out.find("\n\n\n"), std::string::npos) << outcome.out;
  }
}

// A well-formed command that cannot do its work ends with 1, as against 2 for a mistake in the
// arguments.
TEST(CommandLine, BackendNeedsAUsableRoomsFile) {
  Outcome outcome = RunVstudio({"backend", "--rooms", "/nonexistent/rooms.json"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "vstudio backend: the rooms file '/nonexistent/rooms.json' cannot be read.\n");
  EXPECT_EQ(outcome.out, "");  // no "listening on" line when it does not serve
}

}  // namespace

namespace {

// The page is made at build time from the help texts; each command's text is in it.
TEST(CommandLine, TheManualPageHoldsEveryCommandsHelp) {
  std::ifstream in(std::string(VSTUDIO_BINARY_DIR) + "/vstudio.1");
  ASSERT_TRUE(in) << "vstudio.1 was not built";
  std::stringstream page;
  page << in.rdbuf();
  const std::string overview = RunVstudio({"--help"}).out;
  // 10 is the length of "Commands:\n", so reading begins at the first command's line.
  std::istringstream lines(overview.substr(overview.find("Commands:\n") + 10));
  std::vector<std::string> commands;
  // Reads on until a line is not indented by two spaces. In "  run ..." the next space after index
  // 2 is at 5, and 5 - 2 = 3 characters give "run".
  for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;)
    commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  // Without this, a changed overview layout could leave the list empty and the loop below would
  // pass without testing anything.
  ASSERT_GE(commands.size(), 6u);
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    EXPECT_NE(page.str().find(".SH \"VSTUDIO " + command + "\""), std::string::npos);
    std::istringstream help(RunVstudio({command, "--help"}).out);
    for (std::string line; std::getline(help, line);) {
      // Lines roff needs escaped are not in the page as they stand.
      if (line.find('\\') != std::string::npos || (!line.empty() && (line[0] == '.' || line[0] == '\''))) continue;
      // The line end is part of the search, so a help line must also end where the page's line
      // ends.
      EXPECT_NE(page.str().find(line + "\n"), std::string::npos) << line;
    }
  }
}

}  // namespace
