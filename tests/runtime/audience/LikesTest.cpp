/*
 * Runs the like control of an audience studio against a simulated backend and checks what the
 * viewer sees, what is logged and what is sent. A test sets preferences, like counts, routes or
 * faults first, then calls Start, which enters the studio and fetches the control, and then Settle
 * or Until so that requests can finish. Results are read through State for the scene, Exactly for
 * the log and LikePaths for the order of the requests. Two tests hold an answer back at a gate to
 * fix the order of a press and an answer, and the last one goes through mouse and touch input
 * instead of the buttons.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/runtime/audience/AudienceStudio.h>
#include <tests/support/Gate.h>

#include <backend/AudienceBackend.h>
#include <runtime/audience/Fabulous.h>
#include <runtime/audience/FabulousParticle.h>

#include <engine/render/Camera.h>
#include <engine/render/ParticleSystem.h>

#include <string>
#include <vector>

namespace {

using audiencetest::AudienceStudio;
using audiencetest::kRoom;
using testing::ElementsAre;
using testing::IsEmpty;

// Settings that the studio must find on entry go between construction and Start. State and the
// button calls use fab, which is null until Start has fetched it.
struct Likes : AudienceStudio {
  explicit Likes(double frameSeconds = 0.05) : AudienceStudio(frameSeconds) { prefs[runtime::kBarrage] = ""; }
  void Start() {
    Enter();
    fab = Get<runtime::Fabulous>("Canvas/FabulousButton");
  }
  // The state shown: "liked", "not liked", or "both" / "none" for what only a scene could show.
  std::string State() const {
    // The first two choices take the cases where exactly one object is active, so the last one
    // only has to split equal flags: both on gives "both", both off gives "none".
    const bool appear = fab->FabAppear->activeSelf(), display = fab->FabDisplay->activeSelf();
    return appear && !display ? "liked" : display && !appear ? "not liked" : appear ? "both" : "none";
  }
  // Compares whole lines. A substring search for "点赞" would also count each "取消点赞" and mix likes
  // with their withdrawal.
  int Exactly(const std::string& text) {
    int n = 0;
    for (const auto& l : s.log().Lines()) n += l.text == text;
    return n;
  }
  std::vector<std::string> LikePaths() const {
    std::vector<std::string> out;
    // Keeps the order in which the backend recorded the requests and passes over the state query,
    // so the result can be compared as a sequence.
    for (const auto& r : sim.Requests())
      if (r.path == backend::kFabulousSavePath || r.path == backend::kFabulousCancelPath) out.push_back(r.path);
    return out;
  }
  runtime::Fabulous* fab = nullptr;
};

TEST(Likes, TheLikeStateQueryDecidesWhatIsShown) {
  struct Case {
    const char* what;
    int likes;
    // Without a value the backend answers from the count given to SetLikes; with one, the fault
    // decides the answer and that count plays no part.
    std::optional<backend::Fault> fault;
    const char* state;
    const char* logPart;
  };
  // An answer without a count is read as 0 and so ends as "not liked". An answer that cannot be
  // read, or a 503, leaves the scene as it was. The expected log text ends with the count, as in
  // "你已经点赞次演播厅3" for three likes.
  const Case cases[] = {
      {"no likes", 0, std::nullopt, "not liked", "你还没有点赞此演播厅0"},
      {"three likes", 3, std::nullopt, "liked", "你已经点赞次演播厅3"},
      {"no count", 0, backend::Fault{.body = std::string(R"({"status":200,"msg":"success"})")}, "not liked",
       "你还没有点赞此演播厅0"},
      {"not JSON", 0, backend::Fault{.body = std::string("<html>")}, "both", "查询是否点赞失败："},
      {"HTTP error", 0, backend::Fault{.status = 503}, "both", "查询是否点赞失败："},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Likes st;
    st.backend.audience().SetLikes(kRoom, "viewer-1", c.likes);
    // The fault has to be in place before Start, since the query follows from entering the studio.
    if (c.fault) st.sim.SetFault(backend::kFabulousStatePath, *c.fault);
    st.Start();
    // A scene state no answer would give, so a failed query shows that it changed nothing.
    st.fab->FabAppear->SetActive(true);
    st.Settle();
    EXPECT_EQ(st.State(), c.state);
    EXPECT_TRUE(st.s.log().ContainsSubstring(c.logPart));
    const auto query = st.RequestsTo(backend::kFabulousStatePath);
    // Stops the case here unless there is exactly one query, because the next lines read query[0].
    ASSERT_EQ(query.size(), 1u);
    EXPECT_EQ(query[0].body, "userId=viewer-1&userName=Viewer&studioId=1001");
    EXPECT_EQ(query[0].Header(audiencetest::kHeader), audiencetest::kToken);
    EXPECT_FALSE(st.s.log().ContainsSubstring(audiencetest::kToken));  // the answer carries it; the log masks it
  }
}

TEST(Likes, PressesChangeTheStateAtOnceAndReachTheBackendOneAtATimeInOrder) {
  Likes st;
  // The route's handler waits at the gate while the test goes on running frames. The handler holds
  // its own share of the gate, and the save counter is atomic because both sides run at the same
  // time.
  auto gate = std::make_shared<testsupport::Gate>();
  std::atomic<int> saves{0};
  st.sim.Route("POST", backend::kFabulousSavePath, [gate, &saves](const backend::Request&) {
    // saves++ yields the old value, so only the first save stops at the gate. The save from the
    // third press finds 1 and is answered straight away.
    if (saves++ == 0) gate->Pass();
    return backend::Response{200, R"({"status":200,"msg":"success","count":1})"};
  });
  st.Start();
  st.Settle();
  st.fab->FabulousAppearButton();
  st.fab->FabulousDisplayButton();
  st.fab->FabulousAppearButton();
  // No frame has run since the three presses, so the state shown comes from the presses themselves
  // and not from an answer.
  EXPECT_EQ(st.State(), "liked");  // the last press
  ASSERT_TRUE(st.Until([&] { return gate->held() == 1; }));
  // Gives the two later presses five frames in which they would go out too early if they did not
  // queue behind the held save.
  st.s.driver().Frames(5);
  EXPECT_THAT(st.LikePaths(), ElementsAre(backend::kFabulousSavePath));  // the others wait their turn
  gate->Open();
  // Three recorded paths only show that the last request has arrived. Waiting for sending() to
  // turn false as well lets its answer be handled before the log is counted.
  ASSERT_TRUE(st.Until([&] { return st.LikePaths().size() == 3 && !st.fab->sending(); }));
  EXPECT_THAT(st.LikePaths(),
              ElementsAre(backend::kFabulousSavePath, backend::kFabulousCancelPath, backend::kFabulousSavePath));
  // The content value is the percent-encoded UTF-8 of 未点赞, three bytes for each character.
  EXPECT_EQ(st.RequestsTo(backend::kFabulousCancelPath)[0].body,
            "userId=viewer-1&userName=Viewer&studioId=1001&content=%E6%9C%AA%E7%82%B9%E8%B5%9E");
  EXPECT_EQ(st.Exactly("点赞"), 2);
  EXPECT_EQ(st.Exactly("取消点赞"), 1);
  EXPECT_EQ(st.State(), "liked");
}

TEST(Likes, TheLikeAndTakeBackAnswersAreLoggedWithTheirSecretsMasked) {
  Likes st;
  // The two answers carry different secrets, so a failure below names the answer that leaked.
  st.sim.SetFault(
      backend::kFabulousSavePath,
      backend::Fault{.body = std::string(R"({"status":200,"msg":"success","count":1,)"
                                         R"("data":{"tokenValue":"tok-LIKE-SECRET","tokenLabel":"X-Like-Secret"}})")});
  st.sim.SetFault(
      backend::kFabulousCancelPath,
      backend::Fault{.body = std::string(R"({"status":200,"msg":"success","count":0,)"
                                         R"("data":{"tokenValue":"tok-BACK-SECRET","tokenLabel":"X-Back-Secret"}})")});
  st.Start();
  st.Settle();
  st.fab->FabulousAppearButton();
  st.fab->FabulousDisplayButton();
  ASSERT_TRUE(st.Until([&] { return st.LikePaths().size() == 2 && !st.fab->sending(); }));
  for (const char* secret : {"tok-LIKE-SECRET", "X-Like-Secret", "tok-BACK-SECRET", "X-Back-Secret"})
    EXPECT_FALSE(st.s.log().ContainsSubstring(secret)) << secret;
  // Each answer is still logged, its secrets masked.
  EXPECT_EQ(st.Exactly(R"({"count":1,"data":{"tokenLabel":"***","tokenValue":"***"},"msg":"success","status":200})"),
            1);
  // The expected line has its keys in alphabetical order, while the answer was sent as status,
  // msg, count, data. The log thus holds the parsed answer written out again, not the raw body.
  EXPECT_EQ(st.Exactly(R"({"count":0,"data":{"tokenLabel":"***","tokenValue":"***"},"msg":"success","status":200})"),
            1);
}

TEST(Likes, AStateAnswerAfterAPressLeavesTheViewersChoice) {
  Likes st;
  st.backend.audience().SetLikes(kRoom, "viewer-1", 3);
  auto gate = std::make_shared<testsupport::Gate>();
  // This route answers with a count of 3 whatever happens in the meantime, so the late answer
  // contradicts the press made while it was held.
  st.sim.Route("POST", backend::kFabulousStatePath, [gate](const backend::Request&) {
    gate->Pass();
    return backend::Response{200, R"({"status":200,"msg":"success","count":3})"};
  });
  st.Start();
  st.s.driver().Frames(1);
  ASSERT_TRUE(st.Until([&] { return gate->held() == 1; }));
  // Pressed while the query is still at the gate, so the state answer is certain to come after the
  // viewer's choice.
  st.fab->FabulousDisplayButton();
  gate->Open();
  st.Settle();
  EXPECT_EQ(st.State(), "not liked");
  // The count was 3 before the press, so 0 shows that the withdrawal also reached the backend and
  // took back all the likes.
  EXPECT_EQ(st.backend.audience().Likes(kRoom, "viewer-1"), 0);
}

TEST(Likes, WithoutALoginNothingChangesAndATipAsksToLogIn) {
  Likes st;
  // An id of one space counts as no login. It is written before Start, so the studio never sees
  // another one.
  st.prefs[runtime::kUserId] = " ";
  st.Start();
  st.Settle();
  // Read after settling, so whatever entering the studio does to the scene is already in it and
  // only the presses could make a difference.
  const std::string before = st.State();
  st.fab->FabulousAppearButton();
  st.fab->FabulousDisplayButton();
  st.Settle();
  EXPECT_EQ(st.State(), before);
  EXPECT_THAT(st.Tips(), ElementsAre("请先登录", "请先登录"));
  EXPECT_THAT(st.LikePaths(), IsEmpty());
}

TEST(Likes, LikesSwitchedOffHideTheControlAndAskNothing) {
  Likes st;
  st.prefs[runtime::kFabulous] = "0";
  st.Start();
  st.Settle();
  EXPECT_FALSE(st.Active("Canvas/FabulousButton"));
  EXPECT_TRUE(st.s.log().Contains("没有点赞功能"));
  // Covers all requests, so not even the state query may go out when the switch is "0".
  EXPECT_THAT(st.sim.Requests(), IsEmpty());
}

// Presses of the mouse or of one finger, `gap` seconds apart.
struct Press {
  enum Kind { Mouse, Touch } kind;
  engine::Vec2 at;
};

TEST(Likes, ADoubleTapOnTheViewLikesAndPlaysTheBurst) {
  const engine::Vec2 view{300, 850}, picture{960, 600};  // the 3D view; the picture panel (UI)
  struct Case {
    const char* what;
    Press::Kind kind;
    engine::Vec2 at;
    std::vector<double> pressAt;  // seconds after the start
    int likes;
    float cameraDepth = 1;
  };
  // The time limit for a double tap lies between 0.3 and 0.5 s. Each press is measured against the
  // one before it: 1.0 to 1.15 and 1.15 to 1.3 are two pairs, so three presses give two likes. The
  // press at 0.1 s guards against start-up itself counting as an earlier press.
  const Case cases[] = {
      {"0.3 s apart", Press::Mouse, view, {1.0, 1.3}, 1},
      {"0.5 s apart", Press::Mouse, view, {1.0, 1.5}, 0},
      {"three quick presses", Press::Mouse, view, {1.0, 1.15, 1.3}, 2},
      {"a single press just after start-up", Press::Mouse, view, {0.1}, 0},
      {"two fingers' taps", Press::Touch, view, {1.0, 1.3}, 1},
      {"taps on the picture panel", Press::Touch, picture, {1.0, 1.3}, 0},
      {"clicks on the picture panel", Press::Mouse, picture, {1.0, 1.3}, 0},
      {"a camera of another depth", Press::Mouse, view, {1.0, 1.3}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Likes st(0.05);
    st.Start();
    st.s.driver().Frames(1);
    engine::Camera::Main(st.e())->depth = c.cameraDepth;
    // The picture panel shows only when a command asks for it.
    if (c.at == picture) {
      ASSERT_EQ(st.e().SendMessage("ImageControl1", "ImageShow"), engine::MessageStatus::Delivered);
    }
    auto* effect = st.Get<engine::ParticleSystem>("FabulousEffect");
    ASSERT_NE(effect, nullptr);
    for (double at : c.pressAt) {
      // 0.025 is half a frame of 0.05 s, so the loop stops at the frame nearest to the wanted
      // time: for 1.0 it accepts 0.975 and later. Rounding in the summed time cannot delay the
      // press by a whole frame.
      st.s.driver().Until([&] { return st.e().time().realtimeSinceStartup + 0.025 >= at; }, 1000);
      // Press and release are taken in by separate frames, so one press uses 0.1 s. That still
      // fits into the shortest gap in the table, 0.15 s.
      if (c.kind == Press::Mouse) {
        st.e().input().Queue(engine::MouseInput{0, true, true, c.at, 0});
        st.s.driver().Frame();
        st.e().input().Queue(engine::MouseInput{0, false, true, c.at, 0});
      } else {
        st.e().input().Queue(
            engine::TouchInput{{engine::TouchReport{3, c.at, std::nullopt, engine::TouchPhase::Began}}});
        st.s.driver().Frame();
        st.e().input().Queue(
            engine::TouchInput{{engine::TouchReport{3, c.at, std::nullopt, engine::TouchPhase::Ended}}});
      }
      st.s.driver().Frame();
    }
    st.Settle();
    EXPECT_EQ(st.Exactly("点赞"), c.likes);
    EXPECT_EQ(st.RequestsTo(backend::kFabulousSavePath).size(), static_cast<std::size_t>(c.likes));
    // Compares two truth values: the burst must play where a like counts and must not play where
    // none does.
    EXPECT_EQ(effect->particleCount() > 0, c.likes > 0);
  }
}

}  // namespace
