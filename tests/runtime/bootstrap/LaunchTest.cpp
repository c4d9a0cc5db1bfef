// Model_url: the checks, stores and log lines of the launch parameters, and
// whether the room descriptor request goes out.

#include <runtime/bridge/HostMethods.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/RuntimeContext.h>
#include <tests/support/RawHttpCapture.h>
#include <tests/support/RuntimeHarness.h>
#include <tests/support/TestClock.h>

#include <platform/fs/FileSystem.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using testsupport::RuntimeHarness;

// Gives each test a started harness that has run one frame. TearDown searches the log for the
// token after every test, so a test on this fixture gets that check without asking. Tests that
// need a fresh harness for each case, or settings made before Start, build their own and do not
// use it.
class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes the test framework skip the test body, so no test runs on a
    // harness that did not start.
    ASSERT_TRUE(h.Start()) << h.log().Joined();
    h.driver().Frame();
  }
  void TearDown() override { h.ExpectTokenNeverLogged(); }

  std::vector<std::string> Notices() {
    std::vector<std::string> out;
    // at(0) throws if a notice was sent without its text, so such a call shows up as a failure.
    for (auto& args : h.host().CallsOf(runtime::kUnityAppNotice)) out.push_back(args.at(0));
    return out;
  }
  std::vector<backend::Request> DescriptorRequests() {
    std::vector<backend::Request> out;
    for (auto& r : h.sim().Requests())
      if (r.path == backend::kGetRoomPath) out.push_back(r);
    return out;
  }
  // Info lines from the one equal to `from` on.
  std::vector<std::string> InfoFrom(const std::string& from) {
    auto lines = h.log().Texts(platform::LogLevel::Info);
    auto it = std::find(lines.begin(), lines.end(), from);
    // If the line is not found, both ends are equal and the result is empty; the caller's size
    // check then fails before anything is read.
    return {it, lines.end()};
  }

  RuntimeHarness h;
};

TEST_F(LaunchTest, StoresEveryValueInOrderAndLogsItsArrivalButNeverTheToken) {
  // This call comes before any launch: it tells the host that it can now hand over its parameters.
  EXPECT_EQ(h.host().CallsOf(runtime::kUnityAndroidAwake),
            (std::vector<std::vector<std::string>>{{"移动端可以传地址啦"}}));
  h.Launch();
  auto& prefs = h.prefs();
  const struct {
    const char* key;
    std::string value;
  } stored[] = {
      {runtime::kTokenKey, RuntimeHarness::kToken},
      {runtime::kTokenLabel, RuntimeHarness::kTokenHeader},
      {runtime::kUserId, "u-100"},
      {runtime::kStudioId, RuntimeHarness::kRoomId},
      {runtime::kFabulous, "1"},
      {runtime::kComment, "0"},
      {runtime::kBarrage, "1"},
      {runtime::kWechat, "1"},
      {runtime::kQQ, "0"},
      {runtime::kPYQ, "1"},
  };
  for (const auto& s : stored) EXPECT_EQ(prefs.GetString(s.key), s.value) << s.key;
  // The user name is looked for in the runtime context, not among the preferences listed above.
  EXPECT_EQ(runtime::Context(h.engine()).global.user_name, "观众甲");
  runtime::LoadScene* ls = h.loadScene();
  EXPECT_EQ(ls->token, RuntimeHarness::kToken);
  EXPECT_EQ(ls->tokenLabel, RuntimeHarness::kTokenHeader);
  EXPECT_EQ(ls->roomId, RuntimeHarness::kRoomId);
  EXPECT_EQ(ls->path, h.devicePath());
  // The token's line stops at the label and holds no value, while the other values are written
  // out, the header name among them. The sequence also fixes the order in which the values are
  // handled.
  const std::vector<std::string> expected = {
      "收到的json",
      "收到的token",
      "收到的tokenLabelX-Studio-Token",
      "收到的roomId7001",
      "收到的用户idu-100",
      "收到的演播室ID7001",
      "收到的点赞状态：1",
      "收到的评论状态：0",
      "收到的弹幕状态：1",
      "收到的分享微信状态：1",
      "收到的分享QQ状态：0",
      "收到的分享朋友圈状态：1",
  };
  auto lines = InfoFrom("收到的json");
  ASSERT_GE(lines.size(), expected.size());
  // Compares only the first twelve lines, since the launch goes on logging after the last value.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
  EXPECT_TRUE(Notices().empty());

  ASSERT_TRUE(h.RunUntil([&] { return !DescriptorRequests().empty(); }, 100));
  auto r = DescriptorRequests()[0];
  EXPECT_EQ(r.FormValue("id"), RuntimeHarness::kRoomId);
  EXPECT_EQ(r.FormValue("kind"), "2");
  // The launch supplies the header's name as well as its value: the token label names the header
  // that carries the token.
  EXPECT_EQ(r.Header(RuntimeHarness::kTokenHeader), RuntimeHarness::kToken);
}

TEST(LaunchChecks, MissingValuesSendTheirNoticeAndAreStillStored) {
  // The notice and the request are decided separately. A token of "null" or "" is reported but
  // still sent, while an absent one stops the request, although both "" and an absent key are
  // stored as an empty string. A label has to form a header name: "null" does and is asked with,
  // "X Token" does not. A faulty room id is reported but never stops the request. One space passes
  // as a value for the token and the room id.
  const struct {
    const char* key;
    std::optional<std::string> value;  // nullopt: the key is left out
    const char* notice;                // nullptr: none
    bool requested;                    // the descriptor request goes out
  } cases[] = {
      {"token", std::nullopt, "token不存在！！！", false},
      {"token", "", "token不存在！！！", true},
      {"token", "null", "token不存在！！！", true},
      {"token", " ", nullptr, true},
      {"tokenLabel", std::nullopt, "tokenLabel不存在！！！", false},
      {"tokenLabel", "", "tokenLabel不存在！！！", false},
      {"tokenLabel", "null", "tokenLabel不存在！！！", true},
      // Labels the transport owns or that are no header name at all would
      // replace its headers or break the request apart.
      {"tokenLabel", "Host", "tokenLabel不存在！！！", false},
      {"tokenLabel", "content-length", "tokenLabel不存在！！！", false},
      {"tokenLabel", "Transfer-Encoding", "tokenLabel不存在！！！", false},
      {"tokenLabel", "CONNECTION", "tokenLabel不存在！！！", false},
      {"tokenLabel", "Content-Type", "tokenLabel不存在！！！", false},
      {"tokenLabel", "Expect", "tokenLabel不存在！！！", false},
      {"tokenLabel", "X Token", "tokenLabel不存在！！！", false},
      {"tokenLabel", "X-Token:", "tokenLabel不存在！！！", false},
      {"tokenLabel", "X-Token\r\nHost: elsewhere", "tokenLabel不存在！！！", false},
      {"tokenLabel", std::string("X-\0Token", 8), "tokenLabel不存在！！！", false},
      {"tokenLabel", "X-Tök", "tokenLabel不存在！！！", false},
      {"tokenLabel", "Authorization", nullptr, true},
      {"tokenLabel", "x_token!#$%&'*+-.^`|~9", nullptr, true},
      {"token", std::string("tok\0en", 6), "token不存在！！！", false},
      {"token", "tok\r\nHost: elsewhere", "token不存在！！！", false},
      {"token", "tok\ten", "token不存在！！！", false},
      {"token", "Bearer abc.Déf=", nullptr, true},
      {"roomId", std::nullopt, "roomId不存在！！！", true},
      {"roomId", "null", "roomId不存在！！！", true},
      {"roomId", " ", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + (c.value ? "\"" + *c.value + "\"" : "absent"));
    // A new harness for each case keeps stored values, notices and requests of one case out of the
    // next.
    RuntimeHarness h;
    ASSERT_TRUE(h.Start());
    h.driver().Frame();
    // Starts from a complete set of parameters and spoils a single one, so a notice or a stopped
    // request can only come from that key.
    auto launch = h.LaunchParams();
    if (c.value)
      launch[c.key] = *c.value;
    else
      launch.erase(c.key);
    h.Launch(launch);

    std::vector<std::string> notices;
    for (auto& args : h.host().CallsOf(runtime::kUnityAppNotice)) notices.push_back(args.at(0));
    // Compares the whole list, so a second notice, or one for another key, fails the case too.
    EXPECT_EQ(notices, c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{});
    // Reported, then stored all the same.
    const char* pref = std::string(c.key) == "token"    ? runtime::kTokenKey
                       : std::string(c.key) == "roomId" ? runtime::kStudioId
                                                        : runtime::kTokenLabel;
    // A key that was left out reads back as an empty string. Values with a zero byte are built
    // with an explicit length, because otherwise they would end at that byte.
    EXPECT_EQ(h.prefs().GetString(pref), c.value.value_or(""));
    // This is the last value handled, so its presence shows that a faulty parameter does not cut
    // the rest short.
    EXPECT_TRUE(h.prefs().HasKey(runtime::kPYQ));

    auto sent = [&] {
      for (auto& r : h.sim().Requests())
        if (r.path == backend::kGetRoomPath) return true;
      return false;
    };
    if (c.requested) {
      EXPECT_TRUE(h.RunUntil(sent, 100));

    } else {
      // The result is ignored because the request should not appear; the call only gives it time
      // to go out wrongly before the check.
      h.RunUntil(sent, 10);
      EXPECT_FALSE(sent());
      EXPECT_TRUE(h.log().ContainsSubstring("the token header cannot be formed")) << h.log().Joined();
    }
    // These cases do not use the fixture, so the search for the token has to be made here.
    h.ExpectTokenNeverLogged();
  }
}

TEST_F(LaunchTest, TheTokenLabelAndRoomChecksReportInThatOrder) {
  auto launch = h.LaunchParams();
  // The values are spoiled in the order room, label, token, the reverse of the expected notices,
  // so the order can only come from the checks themselves.
  launch["roomId"] = "null";
  launch["tokenLabel"] = "";
  launch.erase("token");
  h.Launch(launch);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"token不存在！！！", "tokenLabel不存在！！！", "roomId不存在！！！"}));
}

TEST(LaunchHeader, AnEmptyOrBlankTokenStillGoesOutAsTheTokenHeader) {
  for (const char* token : {"", " "}) {
    SCOPED_TRACE(std::string("\"") + token + "\"");
    // Captures the request as it goes over the wire, where an empty header can be seen. It is
    // declared before the harness and so outlives the client that talks to it.
    testsupport::RawHttpCapture backend;
    RuntimeHarness h;
    // The address has to be set before Start, so that the runtime comes up with this backend.
    h.config().backendUrl = backend.BaseUrl();
    ASSERT_TRUE(h.Start());
    h.driver().Frame();
    auto launch = h.LaunchParams();
    launch["token"] = token;
    h.Launch(launch);
    ASSERT_TRUE(h.RunUntil([&] { return backend.received(); }));
    // Blanks around a header's value are not part of it in HTTP, so a token of one space arrives
    // as an empty value, just like "".
    EXPECT_EQ(backend.HeaderLine(RuntimeHarness::kTokenHeader), "") << backend.Head();
  }
}

TEST_F(LaunchTest, ALaunchJsonThatDoesNotParseEndsWithAnErrorAndStoresNothing) {
  const std::string token = RuntimeHarness::kToken;
  // In turn: JSON that breaks off inside a string, valid JSON that is an array and not an object,
  // text that is no JSON, and no text at all. The first three contain the token, so an error
  // message quoting its input would be caught in TearDown.
  for (const std::string& text : {R"({"token": ")" + token + R"(", "tokenLabel": "X)",
                                  std::string("[\"") + token + "\"]", std::string("token=") + token, std::string()}) {
    SCOPED_TRACE(text);
    // All texts go through the same harness and its log keeps growing, so each round counts from
    // the errors already there.
    const auto errorsBefore = h.log().Texts(platform::LogLevel::Error).size();
    h.LaunchText(text);
    // The condition is never true, so the run uses up its full limit and gives a request or a late
    // error time to appear.
    h.RunUntil([] { return false; }, 10);
    EXPECT_EQ(h.log().Texts(platform::LogLevel::Error).size(), errorsBefore + 1);
    EXPECT_FALSE(h.prefs().HasKey(runtime::kTokenKey));
    EXPECT_FALSE(h.prefs().HasKey(runtime::kStudioId));
    EXPECT_TRUE(runtime::Context(h.engine()).global.user_name.empty());
    EXPECT_TRUE(h.loadScene()->token.empty());
    EXPECT_TRUE(DescriptorRequests().empty());
    EXPECT_TRUE(Notices().empty());
  }
}

TEST_F(LaunchTest, ASecondModelUrlRepeatsTheHandlingAndAsksAgain) {
  h.Launch();
  auto second = h.LaunchParams();
  second["userId"] = "u-200";
  h.Launch(second);
  EXPECT_EQ(h.prefs().GetString(runtime::kUserId), "u-200");
  auto lines = h.log().Texts(platform::LogLevel::Info);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "收到的json"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "收到的用户idu-200"), 1);
  // The second launch asks again even though the first has already asked, so two requests are
  // expected and not one merged from both.
  ASSERT_TRUE(h.RunUntil([&] { return DescriptorRequests().size() == 2; }, 100));
  // The studio must still come up after the repeated launch, which shows that the second one does
  // not disturb the loading.
  ASSERT_TRUE(h.RunUntil([&] { return h.StudioActive(); }, 1000));
}

// A name is built from 17 digits of local time, two more digits and the extension. 30 November
// 2024, 23:59:58 and 7 ms gives 20241130235958007; the extension of "pack.ZIP " is trimmed and put
// in lower case, so the whole name has 17 + 2 + 4 = 23 characters.
TEST_F(LaunchTest, FileNamesTakeTheRuntimeContextsWallClock) {
  const auto at = testsupport::LocalTime(2024, 11, 30, 23, 59, 58, 7);
  h.rt().context().wallClock = [at] { return at; };
  // The clock stands still here and does not fix the two middle digits, so several names are made
  // to check their range of 10 to 98.
  for (int i = 0; i < 20; ++i) {
    const std::string name = h.loadScene()->CreateFileName("http://cdn.example/p/pack.ZIP ");
    // Stops on a wrong length, since the cuts and the number conversion below depend on it.
    ASSERT_EQ(name.size(), 17u + 2u + 4u) << name;
    EXPECT_EQ(name.substr(0, 17), "20241130235958007");
    const int twoDigits = std::stoi(name.substr(17, 2));
    EXPECT_TRUE(twoDigits >= 10 && twoDigits <= 98) << name;
    EXPECT_EQ(name.substr(19), ".zip");
  }
}

TEST_F(LaunchTest, UpdateTestDownloadsIntoCurrDownFileOnTheWKey) {
  h.sim().RoutePrefix("GET", "/file/", [](const backend::Request&) {
    return backend::Response{200, "archive", "application/zip"};
  });
  runtime::LoadScene* ls = h.loadScene();
  ls->currDownFile = h.root() + "/downloads";  // no trailing separator: the file lands beside the folder
  ls->UpdateTest();                            // no key, nothing happens
  EXPECT_FALSE(h.log().ContainsSubstring("文件下载"));

  engine::InputEvent w(std::in_place_type<engine::KeyInput>);
  std::get<engine::KeyInput>(w).key = "W";
  std::get<engine::KeyInput>(w).down = true;
  // A queued key counts only once a frame has taken it in, so the frame has to run before
  // UpdateTest looks for it.
  h.engine().input().Queue(w);
  h.driver().Frame();
  ls->UpdateTest();
  auto lines = h.log().Texts(platform::LogLevel::Info);
  // rfind with position 0 tests whether the line begins with this text; the rest of that line is
  // the file name, which is cut out below.
  auto it =
      std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("文件下载成功，文件名称：", 0) == 0; });
  ASSERT_NE(it, lines.end()) << h.log().Joined();
  const std::string name = it->substr(std::string("文件下载成功，文件名称：").size());
  // The path line must follow directly after the name line.
  EXPECT_EQ(*(it + 1), "文件路径：" + ls->currDownFile);
  EXPECT_TRUE(platform::fs::DirectoryExists(ls->currDownFile));
  // Folder and name are joined as they are. With a folder ending in "downloads" and a name
  // starting with "2024", the file is called "downloads2024…" and lies next to the folder, which
  // is created all the same.
  const std::string file = ls->currDownFile + name;
  // The download goes on after UpdateTest has returned, so the file is waited for before it is
  // read.
  ASSERT_TRUE(h.RunUntil([&] { return platform::fs::FileExists(file); }, 100));
  EXPECT_EQ(platform::fs::ReadFile(file), "archive");
  EXPECT_EQ(name.size(), 17u + 2u + 4u);
  EXPECT_EQ(name.substr(name.size() - 4), ".zip");

  // A folder that cannot be made: nothing starts.
  ASSERT_TRUE(platform::fs::WriteFile(h.root() + "/plainfile", "x"));
  // The parent of the wanted folder is a plain file, so the folder cannot be created. The empty
  // name tells the caller that no download was started.
  EXPECT_EQ(ls->DownloadFile("http://127.0.0.1:1/a.zip", h.root() + "/plainfile/sub"), "");
}

}  // namespace
