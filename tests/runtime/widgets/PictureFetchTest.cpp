/*
 * Checks how the studio fetches its logo and subtitle background over HTTP. Each test puts files
 * or faults into the simulator, then Enter builds a new runtime, enters the studio and runs frames
 * until the requests are answered and decoding is over. After that the image elements, their
 * visibility and the log show the outcome. The simulator outlives the runtimes, so a test that
 * enters more than once must clear its recorded requests in between.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/support/MediaFixtures.h>
#include <tests/support/StudioRuntime.h>

#include <backend/Simulator.h>
#include <backend/StudioBackend.h>
#include <runtime/common/PrefKeys.h>

#include <engine/core/Engine.h>
#include <engine/ui/Ui.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace {

using testsupport::OrangePng;

// The studio's logo and subtitle background, fetched from the simulator.
class StudioPictures : public testing::Test {
 protected:
  // Both paths share the prefix "/files", under which the failure test sets its fault.
  static constexpr const char* kLogoPath = "/files/logo.png";
  static constexpr const char* kBgPath = "/files/bg.png";

  void SetUp() override {
    backend.Install(sim);
    ASSERT_TRUE(sim.Start());
  }
  void TearDown() override { sim.Stop(); }

  // Enters the studio with these locations ("" for none) and waits until
  // every picture request has been answered and handled.
  void Enter(std::optional<std::string> logo, std::string bg) {
    // Replaces the runtime of an earlier call. Pointers to elements taken before must not be used
    // afterwards.
    runtime_ = std::make_unique<testsupport::StudioRuntime>(0.05);
    testsupport::StudioRuntime& s = *runtime_;
    s.InstallAll();
    s.prefs().SetString(runtime::kTokenLabel, "X-Token");
    s.prefs().SetString(runtime::kTokenKey, "secret-token");
    if (logo) s.prefs().SetString(runtime::kStationLogo, *logo);
    // The background's location comes from the shared context, the logo's from the preferences.
    s.rt().context().global.title_bg = bg;
    ASSERT_TRUE(s.EnterStudio());
    // A location that is absent or empty counts for nothing: a logo with an empty background makes
    // one request.
    const std::size_t expected = (logo && !logo->empty() ? 1 : 0) + (bg.empty() ? 0 : 1);
    // Busy: a transfer, or the decode of a picture that arrived, still runs.
    ASSERT_TRUE(s.driver().UntilIo([&] { return sim.Requests().size() >= expected && !s.driver().Busy(); }, 600));
    // A little more time for results to be applied and for a surplus request to show up, which the
    // exact count would then catch.
    s.driver().Frames(2);
    ASSERT_EQ(sim.Requests().size(), expected);
    // A token is stored above, yet picture requests must not carry it.
    for (const auto& r : sim.Requests()) EXPECT_EQ(r.Header("X-Token"), "") << r.path;
  }
  testsupport::StudioRuntime& s() { return *runtime_; }
  engine::Image* Logo() { return s().engine().Find("Canvas/TV/Logo")->GetComponent<engine::Image>(); }
  // Walks through the objects instead of using Find, because the element may be hidden and must
  // still be found.
  engine::GameObject* BgObject() {
    engine::GameObject* found = nullptr;
    s().engine().ForEachObject([&](engine::GameObject& o) {
      if (o.name() == "SubtitleBg") found = &o;
    });
    return found;
  }
  engine::Image* Bg() { return BgObject()->GetComponent<engine::Image>(); }
  engine::Vec2 SizeOf(engine::Image* i) { return i->rectTransform()->rect().size(); }

  backend::StudioBackend backend;  // before the simulator, which stops first
  backend::Simulator sim;
  // Declared last and so destroyed first, while the simulator and the backend still exist.
  std::unique_ptr<testsupport::StudioRuntime> runtime_;
};

TEST_F(StudioPictures, BothPicturesArriveStretchedToTheirSizes) {
  backend.SetFile(kLogoPath, OrangePng(4, 2));
  backend.SetFile(kBgPath, OrangePng(64, 8));
  Enter(sim.BaseUrl() + kLogoPath, sim.BaseUrl() + kBgPath);
  ASSERT_NE(Logo()->sprite, nullptr);
  EXPECT_EQ(Logo()->sprite->texture->width, 4);
  EXPECT_EQ(Logo()->sprite->pivot, engine::Vec2(0.5f, 0.5f));
  EXPECT_EQ(Logo()->sprite->width, 4);
  // A 4 x 2 picture fills a square: the element keeps its size and the picture's proportions are
  // not kept.
  EXPECT_EQ(SizeOf(Logo()), engine::Vec2(120, 120));  // the element's size in the scene
  EXPECT_EQ(Logo()->color, engine::Color(1, 1, 1, 1));
  ASSERT_NE(Bg()->sprite, nullptr);
  EXPECT_EQ(Bg()->sprite->texture->width, 64);
  EXPECT_EQ(SizeOf(Bg()), engine::Vec2(650, 60));
  EXPECT_EQ(Bg()->color, engine::Color(1, 1, 1, 1));
  EXPECT_TRUE(BgObject()->activeSelf());
  EXPECT_TRUE(s().log().Contains("字幕背景图片地址" + sim.BaseUrl() + kBgPath));
  EXPECT_TRUE(s().log().Contains("大小120"));
  EXPECT_TRUE(s().log().Contains("大小650"));
}

// The same outcome is expected whether the server, the connection or the content is at fault. The
// last two cases go over the limit in one direction each, so width and height are both tested.
TEST_F(StudioPictures, EveryFailedDownloadIsSilentAndLeavesTheElementShownWithoutPicture) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: not served
    backend::Fault fault;
  };
  backend::Fault none;
  backend::Fault drop;
  drop.dropConnection = true;
  backend::Fault cut;
  cut.truncateTo = 20;
  backend::Fault status;
  status.status = 500;
  const Case cases[] = {
      {"not served", std::nullopt, none},        {"server error", OrangePng(2, 2), status},
      {"dropped", OrangePng(2, 2), drop},        {"cut off", OrangePng(8, 8), cut},
      {"no picture", "<html>oops</html>", none}, {"too wide", OrangePng(4097, 1), none},
      {"too tall", OrangePng(1, 4097), none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.ClearFaults();
    // Enter compares the total number of requests, so those of the previous case must go first.
    sim.ClearRequests();
    backend.RemoveFile(kLogoPath);
    backend.RemoveFile(kBgPath);
    if (c.bytes) {
      backend.SetFile(kLogoPath, *c.bytes);
      backend.SetFile(kBgPath, *c.bytes);
    }
    sim.SetFault("/files", c.fault);
    Enter(sim.BaseUrl() + kLogoPath, sim.BaseUrl() + kBgPath);
    EXPECT_EQ(Logo()->sprite, nullptr);
    EXPECT_EQ(Bg()->sprite, nullptr);
    EXPECT_TRUE(Logo()->gameObject().activeSelf());
    EXPECT_TRUE(BgObject()->activeSelf());
    // Opaque white is set only along with a picture; after a failure the element keeps another
    // colour.
    EXPECT_NE(Logo()->color, engine::Color(1, 1, 1, 1));
    EXPECT_FALSE(s().log().ContainsSubstring("大小"));
    // Looks only for errors that mention the pictures' path; others do not matter here.
    EXPECT_THAT(s().log().Texts(platform::LogLevel::Error),
                testing::Not(testing::Contains(testing::HasSubstr("files"))));
  }
}

TEST_F(StudioPictures, NoLocations) {
  // No logo preference reads as "": shown, but nothing to fetch. No subtitle
  // background: its element is hidden.
  Enter(std::nullopt, "");
  EXPECT_TRUE(Logo()->gameObject().activeSelf());
  EXPECT_EQ(Logo()->sprite, nullptr);
  EXPECT_FALSE(BgObject()->activeSelf());
  EXPECT_FALSE(s().log().ContainsSubstring("字幕背景图片地址"));
}

}  // namespace
