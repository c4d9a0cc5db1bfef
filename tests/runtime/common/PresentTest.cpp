/*
 * Checks two different ideas of an empty value, IsPresent for optional settings and IsLoggedIn for
 * a user id, and the building of per-room preference keys.
 */
#include <gtest/gtest.h>

#include <runtime/common/PrefKeys.h>
#include <runtime/common/Present.h>

namespace {

struct PresentCase {
  const char* label;
  std::optional<std::string> value;
  bool present;
  // GoogleTest finds this by argument-dependent lookup and prints the label in place of the raw
  // bytes.
  friend void PrintTo(const PresentCase& c, std::ostream* os) { *os << c.label; }
};

class IsPresentTable : public testing::TestWithParam<PresentCase> {};

TEST_P(IsPresentTable, JudgesBothForms) {
  const PresentCase& c = GetParam();
  EXPECT_EQ(runtime::IsPresent(c.value), c.present);
  // The pointer form stands for an absent value with nullptr, so each case runs through both
  // overloads and must agree.
  EXPECT_EQ(runtime::IsPresent(c.value ? &*c.value : nullptr), c.present);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsPresentTable,
                         testing::Values(PresentCase{"absent", std::nullopt, false}, PresentCase{"empty", "", false},
                                         PresentCase{"nullWord", "null", false}, PresentCase{"blank", " ", true},
                                         PresentCase{"upperNull", "NULL", true},
                                         PresentCase{"nullWithSpace", "null ", true},
                                         PresentCase{"token", "abc123", true}),
                         [](const testing::TestParamInfo<PresentCase>& info) { return info.param.label; });

// The rules are not those of IsPresent: a single blank is rejected here but present there, and
// "null" is the other way round.
TEST(IsLoggedIn, RejectsEmptyAndSingleBlankOnly) {
  EXPECT_FALSE(runtime::IsLoggedIn(""));
  EXPECT_FALSE(runtime::IsLoggedIn(" "));
  EXPECT_TRUE(runtime::IsLoggedIn("  "));
  EXPECT_TRUE(runtime::IsLoggedIn("null"));
  EXPECT_TRUE(runtime::IsLoggedIn("10086"));
}

TEST(PrefKeys, PerRoomKeysAppendTheRoomEntryId) {
  EXPECT_EQ(runtime::StudioUrlKey("42"), "studio_url42");
  EXPECT_EQ(runtime::HostUrlKey("42"), "host_url42");
  // An empty id is not refused; it leaves the bare prefix.
  EXPECT_EQ(runtime::ActionUrlKey(""), "action_url");
}

}  // namespace
