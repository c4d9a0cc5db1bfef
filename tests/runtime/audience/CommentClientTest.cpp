#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/runtime/audience/AudienceStudio.h>
#include <tests/support/TestClock.h>

#include <backend/AudienceBackend.h>
#include <runtime/audience/Comment.h>
#include <runtime/audience/QueryValue.h>

#include <engine/ui/InputField.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using audiencetest::AudienceStudio;
using audiencetest::kRoom;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr char kList[] = "/core-lumo/api/comment/list";
constexpr char kSave[] = "/core-lumo/api/comment/save";

std::vector<std::string> Targets(const std::vector<backend::Request>& requests, bool live) {
  std::vector<std::string> out;
  for (const auto& r : requests)
    if ((r.target.find("?pageNumber=") != std::string::npos) == live) out.push_back(r.target);
  return out;
}

// The value of `key` in a request target.
std::string Field(const std::string& target, const std::string& key) {
  const auto at = target.find("&" + key + "=") + key.size() + 2;
  return target.substr(at, target.find('&', at) - at);
}

// Seconds after 10:00:00 of a time written "2024-05-20%2010:MM:SS".
int SecondsOf(const std::string& time) {
  return std::stoi(time.substr(time.size() - 5, 2)) * 60 + std::stoi(time.substr(time.size() - 2));
}

// A seeded comment at a second after the base time.
backend::StoredComment At(int second, std::string content, std::int64_t id = 0) {
  backend::StoredComment c;
  c.id = id;
  c.studioId = kRoom;
  c.userName = "观众";
  c.content = std::move(content);
  char t[32];
  std::snprintf(t, sizeof t, "2024-05-20 10:%02d:%02d", second / 60, second % 60);
  c.createDate = t;
  return c;
}

TEST(QueryValue, EscapesEachValueOnItsOwnAsTheWholeUrlEscapingDoesAndItsSeparators) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"2024-05-20 10:00:05", "2024-05-20%2010:00:05"},
                        {"观众", "%E8%A7%82%E4%BC%97"},
                        {"a&b#c+d=e%f?g", "a%26b%23c%2Bd%3De%25f%3Fg"},
                        {"ok-._~:/@!$'()*,;", "ok-._~:/@!$'()*,;"},
                        {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(runtime::EscapeQueryValue(c.in), c.out) << c.in;
}

TEST(CommentClient, RequestShapesOfTheHistoryAndLivePollsAndThePost) {
  AudienceStudio st;
  st.userName = "A&B #1 小";
  st.Enter();
  // The live poll starts at once; the history after 1 s and then every 7 s.
  ASSERT_TRUE(st.Until([&] { return Targets(st.RequestsTo(kList), false).size() >= 2; }, 400));
  st.Settle();
  const auto requests = st.RequestsTo(kList);
  const std::string user = "userId=viewer-1&userName=A%26B%20%231%20%E5%B0%8F&studioId=1001";
  // nowTime is fixed at the first history request, 1 s after the start.
  EXPECT_THAT(
      Targets(requests, false),
      ElementsAre(std::string(kList) + "?&" + user +
                      "&startTime=1900-11-08%2014:23:14&endTime=2024-05-20%2010:00:01&pageNumber=1&pageSize=3",
                  std::string(kList) + "?&" + user +
                      "&startTime=1900-11-08%2014:23:14&endTime=2024-05-20%2010:00:01&pageNumber=2&pageSize=3"));
  const auto live = Targets(requests, true);
  ASSERT_GE(live.size(), 2u);
  EXPECT_EQ(live[0], std::string(kList) + "?pageNumber=1&" + user +
                         "&startTime=2024-05-20%2009:59:55&endTime=2024-05-20%2010:00:00&pageSize=3");
  EXPECT_EQ(live[1], std::string(kList) + "?pageNumber=1&" + user +
                         "&startTime=2024-05-20%2010:00:00&endTime=2024-05-20%2010:00:05&pageSize=3");
  for (const auto& r : requests) {
    EXPECT_EQ(r.Header(audiencetest::kHeader), audiencetest::kToken);
    EXPECT_EQ(r.FormValue("userName"), "A&B #1 小");  // the value arrives whole
  }
  EXPECT_EQ(st.LogCount("页码：1"), 1);

  st.comment()->EndValue("你好 world");
  ASSERT_TRUE(st.Until([&] { return !st.RequestsTo(kSave).empty(); }));
  st.Settle();
  const backend::Request post = st.RequestsTo(kSave).front();
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.Header(audiencetest::kHeader), audiencetest::kToken);
  EXPECT_EQ(
      post.body,
      "userId=viewer-1&userName=A%26B%20%231%20%E5%B0%8F&studioId=1001&content=%E4%BD%A0%E5%A5%BD%20world&isFine=0");
  ASSERT_EQ(st.backend.audience().Comments(kRoom).size(), 1u);
  EXPECT_EQ(st.backend.audience().Comments(kRoom)[0].content, "你好 world");
  EXPECT_TRUE(st.s.log().ContainsSubstring("\"msg\":\"success\""));  // the answer, logged
}

TEST(CommentClient, EveryCommentIsShownOnceAcrossOverlappingLateAndOutOfOrderAnswers) {
  AudienceStudio st;
  // Both the history (up to 10:00:01) and the first two live windows hold these.
  st.backend.audience().AddComment(At(0, "边界", 1));
  st.backend.audience().AddComment(At(5, "五秒", 2));
  st.Enter();
  st.comment()->moveSpeed = 0;  // lines stay on screen to be counted
  ASSERT_TRUE(st.Until([&] { return Targets(st.RequestsTo(kList), true).size() >= 3; }, 400));
  st.Settle();
  EXPECT_THAT(st.LineTexts(), ElementsAre("边界", "五秒"));
  // A late answer that repeats both, out of order, with one new comment.
  st.sim.SetFault(kList, backend::Fault{.body = R"({"data":{"list":[{"id":2,"content":"五秒"},{"id":3,"content":"新"},)"
                                                R"({"id":1,"content":"边界"}]}})",
                                        .times = 1});
  st.comment()->AcceptMsgGetNow();
  st.Settle();
  EXPECT_THAT(st.LineTexts(), ElementsAre("边界", "五秒", "新"));
  EXPECT_EQ(st.LogCount("评论成功"), 3);  // one per comment a live poll showed
}

TEST(CommentClient, ABusyLiveWindowIsReadPageByPageUntilAShortPage) {
  struct Case {
    const char* what;
    bool fullScreen;
    int pageSize;
  };
  const Case cases[] = {{"half screen", false, 3}, {"full screen", true, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudienceStudio st;
    // Three pages' worth inside the second live window only (10:00:00 to
    // 10:00:05), after the history's end at 10:00:01.
    std::vector<std::string> want;
    for (int i = 0; i < 3 * c.pageSize; ++i) {
      want.push_back("忙" + std::to_string(i));
      st.backend.audience().AddComment(At(2 + i % 3, want.back()));
    }
    // The backend orders a window by time, then id.
    std::stable_sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
      return std::stoi(a.substr(3)) % 3 < std::stoi(b.substr(3)) % 3;
    });
    st.Enter();
    runtime::Comment* comment = st.comment();
    comment->moveSpeed = 0;  // lines stay on screen to be counted
    if (c.fullScreen) comment->BarrageHalfButton();
    ASSERT_TRUE(st.Until([&] { return st.LineTexts().size() >= want.size(); }, 400)) << st.LineTexts().size();
    ASSERT_TRUE(st.Until([&] { return Targets(st.RequestsTo(kList), true).size() >= 8; }, 400));
    st.Settle();
    EXPECT_EQ(st.LineTexts(), want);  // every one, once, in order
    EXPECT_EQ(st.LogCount("评论成功"), static_cast<int>(want.size()));
    // The busy window's pages 1 to 4 (the fourth is empty), every other window one page.
    std::vector<std::string> busy;
    for (const auto& t : Targets(st.RequestsTo(kList), true)) {
      if (Field(t, "startTime") != "2024-05-20%2010:00:00") {
        EXPECT_NE(t.find("?pageNumber=1&"), std::string::npos) << t;
        continue;
      }
      EXPECT_EQ(t.substr(t.find("&pageSize=")), "&pageSize=" + std::to_string(c.pageSize));
      busy.push_back(t.substr(t.find('?'), 13));
    }
    EXPECT_THAT(busy, ElementsAre("?pageNumber=1", "?pageNumber=2", "?pageNumber=3", "?pageNumber=4"));
  }
}

// A busy room of four comments a second, pages of three: each window holds
// several pages, and the second two windows share holds more than a page,
// all of it shown by the window before.
TEST(CommentClient, EveryCommentOfABusyRoomIsShownOnceAndInOrderOnScreen) {
  struct Case {
    const char* what;
    bool packed;
  };
  const Case cases[] = {{"the lanes in turn", false}, {"packed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudienceStudio st;
    backend::LiveAudience busy{0.25, "观众", {}};
    for (int i = 0; i < 400; ++i) busy.texts.push_back("观众" + std::to_string(i));  // all distinct
    st.backend.audience().SetAudience(kRoom, busy);
    st.s.rt().context().config.barrage = runtime::BarrageConfig{c.packed, 60, 0};
    st.Enter();
    runtime::Comment* comment = st.comment();
    comment->moveSpeed = c.packed ? 400 : 0;     // packed lines run so the lanes free; the others stay to be counted
    std::vector<std::string> seen;               // texts in the order they came on screen
    for (int frame = 0; frame < 480; ++frame) {  // 24 s
      st.s.driver().UntilIo([] { return true; }, 1);
      st.backendSeconds = static_cast<int>(st.e().time().realtimeSinceStartup);
      for (const auto& t : st.LineTexts())
        if (std::find(seen.begin(), seen.end(), t) == seen.end()) seen.push_back(t);
    }
    std::vector<std::string> stored;
    for (const auto& sc : st.backend.audience().Comments(kRoom)) stored.push_back(sc.content);
    ASSERT_GE(seen.size(), 76u) << "the windows up to 10:00:20, nineteen seconds of four";
    ASSERT_LE(seen.size(), stored.size());
    EXPECT_EQ(seen, std::vector<std::string>(stored.begin(), stored.begin() + static_cast<long>(seen.size())));
    if (!c.packed) {
      EXPECT_EQ(st.LineTexts(), seen) << "none twice";
    }
    EXPECT_EQ(comment->droppedCount(), 0);
  }
}

TEST(CommentClient, ALiveWindowWhosePagesBringNothingNewIsNotAskedAgain) {
  AudienceStudio st;
  st.prefs[runtime::kBarrage] = "";  // no timers: only the poll asked for here
  st.Enter();
  runtime::Comment* comment = st.comment();
  comment->moveSpeed = 0;
  st.s.driver().Frames(2);
  // A backend that ignores the page number answers every page with the same full page.
  st.sim.SetFault(kList, backend::Fault{.body = R"({"data":{"list":[{"id":1,"content":"一"},{"id":2,"content":"二"},)"
                                                R"({"id":3,"content":"三"}]}})"});
  comment->AcceptMsgGetNow();
  st.Settle(10);
  EXPECT_THAT(st.LineTexts(), ElementsAre("一", "二", "三"));
  EXPECT_EQ(st.RequestsTo(kList).size(), 2u);
}

TEST(CommentClient, LiveWindowsFollowOnAndNeverReachBackMoreThanFiveSeconds) {
  AudienceStudio st;
  st.prefs[runtime::kBarrage] = "1";
  st.Enter();
  ASSERT_TRUE(st.Until([&] { return Targets(st.RequestsTo(kList), true).size() >= 3; }, 400));
  // The timers halt while the game clock stands; the wall clock goes on.
  st.e().SetTimeScale(0);
  st.s.driver().Seconds(30);
  st.e().SetTimeScale(1);
  const std::size_t before = Targets(st.RequestsTo(kList), true).size();
  ASSERT_TRUE(st.Until([&] { return Targets(st.RequestsTo(kList), true).size() > before; }, 400));
  st.Settle();
  const auto live = Targets(st.RequestsTo(kList), true);
  for (std::size_t i = 1; i < before; ++i)
    EXPECT_EQ(Field(live[i], "startTime"), Field(live[i - 1], "endTime")) << "window " << i;
  // After the pause: five seconds back, not the half minute since the last window.
  EXPECT_EQ(Field(live[before], "startTime"), "2024-05-20%2010:00:40");
  EXPECT_EQ(Field(live[before], "endTime"), "2024-05-20%2010:00:45");
}

TEST(CommentClient, LiveWindowsChainWhenThePollsComeLessThanFiveWallSecondsApart) {
  AudienceStudio st;
  st.Enter();
  // The live timer runs on game time: at twice the speed a poll comes every 2.5 wall seconds.
  st.e().SetTimeScale(2);
  ASSERT_TRUE(st.Until([&] { return Targets(st.RequestsTo(kList), true).size() >= 6; }, 400));
  st.Settle();
  const auto live = Targets(st.RequestsTo(kList), true);
  for (std::size_t i = 1; i < live.size(); ++i) {
    SCOPED_TRACE(live[i]);
    // Each window starts where the last ended: nothing is asked twice, nothing skipped.
    EXPECT_EQ(Field(live[i], "startTime"), Field(live[i - 1], "endTime"));
    const int length = SecondsOf(Field(live[i], "endTime")) - SecondsOf(Field(live[i], "startTime"));
    EXPECT_TRUE(length == 2 || length == 3) << length;
  }
}

TEST(CommentClient, HistoryPagingKeepsItsPlaceWhenThePageSizeChanges) {
  AudienceStudio st;
  for (int i = 0; i < 20; ++i) {
    auto c = At(0, "历史" + std::to_string(i));
    c.createDate = "2024-05-20 09:00:00";  // history only, before every live window
    st.backend.audience().AddComment(std::move(c));
  }
  st.Enter();
  runtime::Comment* c = st.comment();
  c->moveSpeed = 0;
  auto history = [&] { return Targets(st.RequestsTo(kList), false); };
  ASSERT_TRUE(st.Until([&] { return history().size() >= 1; }));
  st.Settle();
  c->BarrageHalfButton();  // full screen: pages of 6
  ASSERT_TRUE(st.Until([&] { return history().size() >= 3; }, 400));
  c->BarrageOn();  // half screen again: pages of 3
  ASSERT_TRUE(st.Until([&] { return history().size() >= 4; }, 400));
  st.Settle();
  std::vector<std::string> pages;
  for (const auto& t : history()) pages.push_back(t.substr(t.find("&pageNumber=")));
  EXPECT_THAT(pages, ElementsAre("&pageNumber=1&pageSize=3", "&pageNumber=2&pageSize=3", "&pageNumber=2&pageSize=6",
                                 "&pageNumber=5&pageSize=3"));
  EXPECT_EQ(c->historyOffset(), 15);
  // Items 0 to 14, each once and in order, whatever the page sizes were.
  std::vector<std::string> want;
  for (int i = 0; i < 15; ++i) want.push_back("历史" + std::to_string(i));
  EXPECT_EQ(st.LineTexts(), want);
}

TEST(CommentClient, ErrorsAndMalformedAnswersShowNothingAndTheTimersGoOn) {
  struct Case {
    const char* what;
    backend::Fault fault;
    const char* errorPart;  // in an error line; nullptr: none
    int failedTips;         // "评论失败！" bubbles
  };
  const Case cases[] = {
      {"HTTP error", backend::Fault{.status = 500}, "500", 0},
      {"dropped connection", backend::Fault{.dropConnection = true}, "", 0},
      {"not JSON", backend::Fault{.body = std::string("<html>busy</html>")}, "comment answer", 0},
      {"null data", backend::Fault{.body = std::string(R"({"status":200,"data":null})")}, nullptr, 0},
      {"no list", backend::Fault{.body = std::string(R"({"status":200,"data":{"total":3}})")}, nullptr, 0},
      {"item without content",
       backend::Fault{.body = std::string(R"({"data":{"list":[{"id":9},{"id":10,"content":"null"}]}})")}, nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudienceStudio st;
    st.sim.SetFault(kList, c.fault);
    st.Enter();
    st.Settle(0);  // the live poll of the first frame
    runtime::Comment* comment = st.comment();
    EXPECT_THAT(st.LineTexts(), IsEmpty());
    if (c.errorPart) {
      bool found = false;
      for (const auto& e : st.s.log().Texts(platform::LogLevel::Error))
        found |= e.find(c.errorPart) != std::string::npos;
      EXPECT_TRUE(found);
    }
    int failed = 0;
    for (const auto& tip : st.Tips()) failed += tip == "评论失败！";
    EXPECT_EQ(failed, c.failedTips);
    EXPECT_EQ(st.LogCount("评论失败"), c.failedTips);
    EXPECT_TRUE(comment->IsInvoking(&runtime::Comment::InvokeAcceptMsgGetNow));
  }
}

TEST(CommentClient, TheViewersCommentRules) {
  struct Case {
    const char* what;
    const char* userId;
    int mode;
    std::string text;
    const char* tip;  // nullptr: none
    bool posted;
    bool cleared;
  };
  const Case cases[] = {
      {"logged out", "", 1, "你好", "请先登录！", false, false},
      {"a single space is a guest", " ", 1, "", "请先登录！", false, false},
      {"empty", "viewer-1", 1, "", "无效的评论！", false, false},
      {"blanks", "viewer-1", 1, " \t\u3000 ", "无效的评论！", false, false},
      {"15 units", "viewer-1", 1, "一二三四五六七八九十一二三四五", nullptr, true, true},
      {"15 units with an emoji counting two", "viewer-1", 1, "一二三四五六七八九十一二三\U0001F600", nullptr, true,
       true},
      {"16 units", "viewer-1", 1, "一二三四五六七八九十一二三四五六", "内容过长无法发送", false, true},
      {"16 units with an emoji", "viewer-1", 1, "一二三四五六七八九十一二三四\U0001F600", "内容过长无法发送", false,
       true},
      {"barrage off", "viewer-1", 0, "你好", "未开启弹幕模式", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudienceStudio st;
    st.prefs[runtime::kUserId] = c.userId;
    st.prefs[runtime::kBarrage] = "";  // no polls
    st.Enter();
    st.s.driver().Frames(1);
    runtime::Comment* comment = st.comment();
    comment->barrageCholse = c.mode;
    auto* field = st.Get<engine::InputField>("Canvas/CommentEntry/CommentInput");
    ASSERT_NE(field, nullptr);
    // Typed and submitted through the field, as the viewer would.
    field->ActivateInputField();
    field->OnTextInput(c.text, true);
    st.Settle();
    if (c.tip)
      EXPECT_THAT(st.Tips(), ElementsAre(c.tip));
    else
      EXPECT_THAT(st.Tips(), IsEmpty());
    EXPECT_EQ(st.RequestsTo(kSave).size(), c.posted ? 1u : 0u);
    EXPECT_EQ(field->text().empty(), c.cleared || c.text.empty());
  }
}

TEST(CommentClient, FeatureSwitchesHideTheEntryOrTheModeButtons) {
  struct Case {
    const char* comment;
    const char* barrage;
    bool entry, buttons, polls;
  };
  const Case cases[] = {{"1", "1", true, true, true},
                        {"0", "1", false, true, true},
                        {"1", "0", true, false, false},
                        {"1", "", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.comment) + "/" + c.barrage);
    AudienceStudio st;
    st.prefs[runtime::kComment] = c.comment;
    st.prefs[runtime::kBarrage] = c.barrage;
    st.Enter();
    st.s.driver().Seconds(1.5);
    st.Settle();
    EXPECT_EQ(st.Active("Canvas/CommentEntry"), c.entry);
    EXPECT_EQ(st.Active("Canvas/BarrageButtons"), c.buttons);
    EXPECT_EQ(!st.RequestsTo(kList).empty(), c.polls);
    EXPECT_EQ(st.LogCount("没有评论功能"), c.entry ? 0 : 1);
    EXPECT_EQ(st.LogCount("没有弹幕功能"), c.buttons ? 0 : 1);
  }
}

TEST(CommentClient, NoTokenLabelSendsNothing) {
  AudienceStudio st;
  st.prefs[runtime::kTokenLabel] = "";
  st.Enter();
  st.s.driver().Seconds(8);
  st.comment()->EndValue("你好");
  st.Settle();
  EXPECT_THAT(st.sim.Requests(), IsEmpty());
  EXPECT_EQ(st.comment()->page_i, 0);
}

// Runs frames until `done` holds (at most `maxFrames`), letting transfers
// progress between them, and gives the longest frame's wall time in
// milliseconds: a bound on what one answer may cost the frame loop, as the
// loading fault matrix bounds its runs.
double SlowestFrameMs(
    AudienceStudio& st, int maxFrames, const std::function<bool()>& done = [] { return false; }) {
  double slowest = 0;
  for (int i = 0; i < maxFrames && !done(); ++i) {
    st.e().http().WaitForActivity(20);
    const double start = testsupport::ThreadCpuSeconds();
    st.s.driver().Frame();
    slowest = std::max(slowest, (testsupport::ThreadCpuSeconds() - start) * 1000);
  }
  return slowest;
}

constexpr double kFrameBudgetMs = testsupport::kFrameBoundSeconds * 1000;

std::size_t LoggedBytes(AudienceStudio& st) {
  std::size_t n = 0;
  for (const auto& line : st.s.log().Lines()) n += line.text.size() + 1;
  return n;
}

TEST(CommentClient, AHostileAnswerIsTakenUpToItsPageAndNeitherStallsTheFramesNorFloodsTheLog) {
  std::string empties = R"({"data":{"list":[{})";
  for (int i = 1; i < 100000; ++i) empties += ",{}";
  empties += "]}}";
  std::string comments = R"({"status":200,"data":{"total":20000,"list":[)";
  for (int i = 0; i < 20000; ++i)
    comments += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i + 1) + R"(,"content":"评论)" +
                std::to_string(i) + R"("})";
  comments += "]}}";
  struct Case {
    const char* what;
    const std::string& body;
    bool live;
    int lines, tips;  // on screen after the answer
    std::size_t items;
  };
  const Case cases[] = {
      {"live poll, 100,000 empty items", empties, true, 0, 3, 100000},
      {"history poll, 20,000 comments", comments, false, 3, 0, 20000},
      {"live poll, 20,000 comments", comments, true, 3, 3, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudienceStudio st;
    st.prefs[runtime::kBarrage] = "";  // no timers: only the poll asked for here
    st.Enter();
    runtime::Comment* comment = st.comment();
    comment->moveSpeed = 0;
    st.s.driver().Frames(2);
    const std::size_t logBefore = LoggedBytes(st);
    st.sim.SetFault(kList, backend::Fault{.body = c.body, .times = 1});
    if (c.live)
      comment->AcceptMsgGetNow();
    else
      comment->AcceptMsgGet();
    const std::string ignored =
        "items for a page of 3; the " + std::to_string(c.items - 3) + " past the page are ignored.";
    // The answer, its tips and their destruction a second later, each frame within the budget.
    EXPECT_LT(SlowestFrameMs(st, 400, [&] { return st.LogCount(ignored) > 0; }), kFrameBudgetMs);
    EXPECT_EQ(static_cast<int>(st.LineTexts().size()), c.lines);
    EXPECT_EQ(static_cast<int>(st.Tips().size()), c.tips);
    EXPECT_LT(SlowestFrameMs(st, 30), kFrameBudgetMs);
    EXPECT_THAT(st.Tips(), IsEmpty());
    EXPECT_EQ(st.LogCount(ignored), 1);
    EXPECT_EQ(st.LogCount("收到的评论内容{"), c.live ? 0 : 1);  // the whole answer, once and cut
    EXPECT_LT(LoggedBytes(st) - logBefore, std::size_t{8 * 1024}) << st.s.log().Joined();
  }
}

}  // namespace
