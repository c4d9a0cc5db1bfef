/*
 * Runs the sample command in-process with its output, errors and log captured, and checks the cave
 * map it prints or draws. With a fixed seed the map is compared character by character; without
 * one, the seed the command reports is fed back to show that it repeats the run. The remaining
 * tests cover the picture file, refused options and the help text. Status 2 goes with a refused
 * command line, 1 with work that failed.
 */
#include <app/sample/SampleCommand.h>

#include <tests/support/TempDir.h>

#include <platform/fs/FileSystem.h>
#include <platform/image/Image.h>
#include <platform/log/Logger.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

// The status starts at -1, which no test expects, so it cannot be mistaken for a real result. The
// sink is shared because the logger holds it too.
struct Outcome {
  int status = -1;
  std::string out, err;
  std::shared_ptr<platform::CaptureSink> log = std::make_shared<platform::CaptureSink>();
};

// Adds the test assets after the given arguments. Help and refused options pass false, which shows
// that they are handled without any assets.
Outcome Sample(std::vector<std::string> args, bool withAssets = true) {
  if (withAssets) args.insert(args.end(), {"--assets", VSTUDIO_TEST_ASSETS});
  Outcome o;
  auto logger = std::make_shared<platform::Logger>();
  logger->AddSink(o.log);
  std::ostringstream out, err;
  o.status = app::SampleCommand(args, out, err, logger);
  o.out = out.str();
  o.err = err.str();
  return o;
}

TEST(SampleCommand, AFixedSeedAndSizeGiveAFixedMapAfterTheKeys) {
  Outcome o = Sample({"cave", "--seed", "7", "--rows", "8", "--cols", "10", "--keys", "we"});
  ASSERT_EQ(o.status, 0) << o.err << o.log->Joined();
  // The player's cell counts as floor: the rows hold 3, 4, 6, 5 and 4 open cells, 22 in all,
  // leaving 58 of the 80 as walls. Its position is row and column from 0. The keys are given in
  // lower case here and work like capitals.
  EXPECT_EQ(o.out,
            "##########\n"
            "####@..###\n"
            "####....##\n"
            "##......##\n"
            "##.....###\n"
            "##.#...###\n"
            "##########\n"
            "##########\n"
            "size 8 x 10, seed 7, passes 1, walls 58, floors 22, player (1, 4)\n");
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(o.log->ContainsSubstring("Random seed"));
}

TEST(SampleCommand, EveryKeyShowsItsMapAndAnUnseededRunTellsItsSeed) {
  Outcome every = Sample({"cave", "--rows", "6", "--cols", "6", "--keys", "QWE", "--every"});
  ASSERT_EQ(every.status, 0) << every.err;
  for (const char* label : {"start:\n", "after Q (passes 7):\n", "after W (passes 0):\n", "after E (passes 1):\n"})
    EXPECT_NE(every.out.find(label), std::string::npos) << label << every.out;
  // Four maps, each a label and 6 rows, and one summary line make 29 lines.
  EXPECT_EQ(std::count(every.out.begin(), every.out.end(), '\n'), 4 * 7 + 1);
  // The seed it chose, in the summary and the log, repeats the run.
  const auto at = every.out.find("seed ") + 5;
  // Cuts out what stands between "seed " and the next comma, so a summary with "seed 7, passes 1"
  // gives 7.
  const std::string seed = every.out.substr(at, every.out.find(',', at) - at);
  EXPECT_TRUE(every.log->Contains("Random seed: " + seed)) << every.log->Joined();
  Outcome again = Sample({"cave", "--rows", "6", "--cols", "6", "--keys", "QWE", "--every", "--seed", seed});
  EXPECT_EQ(again.out, every.out);
}

TEST(SampleCommand, ThePictureHasOneSquarePerCell) {
  testsupport::TempDir dir;
  const std::string file = dir.File("cave.png");
  Outcome o = Sample({"cave", "--seed", "7", "--rows", "8", "--cols", "10", "--png", file});
  ASSERT_EQ(o.status, 0) << o.err;
  auto picture = platform::DecodeImage(platform::fs::ReadFile(file).value_or(""), nullptr);
  ASSERT_TRUE(picture);
  // Each cell is 8 pixels square, so 10 columns give 80 and 8 rows give 64.
  EXPECT_EQ(picture->width, 80);
  EXPECT_EQ(picture->height, 64);
  // Reads the middle of a cell, away from its edges. For row 2, column 3 that is y 20 and x 28, so
  // the offset is (20 * 80 + 28) * 4 = 6512 in the RGBA bytes.
  auto pixel = [&](int row, int col) {
    const auto* p =
        &picture->rgba[(static_cast<std::size_t>(row * 8 + 4) * 80 + static_cast<std::size_t>(col * 8 + 4)) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<int>{60, 60, 70}));     // wall
  EXPECT_EQ(pixel(2, 3), (std::vector<int>{225, 215, 190}));  // floor
  EXPECT_EQ(pixel(2, 2), (std::vector<int>{220, 40, 40}));    // the player, on the first floor cell
  // The picture just written is used as if it were a folder. Nothing can be created below a
  // regular file, so the write itself fails, with status 1.
  Outcome bad = Sample({"cave", "--png", file + "/below-a-file.png"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("could not be written"), std::string::npos) << bad.err;
}

TEST(SampleCommand, APictureIntoAMissingFolderIsRefusedAndNoFolderIsMade) {
  testsupport::TempDir dir;
  const std::string missing = dir.File("no/such");
  Outcome o = Sample({"cave", "--seed", "7", "--png", missing + "/cave.png"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err,
            "vstudio sample cave: the folder '" + missing + "' of --png does not exist; create it or give another.\n");
  EXPECT_EQ(o.out, "");
  // Looks for the topmost missing folder, so even a partly created path would be noticed.
  EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

TEST(SampleCommand, BadOptionsExitWithTwoAndOneSentence) {
  // The numbers lie just outside their ranges, such as 0 and 1001 for 1 to 1000; the seed's upper
  // bound is the largest unsigned 64-bit value.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"cave", "--rows", "0"}, "vstudio sample cave: --rows expects a whole number from 1 to 1000, got '0'.\n"},
      {{"cave", "--cols", "1001"}, "vstudio sample cave: --cols expects a whole number from 1 to 1000, got '1001'.\n"},
      {{"cave", "--rows", "ten"}, "vstudio sample cave: --rows expects a whole number from 1 to 1000, got 'ten'.\n"},
      {{"cave", "--keys", "QWX"}, "vstudio sample cave: --keys takes only Q, W and E, got 'X'.\n"},
      {{"cave", "--seed", "-1"},
       "vstudio sample cave: --seed expects a whole number from 0 to 18446744073709551615, got '-1'.\n"},
      {{"cave", "--every=yes"}, "vstudio sample cave: --every takes no value; see 'vstudio sample cave --help'.\n"},
      {{"cave", "--bogus"}, "vstudio sample cave: unknown option '--bogus'; see 'vstudio sample cave --help'.\n"},
      {{"maze"}, "vstudio sample: unknown sample 'maze'; run 'vstudio sample --help' for the list.\n"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args.back());
    Outcome o = Sample(args, false);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, message);
    EXPECT_EQ(o.out, "");
  }
  // The temporary folder lives until the end of this statement, so it exists but is empty while
  // the command runs. The options are valid, hence status 1 and not 2.
  Outcome missing = Sample({"cave", "--assets", testsupport::TempDir().Path()}, false);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("could not be loaded"), std::string::npos) << missing.err;
}

TEST(SampleCommand, HelpListsTheSamplesAndTheirOptions) {
  Outcome list = Sample({"--help"}, false);
  EXPECT_EQ(list.status, 0);
  // The line break and two spaces tie the match to an entry of the list, not to the word somewhere
  // in a sentence.
  EXPECT_NE(list.out.find("\n  cave  "), std::string::npos) << list.out;
  Outcome cave = Sample({"cave", "-h"}, false);
  EXPECT_EQ(cave.status, 0);
  for (const char* option : {"--rows N", "--cols N", "--seed S", "--keys KEYS", "--every ", "--png FILE"})
    EXPECT_NE(cave.out.find(option), std::string::npos) << option;
}

}  // namespace
