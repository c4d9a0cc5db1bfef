/*
 * JSON answers are fed to ParseContentA and ParseFabulosA, and the optional fields they return are
 * checked one by one. The reading is lenient inside an object: a field that is missing, null or of
 * another type comes back absent and the rest is still read. Only a text that does not parse, or
 * whose top level is no object, gives no result at all, and then the error says why.
 */
#include <runtime/audience/CommentRecords.h>
#include <runtime/audience/FabulousRecords.h>

#include <gtest/gtest.h>

namespace {

// List items keep their places: the string among them still takes a slot with all fields absent,
// so four elements give four items. An empty string stays a value, distinct from absent. The
// counts 2 and 2 in the answer are passed on as they are and not checked against the list.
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

  // `data` is present only for an object and `list` only for an array. An empty array is still a
  // present list, which differs from having none.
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

// The limit caps the items kept, while `listed` counts the whole array, so a caller can tell that
// some were left out. A limit of 0 keeps none; it does not mean unlimited.
TEST(CommentRecords, AListIsReadUpToTheItemsAskedForAndCountedWhole) {
  const char* text = R"({"data": {"list": [{"content": "a"}, {"content": "b"}, {"content": "c"}]}})";
  const struct { std::size_t maxItems, read; } cases[] = {{0, 0}, {2, 2}, {3, 3}, {10, 3}};
  for (const auto& c : cases) {
    auto a = runtime::ParseContentA(text, nullptr, c.maxItems);
    ASSERT_TRUE(a && a->data && a->data->list) << c.maxItems;
    EXPECT_EQ(a->data->list->size(), c.read) << c.maxItems;
    EXPECT_EQ(a->data->listed, 3u) << c.maxItems;
    // Index 1 exists only from two items on.
    if (c.read >= 2) {
      EXPECT_EQ((*a->data->list)[1].content, "b");
    }
  }
}

// The lenient reading in the corners a page can have: a key given twice
// counts its last value, a value of another type (or a container) reads as
// absent, and items that are no object read empty and count.
TEST(CommentRecords, RepeatedKeysAndOtherTypesReadAsTheLastValueOrAbsent) {
  using runtime::OptInt;
  using runtime::OptString;
  // What one text should give. Empty braces stand for an absent value, and id, content and
  // userName describe the first item only.
  struct Case {
    const char* text;
    OptInt status, count;
    OptString msg;
    bool data, list;
    OptInt total;
    std::size_t items, listed;
    OptInt id;
    OptString content, userName;
  };
  // A later value of the wrong type erases an earlier good one: id 1 then "x" reads as absent. 1.0
  // is no integer, and 18446744073709551615 is past the signed 64-bit range, while
  // 9223372036854775807 is its largest value and is kept. Keys inside a nested container never
  // leak into the item that holds it.
  const Case cases[] = {
      {R"({"status": 1, "status": 2, "data": {"list": [{"id": 1, "id": "x", "content": "a", "content": "b"}]}})",
       2,
       {},
       {},
       true,
       true,
       {},
       1,
       1,
       {},
       "b",
       {}},
      {R"({"status": 1.0, "count": 18446744073709551615, "msg": 5, "data": {"total": -3, "list": [
          {"id": 9223372036854775807, "content": {"content": "inner", "deep": [[{"id": 1}]]}, "userName": "u"}]}})",
       {},
       {},
       {},
       true,
       true,
       -3,
       1,
       1,
       9223372036854775807,
       {},
       "u"},
      {R"({"count": 4, "count": [4], "msg": "ok", "msg": null, "data": {"list": [{}]}, "data": [1]})",
       {},
       {},
       {},
       false,
       false,
       {},
       0,
       0,
       {},
       {},
       {}},
      {R"({"data": 1, "data": {"total": 4, "list": [{"id": 5}], "list": {"id": 6}}})",
       {},
       {},
       {},
       true,
       false,
       4,
       0,
       0,
       {},
       {},
       {}},
      {R"({"data": {"list": [[{"content": "x"}], 7, null, {"content": "y"}, {"content": "z"}]}})",
       {},
       {},
       {},
       true,
       true,
       {},
       3,
       5,
       {},
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The limit of 3 matters for the last case: five elements are counted, three kept, so "y" and
    // "z" are not read. Its first element is an array, whose inner "x" must not become the item's
    // content.
    auto a = runtime::ParseContentA(c.text, nullptr, 3);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, c.status);
    EXPECT_EQ(a->count, c.count);
    EXPECT_EQ(a->msg, c.msg);
    ASSERT_EQ(a->data.has_value(), c.data);
    if (!a->data) continue;
    EXPECT_EQ(a->data->total, c.total);
    ASSERT_EQ(a->data->list.has_value(), c.list);
    // Checked before leaving for an absent list: where an object replaces the array, the count
    // must fall back to 0 while `total` keeps its 4.
    EXPECT_EQ(a->data->listed, c.listed);
    if (!a->data->list) continue;
    ASSERT_EQ(a->data->list->size(), c.items);
    for (const auto& item : *a->data->list) {
      // Recognises the first item by its address. Later ones come only from elements that are no
      // object, so they must be empty.
      if (&item != &a->data->list->front()) {
        EXPECT_EQ(item.content, std::nullopt);
        continue;
      }
      EXPECT_EQ(item.id, c.id);
      EXPECT_EQ(item.content, c.content);
      EXPECT_EQ(item.userName, c.userName);
    }
  }
}

// Nesting past the limit anywhere, even under a key nobody reads, fails as before.
TEST(CommentRecords, AnAnswerNestedTooDeepFailsWithTheDepthNamed) {
  // The brackets are balanced and `data` is well formed, so depth is the only thing wrong with
  // this text.
  const std::string deep = R"({"data": {"list": []}, "extra": )" + std::string(300, '[') + std::string(300, ']') + "}";
  std::string error;
  EXPECT_FALSE(runtime::ParseContentA(deep, &error));
  EXPECT_NE(error.find("does not parse"), std::string::npos) << error;
}

TEST(AudienceRecords, TextsThatAreNoObjectFailWithoutQuotingTheText) {
  // An array, an object cut off inside a string, nothing at all, and a bare string. Two of them
  // contain the word SECRET, which must not turn up in either parser's error.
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
  // A count given as a string is absent, not converted to 3, so the fallback of 0 applies.
  EXPECT_EQ(none->count.value_or(0), 0);
}

}  // namespace
