/*
 * Drives the comment, like and live audience parts of the studio backend, mostly over HTTP through
 * the simulator. The fixture sets up one room, installs the backend's routes and replaces the
 * clock by one that starts at 10:00:00 and moves only when a test changes its seconds. Tests seed
 * data directly on the audience object, send requests as a client would, and check both the
 * answers and the stored comments. The last test needs no server: it hands room files straight to
 * the loader.
 */
#include <backend/AudienceBackend.h>
#include <backend/StudioBackend.h>

#include <platform/fs/FileSystem.h>
#include <platform/http/HttpClient.h>
#include <platform/json/Json.h>
#include <tests/support/BackendFixture.h>
#include <tests/support/PollUntilDone.h>
#include <tests/support/TempDir.h>
#include <tests/support/TestClock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

using testsupport::Fetch;

class AudienceBackendTest : public testsupport::BackendFixture {
 protected:
  // The base set-up comes first because the routes are installed on the simulator it provides.
  void SetUp() override {
    BackendFixture::SetUp();
    studio.SetRoom({"7", "X-Token", "right", {{"id", "S7"}}});
    studio.Install(sim);
    // The lambda reads seconds anew at each call, so a test moves the backend's time just by
    // assigning to it.
    studio.audience().SetClock(
        [this] { return testsupport::LocalTime(2024, 5, 20, 10) + std::chrono::seconds(seconds.load()); });
  }

  // Sends one set of fields the way the method needs it: in the query for GET, as a form body for
  // anything else. A null token leaves the header out, which is a different case from a wrong
  // token.
  platform::HttpResponse Call(const std::string& method, const std::string& path,
                              std::vector<std::pair<std::string, std::string>> fields, const char* token = "right") {
    platform::HttpRequest r;
    r.method = method;
    if (method == "GET") {
      r.url = Url(path) + "?" + platform::FormEncode(fields);
    } else {
      r.url = Url(path);
      r.contentType = "application/x-www-form-urlencoded";
      r.body = platform::FormEncode(fields);
    }
    if (token) r.headers = {{"X-Token", token}};
    return Fetch(client, r);
  }
  // Returns the whole parsed body and does not look at the HTTP status, so tests about refusals
  // use Call instead.
  nlohmann::json List(const std::string& start, const std::string& end, int page, int size,
                      const char* token = "right") {
    auto a = Call("GET", backend::kCommentListPath,
                  {{"studioId", "7"},
                   {"startTime", start},
                   {"endTime", end},
                   {"pageNumber", std::to_string(page)},
                   {"pageSize", std::to_string(size)}},
                  token);
    return nlohmann::json::parse(a.body);
  }
  // Keeps the order of the answer, which the paging tests compare. The answer must hold data and
  // list, because operator[] on a const object may be used only with keys that exist.
  static std::vector<std::string> Contents(const nlohmann::json& answer) {
    std::vector<std::string> out;
    for (const auto& c : answer["data"]["list"]) out.push_back(c["content"]);
    return out;
  }
  // Makes a comment for the fixture's room; the time is text in the same form as the list's
  // window, down to the second.
  backend::StoredComment At(const char* when, std::string content, std::int64_t id = 0) {
    backend::StoredComment c;
    c.id = id;
    c.studioId = "7";
    c.content = std::move(content);
    c.createDate = when;
    return c;
  }

  backend::StudioBackend studio;
  platform::HttpClient client;
  // Atomic so that the clock can be read on another thread while the test sets it.
  std::atomic<int> seconds{0};
};

// The comments are added out of order on purpose. The window from 10:00:00 to 10:00:05 takes
// "first", "tie" and "late" and leaves out the ones a second beyond either end. "tie" and "late"
// share a second, so id 3 comes before id 9 although it was added later. In pages of two that
// gives "first" and "tie", then "late", then nothing.
TEST_F(AudienceBackendTest, TheCommentListTakesTheWindowWithBothEndsOrderedByTimeThenIdInPages) {
  auto& a = studio.audience();
  a.AddComment(At("2024-05-20 10:00:05", "late", 9));
  a.AddComment(At("2024-05-20 10:00:00", "first", 4));
  a.AddComment(At("2024-05-20 10:00:05", "tie", 3));
  a.AddComment(At("2024-05-20 10:00:06", "outside", 10));
  a.AddComment(At("2024-05-20 09:59:59", "before", 11));
  auto page1 = List("2024-05-20 10:00:00", "2024-05-20 10:00:05", 1, 2);
  EXPECT_EQ(Contents(page1), (std::vector<std::string>{"first", "tie"}));
  // The total counts the whole window and not the two items on this page.
  EXPECT_EQ(page1["data"]["total"], 3);
  EXPECT_EQ(Contents(List("2024-05-20 10:00:00", "2024-05-20 10:00:05", 2, 2)), (std::vector<std::string>{"late"}));
  EXPECT_TRUE(Contents(List("2024-05-20 10:00:00", "2024-05-20 10:00:05", 3, 2)).empty());
  // Every key of the comment record.
  const auto& item = page1["data"]["list"][0];
  // The comment was added with only a few fields set, so this also shows that unset fields still
  // appear as keys.
  for (const char* key : {"areaId", "content", "createDate", "createId", "examineStatus", "headImg", "id", "isFine",
                          "remark", "sequence", "status", "studioId", "updateDate", "updateId", "userId", "userName"})
    EXPECT_TRUE(item.contains(key)) << key;
}

TEST_F(AudienceBackendTest, TheTokenOfTheRoomIsCheckedOnEveryCall) {
  // Here status is the HTTP status and bodyStatus the one inside the JSON. They differ for an
  // unknown room, which is answered with HTTP 200 and a 404 in the body.
  struct Case {
    const char* what;
    const char* token;
    const char* studio;
    int status;
    int bodyStatus;
  };
  const Case cases[] = {{"right", "right", "7", 200, 200},
                        {"wrong", "wrong", "7", 401, 401},
                        {"missing", nullptr, "7", 401, 401},
                        {"unknown room", "right", "8", 200, 404}};
  for (const char* path : {backend::kCommentListPath, backend::kCommentSavePath, backend::kFabulousStatePath,
                           backend::kFabulousSavePath, backend::kFabulousCancelPath}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path) + ": " + c.what);
      // Compares the text, since comparing the two char pointers would only compare addresses. The
      // comment list is the one path called with GET.
      const bool get = std::string(path) == backend::kCommentListPath;
      // One set of fields serves all five paths. The window begins and ends in the same second,
      // which is valid because both ends belong to it.
      auto answer = Call(get ? "GET" : "POST", path,
                         {{"userId", "u"},
                          {"studioId", c.studio},
                          {"content", "x"},
                          {"startTime", "2024-05-20 10:00:00"},
                          {"endTime", "2024-05-20 10:00:00"},
                          {"pageNumber", "1"},
                          {"pageSize", "3"}},
                         c.token);
      EXPECT_EQ(answer.status, c.status);
      EXPECT_EQ(nlohmann::json::parse(answer.body)["status"], c.bodyStatus);
    }
  }
  EXPECT_EQ(studio.audience().Comments("7").size(), 1u);  // only the authorised save
}

TEST_F(AudienceBackendTest, BadWindowsOrPagesAreRefused) {
  // Each pair spoils one value and keeps the other good: first a start without a time of day, then
  // page 0, as pages count from 1.
  for (auto [start, page] : {std::pair{"2024-05-20", 1}, std::pair{"2024-05-20 10:00:00", 0}}) {
    auto answer = Call("GET", backend::kCommentListPath,
                       {{"studioId", "7"},
                        {"startTime", start},
                        {"endTime", "2024-05-20 10:00:00"},
                        {"pageNumber", std::to_string(page)},
                        {"pageSize", "3"}});
    EXPECT_EQ(answer.status, 400) << start << " page " << page;
  }
}

TEST_F(AudienceBackendTest, SavedCommentsTakeTheNextIdAndTheBackendsClock) {
  // The seeded id 41 is the highest in the room, so the saved comment must get 42.
  studio.audience().AddComment(At("2024-05-20 09:00:00", "seeded", 41));
  // Moves the clock to 10:00:12. The request carries no time of its own, so the stored date can
  // only come from the backend.
  seconds = 12;
  auto answer = Call("POST", backend::kCommentSavePath,
                     {{"userId", "u"}, {"userName", "名"}, {"studioId", "7"}, {"content", "新评论"}, {"isFine", "0"}});
  EXPECT_EQ(nlohmann::json::parse(answer.body)["data"]["id"], 42);
  auto comments = studio.audience().Comments("7");
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[1].createDate, "2024-05-20 10:00:12");
  EXPECT_EQ(comments[1].userName, "名");
  // A window of a single second is enough to find the comment, and the seeded one from an hour
  // before stays out.
  EXPECT_EQ(Contents(List("2024-05-20 10:00:12", "2024-05-20 10:00:12", 1, 3)), (std::vector<std::string>{"新评论"}));
}

TEST_F(AudienceBackendTest, LikesCountUpAndTheTakeBackClearsThem) {
  // Posts for the same user and room each time, so the counts below follow from the order of these
  // calls.
  auto count = [&](const char* path) {
    return nlohmann::json::parse(Call("POST", path, {{"userId", "u"}, {"studioId", "7"}}).body)["count"].get<int>();
  };
  EXPECT_EQ(count(backend::kFabulousStatePath), 0);
  EXPECT_EQ(count(backend::kFabulousSavePath), 1);
  EXPECT_EQ(count(backend::kFabulousSavePath), 2);
  EXPECT_EQ(count(backend::kFabulousStatePath), 2);
  // Two likes were counted, so 0 shows that the cancel clears them and does not just take one
  // back.
  EXPECT_EQ(count(backend::kFabulousCancelPath), 0);
  auto state =
      nlohmann::json::parse(Call("POST", backend::kFabulousStatePath, {{"userId", "u"}, {"studioId", "7"}}).body);
  // The answer also tells the client the name of the header that carries the room's token.
  EXPECT_EQ(state["data"]["tokenLabel"], "X-Token");
}

TEST_F(AudienceBackendTest, ALiveAudiencePostsEveryFewSecondsFromTheFirstLook) {
  // One comment every 3 seconds, taking the texts in turn.
  studio.audience().SetAudience("7", backend::LiveAudience{3, "观众", {"一", "二"}});
  seconds = 100;  // nothing before the first look
  // This request is itself the first look: it starts the audience at second 100 and finds nothing
  // yet.
  EXPECT_TRUE(Contents(List("2024-05-20 10:00:00", "2024-05-20 10:02:00", 1, 10)).empty());
  seconds = 107;
  // From second 100 the posts fall due at 103 and 106. The next would come at 109, after the
  // clock's 107, so there are two.
  EXPECT_EQ(Contents(List("2024-05-20 10:00:00", "2024-05-20 10:02:00", 1, 10)),
            (std::vector<std::string>{"一", "二"}));
  auto comments = studio.audience().Comments("7");
  ASSERT_EQ(comments.size(), 2u);
  // Second 103 is 1 minute 43 after 10:00:00. The comment bears the time it was due and not the
  // time of the request that brought it out.
  EXPECT_EQ(comments[0].createDate, "2024-05-20 10:01:43");
  EXPECT_EQ(comments[1].createDate, "2024-05-20 10:01:46");
}

TEST_F(AudienceBackendTest, ABusyAudienceDrawsItsCommentsFromItsSeedWithRepeatsAndPagesThemAll) {
  // An interval of 0.01 seconds makes 100 comments a second. A share of 0.4 of them is to come
  // from the repeats and the rest from the texts.
  auto busy = [](std::uint32_t seed) {
    backend::LiveAudience live{0.01, "观众", {"甲", "乙", "丙", "丁"}};
    live.seed = seed;
    live.repeats = {"666"};
    live.repeatShare = 0.4;
    return live;
  };
  // Room 8 has room 7's seed, room 9 another one.
  const std::pair<const char*, std::uint32_t> rooms[] = {{"7", 28}, {"8", 28}, {"9", 29}};
  for (const auto& [id, seed] : rooms) {
    // The fixture has already set up room 7. The others get the same token, so that page can call
    // them all alike.
    if (std::string(id) != "7") studio.SetRoom({id, "X-Token", "right", {{"id", id}}});
    studio.audience().SetAudience(id, busy(seed));
  }
  const char* start = "2024-05-20 10:00:00";
  const char* end = "2024-05-20 10:00:10";
  auto page = [&](const char* id, int number, int size) {
    return nlohmann::json::parse(Call("GET", backend::kCommentListPath,
                                      {{"studioId", id},
                                       {"startTime", start},
                                       {"endTime", end},
                                       {"pageNumber", std::to_string(number)},
                                       {"pageSize", std::to_string(size)}})
                                     .body);
  };
  // Each room gets its first look at the same clock time. Otherwise rooms 7 and 8 would start at
  // different moments, and their comments could not be compared one by one.
  for (const auto& [id, seed] : rooms) EXPECT_TRUE(Contents(page(id, 1, 10)).empty()) << "the first look";
  seconds = 10;
  ASSERT_EQ(page("7", 1, 70)["data"]["total"], 1000) << "a hundred a second for ten seconds";
  // Page after page, every comment once, in the order they were stored.
  std::vector<std::string> paged;
  // 1000 comments in pages of 70 fill 14 pages with 980, and the 15th holds the last 20.
  for (int number = 1; number <= 15; ++number)
    for (const auto& t : Contents(page("7", number, 70))) paged.push_back(t);
  std::vector<std::string> stored;
  for (const auto& c : studio.audience().Comments("7")) stored.push_back(c.content);
  EXPECT_EQ(paged, stored);
  const auto repeats = std::count(stored.begin(), stored.end(), "666");
  // A share of 0.4 of 1000 comments is about 400, and the bounds leave 100 either way. The other
  // 600 or so come to about 150 for each of the four texts, well above the 50 asked for below.
  EXPECT_GT(repeats, 300);
  EXPECT_LT(repeats, 500);
  for (const char* t : {"甲", "乙", "丙", "丁"}) EXPECT_GT(std::count(stored.begin(), stored.end(), t), 50) << t;

  // The same seed gives the same comments, another seed others.
  EXPECT_EQ(Contents(page("8", 1, 1000)), stored);
  // A page of 1000 holds the whole run, and the lists are compared in order, so one differing
  // comment is enough.
  EXPECT_NE(Contents(page("9", 1, 1000)), stored);
}

TEST_F(AudienceBackendTest, ALookAfterALongPauseCatchesUpTheLastMinuteOnly) {
  studio.audience().SetAudience("7", backend::LiveAudience{0.5, "观众", {"嗨"}});
  // The answer is not needed; the request only gives the audience its first look at second 0.
  List("2024-05-20 10:00:00", "2024-05-20 10:00:00", 1, 1);
  seconds = 3600;
  const auto answer = List("2024-05-20 10:00:00", "2024-05-20 11:00:00", 1, 1);
  // An hour at one comment every half second would be 7200. Only the last 60 seconds are made up:
  // 60 / 0.5 = 120 steps, and one more for the starting end. The total shows this although the
  // page holds a single item.
  EXPECT_EQ(answer["data"]["total"], 121);  // both ends of the minute
  EXPECT_EQ(studio.audience().Comments("7").front().createDate, "2024-05-20 10:59:00");
  EXPECT_EQ(studio.audience().Comments("7").back().createDate, "2024-05-20 11:00:00");
}

TEST(AudienceRoomsFile, SeedsCommentsLikesAndAnAudienceAndRefusesMalformedOnes) {
  testsupport::TempDir dir;
  // Builds a room file with one valid room and lays the extra keys over it, so each case spells
  // out only the part it is about.
  auto room = [](nlohmann::json extra) {
    nlohmann::json r = {{"id", "5"}, {"tokenHeader", "X"}, {"token", "t"}, {"descriptor", nlohmann::json::object()}};
    r.update(extra);
    return nlohmann::json{{"rooms", {r}}};
  };
  backend::StudioBackend ok;
  std::string error;
  // Uses the slow form of an audience, with a number of seconds between comments. Likes are given
  // as a count for each user id.
  ASSERT_TRUE(ok.LoadRooms(room({{"comments", {{{"content", "种子"}, {"createDate", "2024-05-20 09:00:00"}}}},
                                 {"likes", {{"viewer", 2}}},
                                 {"audience", {{"every", 2}, {"texts", {"嗨"}}}}}),
                           dir.Path(), &error))
      << error;
  ASSERT_EQ(ok.audience().Comments("5").size(), 1u);
  EXPECT_EQ(ok.audience().Comments("5")[0].content, "种子");
  EXPECT_EQ(ok.audience().Likes("5", "viewer"), 2);
  // Uses the busy form, with a rate, a seed, and repeats together with their share. The refused
  // cases below depart from these two accepted forms.
  backend::StudioBackend busy;
  EXPECT_TRUE(busy.LoadRooms(
      room({{"audience",
             {{"perSecond", 160}, {"seed", 7}, {"texts", {"嗨"}}, {"repeats", {"666"}}, {"repeatShare", 0.3}}}}),
      dir.Path(), &error))
      << error;

  // Covers values that are missing, of the wrong type, out of range or in conflict. An interval
  // and a rate may not be given together, and a rate of 5000 is refused where 160 was accepted.
  // The case with a share of 0.5 lacks the seed, the next lacks the share, and a share of 2 is
  // more than the whole. In the last, one text is a number.
  const nlohmann::json bad[] = {
      {{"comments", {{{"userName", "no content"}}}}},
      {{"comments", {{{"content", "x"}, {"createDate", "yesterday"}}}}},
      {{"likes", {{"viewer", "two"}}}},
      {{"audience", {{"every", 0}, {"texts", {"嗨"}}}}},
      {{"audience", {{"texts", nlohmann::json::array()}}}},
      {{"audience", {{"every", 1}, {"perSecond", 5}, {"texts", {"嗨"}}}}},
      {{"audience", {{"perSecond", 0}, {"texts", {"嗨"}}}}},
      {{"audience", {{"perSecond", 5000}, {"texts", {"嗨"}}}}},
      {{"audience", {{"perSecond", 5}, {"seed", -1}, {"texts", {"嗨"}}}}},
      {{"audience", {{"perSecond", 5}, {"texts", {"嗨"}}, {"repeats", {"666"}}, {"repeatShare", 0.5}}}},
      {{"audience", {{"perSecond", 5}, {"seed", 1}, {"texts", {"嗨"}}, {"repeats", {"666"}}}}},
      {{"audience", {{"perSecond", 5}, {"seed", 1}, {"texts", {"嗨"}}, {"repeats", {"666"}}, {"repeatShare", 2}}}},
      {{"audience", {{"perSecond", 5}, {"seed", 1}, {"texts", {"嗨", 3}}}}},
  };
  for (const auto& b : bad) {
    // A new backend for each case, so nothing left by an earlier one can affect the checks.
    backend::StudioBackend refused;
    EXPECT_FALSE(refused.LoadRooms(room(b), dir.Path(), &error)) << b.dump();
    // A bad part refuses the whole room, even though its id, token and descriptor are the same as
    // in the accepted cases.
    EXPECT_FALSE(refused.GetRoom("5").has_value()) << "nothing is added";
    EXPECT_TRUE(refused.audience().Comments("5").empty());
  }
}

}  // namespace
