/*
 * Checks the three-way switch: "0" is Off, "1" is On and all other text, including near misses
 * such as "01", is Unchanged. ReadSwitch is then tested on a real preference store in a temporary
 * directory.
 */
#include <runtime/common/Switch.h>

#include <platform/log/Logger.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

namespace {

using runtime::Switch;

TEST(ParseSwitch, OnlyTheExactDigitsTurnAThingOffOrOn) {
  const std::pair<const char*, Switch> cases[] = {
      {"0", Switch::Off},        {"1", Switch::On},           {"", Switch::Unchanged},
      {" 1", Switch::Unchanged}, {"1 ", Switch::Unchanged},   {"01", Switch::Unchanged},
      {"2", Switch::Unchanged},  {"true", Switch::Unchanged}, {"０", Switch::Unchanged},  // full-width zero
  };
  for (const auto& [word, expected] : cases) EXPECT_EQ(runtime::ParseSwitch(word), expected) << '"' << word << '"';
}

TEST(ReadSwitch, AKeyNeverWrittenLeavesTheSceneUnchanged) {
  testsupport::TempDir dir;
  platform::Logger log;
  auto prefs = platform::PrefStore::Open(dir.File("prefs.db"), log);
  ASSERT_NE(prefs, nullptr);
  // Read before the first write, so a setting nobody has made is told apart from one stored as
  // "0".
  EXPECT_EQ(runtime::ReadSwitch(*prefs, "fabulous"), Switch::Unchanged);
  prefs->SetString("fabulous", "0");
  EXPECT_EQ(runtime::ReadSwitch(*prefs, "fabulous"), Switch::Off);
  prefs->SetString("fabulous", "1");
  EXPECT_EQ(runtime::ReadSwitch(*prefs, "fabulous"), Switch::On);
}

}  // namespace
