/*
 * Checks how a command's flags turn into typed variables and what is said when they do not. A
 * small set of flags is bound to the fields of one struct, and tables of arguments are then parsed
 * against it. Accepted lines are judged by the values left in the fields, refused ones by the
 * exact text of the error. The last checks parse twice with one parser, to show what carries over
 * between calls.
 */
#include <app/common/FlagParser.h>

#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace {

// The flags of a small command: a port, a size, a seed that may be left out, a name.
struct Line {
  int port = 8080;
  int size = 30;
  // Empty means that no seed was given, which a plain number could not tell apart from a seed of
  // 0.
  std::optional<std::uint64_t> seed;
  std::string name;
  app::FlagParser flags{"vstudio try"};

  // The parser is handed the addresses of this object's own fields, so a copied Line would still
  // have its flags write into the original.
  Line() {
    // The last argument is the noun used in the error. The size goes without one and is called "a
    // whole number" instead.
    flags.AddInt("--port", "N", "the port", &port, 0, 65535, "a port number");
    flags.AddInt("--size", "N", "the size", &size, 1, 1000);
    flags.AddInt("--seed", "S", "the seed", &seed, std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max());
    flags.Add("--name", "NAME", "the name", &name);
  }
};

TEST(FlagParser, TakesWholeNumbersInTheirRange) {
  struct Case {
    std::vector<std::string> args;
    int port, size;
    std::optional<std::uint64_t> seed;
  };
  const Case cases[] = {
      {{}, 8080, 30, std::nullopt},
      {{"--port", "0", "--size=1000"}, 0, 1000, std::nullopt},
      {{"--port=65535", "--size", "1"}, 65535, 1, std::nullopt},
      {{"--size=5", "--size=7"}, 8080, 7, std::nullopt},  // the last one wins
      {{"--seed", "18446744073709551615"}, 8080, 30, std::numeric_limits<std::uint64_t>::max()},
      {{"--seed=0"}, 8080, 30, 0},
      {{"--seed="}, 8080, 30, std::nullopt},  // empty: left out
      {{"--size", "007"}, 8080, 7, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // A new Line for each case brings the defaults back, so a field that the arguments leave alone
    // must read 8080, 30 or empty.
    Line line;
    ASSERT_TRUE(line.flags.Parse(c.args)) << line.flags.error();
    EXPECT_EQ(line.port, c.port);
    EXPECT_EQ(line.size, c.size);
    EXPECT_EQ(line.seed, c.seed);
  }
}

TEST(FlagParser, ABadNumberIsOneSentenceThatNamesTheFlagAndTheRange) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--port", "65536"}, "--port expects a port number from 0 to 65535, got '65536'."},
      {{"--port=-1"}, "--port expects a port number from 0 to 65535, got '-1'."},
      {{"--port="}, "--port expects a port number from 0 to 65535, got ''."},
      {{"--size", "0"}, "--size expects a whole number from 1 to 1000, got '0'."},
      {{"--size", "+5"}, "--size expects a whole number from 1 to 1000, got '+5'."},
      {{"--size", " 5"}, "--size expects a whole number from 1 to 1000, got ' 5'."},
      {{"--size", "2.5"}, "--size expects a whole number from 1 to 1000, got '2.5'."},
      {{"--size", "99999999999999999999"}, "--size expects a whole number from 1 to 1000, got '99999999999999999999'."},
      {{"--seed", "-1"}, "--seed expects a whole number from 0 to 18446744073709551615, got '-1'."},
      // Numbers are checked in the order they were added, the first bad one told.
      {{"--size=0", "--port=x"}, "--port expects a port number from 0 to 65535, got 'x'."},
      // A mistake in the line itself is told before any number.
      {{"--size=0", "--bogus"}, "Unknown option '--bogus'; see 'vstudio try --help'."},
      {{"--size"}, "--size needs a value (N); see 'vstudio try --help'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Line line;
    EXPECT_FALSE(line.flags.Parse(c.args));
    EXPECT_EQ(line.flags.error(), c.error);
  }

  // One Line serves both parses. The first holds a size out of range, yet help makes it succeed
  // with an empty error.
  Line line;
  EXPECT_TRUE(line.flags.Parse({"--size=0", "--help"}));  // help wins
  EXPECT_TRUE(line.flags.helpRequested());
  EXPECT_EQ(line.flags.error(), "");
  EXPECT_TRUE(line.flags.Parse({"--size=9"}));  // a second parse starts afresh
  EXPECT_EQ(line.size, 9);
}

}  // namespace
