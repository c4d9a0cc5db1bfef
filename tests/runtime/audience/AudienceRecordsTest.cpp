#include <runtime/audience/CommentRecords.h>
#include <runtime/audience/FabulousRecords.h>

#include <gtest/gtest.h>

namespace {

TEST(CommentRecords, TheAnswerMirrorsItsKeysAndKeepsListOrder) {
  auto a = runtime::ParseContentA(
      R"({"status": 200, "msg": "ok", "count": 2, "data": {"total": 2, "list": [
           {"content": "大家好", "id": 7, "userName": "甲", "isFine": "0", "extra": 1},
           {"content": null, "id": "8"}, "not an object", {"content": ""}]}})",
      nullptr);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->msg, "ok");
  ASSERT_TRUE(a->data && a->data->list);
  const auto& list = *a->data->list;
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].content, "大家好");
  EXPECT_EQ(list[0].id, 7);
  EXPECT_EQ(list[0].userName, "甲");
  EXPECT_EQ(list[1].content, std::nullopt);  // null and wrong types read as absent
  EXPECT_EQ(list[1].id, std::nullopt);
  EXPECT_EQ(list[2].content, std::nullopt);
  EXPECT_EQ(list[3].content, "");

  const struct {
    const char* text;
    bool data, list;
  } shapes[] = {
      {R"({"status": 200})", false, false},
      {R"({"data": {"list": {"content": "x"}}})", true, false},
      {R"({"data": {"list": []}})", true, true},
  };
  for (const auto& s : shapes) {
    auto parsed = runtime::ParseContentA(s.text, nullptr);
    ASSERT_TRUE(parsed) << s.text;
    EXPECT_EQ(parsed->data.has_value(), s.data) << s.text;
    EXPECT_EQ(parsed->data && parsed->data->list, s.list) << s.text;
  }
}

TEST(CommentRecords, AListIsReadUpToTheItemsAskedForAndCountedWhole) {
  const char* text = R"({"data": {"list": [{"content": "a"}, {"content": "b"}, {"content": "c"}]}})";
  const struct { std::size_t maxItems, read; } cases[] = {{0, 0}, {2, 2}, {3, 3}, {10, 3}};
  for (const auto& c : cases) {
    auto a = runtime::ParseContentA(text, nullptr, c.maxItems);
    ASSERT_TRUE(a && a->data && a->data->list) << c.maxItems;
    EXPECT_EQ(a->data->list->size(), c.read) << c.maxItems;
    EXPECT_EQ(a->data->listed, 3u) << c.maxItems;
    if (c.read >= 2) {
      EXPECT_EQ((*a->data->list)[1].content, "b");
    }
  }
}

TEST(AudienceRecords, TextsThatAreNoObjectFailWithoutQuotingTheText) {
  for (const char* text : {"[1]", R"({"content": "SECRET)", "", "\"SECRET\""}) {
    std::string commentError, likeError;
    EXPECT_FALSE(runtime::ParseContentA(text, &commentError)) << text;
    EXPECT_FALSE(runtime::ParseFabulosA(text, &likeError)) << text;
    EXPECT_FALSE(commentError.empty());
    EXPECT_EQ(commentError.find("SECRET"), std::string::npos) << commentError;
    EXPECT_EQ(likeError.find("SECRET"), std::string::npos) << likeError;
  }
}

TEST(FabulousRecords, CountAndDataAreReadByName) {
  auto a = runtime::ParseFabulosA(R"({"count": 3, "data": {"tokenLabel": "X", "expireTime": 60}})", nullptr);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->count, 3);
  ASSERT_TRUE(a->data);
  EXPECT_EQ(a->data->tokenLabel, "X");
  EXPECT_EQ(a->data->expireTime, 60);
  auto none = runtime::ParseFabulosA(R"({"count": "3"})", nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->count.value_or(0), 0);
}

}  // namespace
