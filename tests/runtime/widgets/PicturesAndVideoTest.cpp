/*
 * Tests the carousel, the single image, the broadcast video and the 2D background video in a
 * running studio. Most commands go in as JSON text, the way the application receives them, while
 * pictures and videos come from a simulated server or from local files. Engine time moves in steps
 * of 0.05 s, so delays can be checked to within a few frames, while UntilIo gives real transfers
 * and decoders room to finish. Play and stop words act only about a second after they arrive,
 * which is why so many tests look shortly before and shortly after that moment.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/support/BackendFixture.h>
#include <tests/support/Gate.h>
#include <tests/support/StudioRuntime.h>

#include <runtime/common/Messages.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/widgets/MediaPlayerView.h>
#include <runtime/widgets/ModeControl.h>
#include <runtime/widgets/RotationChartScript.h>

#include <engine/core/Engine.h>
#include <engine/media/VideoPlayer.h>
#include <engine/ui/Ui.h>
#include <platform/fs/FileSystem.h>
#include <platform/image/PngWriter.h>
#include <platform/video/PatternVideo.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using engine::VideoPlayer;

// Pictures told apart by their red channel.
std::string Picture(std::uint8_t red, int width = 40, int height = 20) {
  // The red value is what the tests recognise a picture by once it has been through server,
  // decoder and sprite.
  return *platform::EncodePng(platform::FlatImage(width, height, red, 10, 20));
}

// The 3D studio on a backend simulator that serves pictures and videos.
class MediaStudio : public testsupport::BackendFixture {
 protected:
  // Packages and type must be set before the studio is entered, since entering loads them. The
  // frame at the end lets the components start before a test sends commands.
  void SetUp() override {
    BackendFixture::SetUp();
    s.InstallAll();
    s.SetStudioType(runtime::kStudioType3D);
    ASSERT_TRUE(s.EnterStudio());
    s.driver().Frames(1);
  }
  // The route owns the bytes, but of the content type it keeps only the pointer, so pass a string
  // literal.
  void Serve(const std::string& path, std::string bytes, const char* type = "image/png") {
    sim.Route("GET", path, [bytes = std::move(bytes), type](const backend::Request&) {
      return backend::Response{200, bytes, type};
    });
  }
  engine::Engine& e() { return s.engine(); }
  template <class T>
  T* Get(const char* path) {
    // Gives nullptr both for an object that cannot be found and for one without the component.
    auto* o = e().Find(path);
    return o ? o->GetComponent<T>() : nullptr;
  }
  // Puts the item into a list under "Items" and sends it as text, so parsing and dispatch are
  // tested along with the widget. Delivered only says that the message reached its method; whether
  // the command worked has to be checked by its effects.
  void Command(nlohmann::json item) {
    const std::string list = nlohmann::json{{"Items", {std::move(item)}}}.dump();
    ASSERT_EQ(e().SendMessage("U3dAppInteractive", "GetText", list), engine::MessageStatus::Delivered);
  }
  // Runs frames, letting transfers and decoders progress, until `done`.
  bool Io(const std::function<bool()>& done, int frames = 400) { return s.driver().UntilIo(done, frames); }
  // The condition holds at once, so each round is one frame, but one in which transfers and
  // decoders can also progress.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) s.driver().UntilIo([] { return true; }, 1);
  }
  // Compares whole lines, so "1" is not found inside a longer text.
  bool Logged(const std::string& text) {
    for (const auto& l : s.log().Lines())
      if (l.text == text) return true;
    return false;
  }
  int Count(const std::string& text) {
    int n = 0;
    for (const auto& l : s.log().Lines())
      if (l.text == text) ++n;
    return n;
  }
  int Errors() {
    int n = 0;
    for (const auto& l : s.log().Lines())
      if (l.level == platform::LogLevel::Error) ++n;
    return n;
  }
  // The errors in the order they were written, for tests that match each one with its cause.
  std::vector<std::string> ErrorLines() {
    std::vector<std::string> out;
    for (const auto& l : s.log().Lines())
      if (l.level == platform::LogLevel::Error) out.push_back(l.text);
    return out;
  }
  // Engine time, which moves on with frames only. Sending a command does not advance it.
  double Now() { return e().time().time; }

  // The frame length explains the tolerance of 0.11 s used below: two frames and a little for
  // rounding.
  testsupport::StudioRuntime s{0.05};
};

// ---------------------------------------------------------------- carousel

class Carousel : public MediaStudio {
 protected:
  void SetUp() override {
    MediaStudio::SetUp();
    // Picture k gets the red value 100 + k, so Red() tells which picture an element holds.
    for (int k = 0; k < 3; ++k) Serve("/p/" + std::to_string(k) + ".png", Picture(static_cast<std::uint8_t>(100 + k)));
    chart = Get<runtime::RotationChartScript>("RotationChart");
    ASSERT_NE(chart, nullptr);
  }
  // Joins the locations with commas, without one at the end. SetUp serves three pictures, so n is
  // at most 3.
  std::string List(int n) {
    std::string list;
    for (int k = 0; k < n; ++k) list += (k ? "," : "") + Url("/p/" + std::to_string(k) + ".png");
    return list;
  }
  // Sends the list without an event word, so pictures load but no ticks start. The optional gets
  // its value when the routine has gone through the list, even if some pictures failed.
  void Load(const std::string& list) {
    Command({{"code", "banner_1"}, {"images", list}});
    ASSERT_TRUE(Io([&] { return chart->Image_imag_true.has_value(); }));
  }
  // Looks among the carousel's children, where hidden elements are found too.
  engine::GameObject* Element(int k) {
    auto* t = chart->transform().Find("Image" + std::to_string(k));
    return t ? &t->gameObject() : nullptr;
  }
  // The first byte of the first pixel, or -1 if the element has no picture. The element itself
  // must exist.
  int Red(int k) {
    auto* image = Element(k)->GetComponent<engine::Image>();
    return image->sprite ? image->sprite->texture->rgba[0] : -1;
  }
  // The elements shown at the carousel's own position.
  std::vector<int> Forward() {
    // The limit is on the squared distance, so 1e-6 means closer than 0.001. The loop ends at the
    // first number without an element.
    std::vector<int> out;
    for (int k = 0; Element(k); ++k) {
      const engine::Vec3 d = Element(k)->transform().position() - chart->transform().position();
      if (Element(k)->activeSelf() && d.x * d.x + d.y * d.y + d.z * d.z < 1e-6f) out.push_back(k);
    }
    return out;
  }
  // For `seconds` of frames: when each element came forward, in seconds from `from`.
  std::map<int, std::vector<double>> Timeline(double from, double seconds) {
    // Records only the change from not forward to forward, so an element that stays there for many
    // frames counts once, and one already forward at the start not at all.
    std::map<int, std::vector<double>> arrivals;
    std::vector<int> before = Forward();
    const double end = Now() + seconds;
    // The small margin keeps rounding in the summed frame times from adding one more frame.
    while (Now() < end - 1e-9) {
      Frames(1);
      std::vector<int> now = Forward();
      for (int k : now)
        if (std::find(before.begin(), before.end(), k) == before.end()) arrivals[k].push_back(Now() - from);
      before = now;
    }
    return arrivals;
  }
  runtime::RotationChartScript* chart = nullptr;
};

TEST_F(Carousel, PicturesGoIntoTheirElementsThenComeForwardInTurn) {
  const std::string list = List(3);
  Load(list);
  EXPECT_TRUE(Logged("分割后3"));
  // The number logged is the length of the whole text in bytes, not a count of pictures.
  EXPECT_TRUE(Logged("轮播图地址" + std::to_string(list.size())));
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    ASSERT_NE(Element(k), nullptr);
    EXPECT_EQ(Red(k), 100 + k);
    auto* rt = static_cast<engine::RectTransform*>(&Element(k)->transform());
    // Anchors and pivot sit in the upper left corner, and the size is fixed at 800 x 450 whatever
    // the picture measures.
    EXPECT_EQ(rt->anchorMin(), engine::Vec2(0, 1));
    EXPECT_EQ(rt->anchorMax(), engine::Vec2(0, 1));
    EXPECT_EQ(rt->pivot(), engine::Vec2(0, 1));
    EXPECT_EQ(rt->rect().width, 800);
    EXPECT_EQ(rt->rect().height, 450);
  }
  // The start and end points rest along x from the parent and the carousel.
  const engine::Vec3 parent = chart->transform().parent()->position();
  const engine::Vec3 own = chart->transform().position();
  // 800 x 0.0069 = 5.52 units to the side of the parent. The end point, in contrast, is measured
  // from the carousel itself.
  EXPECT_NEAR(chart->imgMoveStaet.x - parent.x, 800 * 0.0069f, 1e-3);
  EXPECT_NEAR(chart->imgMoveStaet.y - parent.y, 0, 1e-3);
  EXPECT_NEAR(chart->imgMoveEnd.x - own.x, 450, 1e-3);
  EXPECT_NEAR(chart->imgMoveEnd.y - own.y, 0, 1e-3);

  const double sent = Now();
  Command({{"code", "banner_1"}, {"images", list}, {"eventType", "play"}});
  // The ticks come at 1, 4, 7, 10 and 13 s. The one at 1 s fills the queue, the next three bring
  // 0, 1 and 2 forward, and the one at 13 s starts again with 0. The window closes before the tick
  // at 16 s.
  auto arrivals = Timeline(sent, 14);
  // The first tick only fills the queue; then one every 3 s, each image every 9 s.
  ASSERT_EQ(arrivals[0].size(), 2u);
  EXPECT_NEAR(arrivals[0][0], 4.0, 0.11);
  EXPECT_NEAR(arrivals[1][0], 7.0, 0.11);
  EXPECT_NEAR(arrivals[2][0], 10.0, 0.11);
  EXPECT_NEAR(arrivals[0][1], 13.0, 0.11);
}

TEST_F(Carousel, EachStaysForwardThreeAndAHalfSecondsSoTwoOverlapHalfASecond) {
  Load(List(3));
  Command({{"code", "banner_1"}, {"images", List(3)}, {"eventType", "play"}});
  const double sent = Now();
  double bothFrom = -1, bothTo = -1, aloneUntil = -1;
  // Ends at 8 s, well before the tick at 10 s could bring in a third element.
  while (Now() - sent < 8.0) {
    Frames(1);
    auto f = Forward();
    if (f.size() == 2 && bothFrom < 0) bothFrom = Now() - sent;
    // Overwritten in each frame with two elements, so it ends up as the last such moment, while
    // bothFrom keeps the first.
    if (f.size() == 2) bothTo = Now() - sent;
    if (f == std::vector<int>{1}) aloneUntil = Now() - sent;
    ASSERT_LE(f.size(), 2u);
  }
  EXPECT_NEAR(bothFrom, 7.0, 0.11);
  EXPECT_NEAR(bothTo, 7.5, 0.11);
  EXPECT_GT(aloneUntil, 7.4);
  // The one that left went to the end point and is hidden there.
  EXPECT_FALSE(Element(0)->activeSelf());
}

TEST_F(Carousel, StopHidesItAndEndsTheTicks) {
  Load(List(2));
  Command({{"code", "banner_1"}, {"images", List(2)}, {"eventType", "play"}});
  // Far enough for the first picture, due at 4 s, to have come forward.
  s.driver().Seconds(5);
  Command({{"code", "banner_1"}, {"images", List(2)}, {"eventType", "stop"}});
  EXPECT_FALSE(chart->gameObject().activeSelf());  // at once
  EXPECT_FALSE(Logged("轮播图展示完毕"));
  // Hiding happens with the command itself; ending the ticks and the log line follow a second
  // later.
  s.driver().Seconds(1.01);
  EXPECT_TRUE(Logged("轮播图展示完毕"));
  EXPECT_FALSE(chart->IsInvoking(&runtime::RotationChartScript::MoveImg));
  // A later list no longer finds the carousel.
  s.log().Clear();
  // The hidden object cannot be found by name any more, so the command ends in an error instead of
  // starting the carousel again.
  Command({{"code", "banner_1"}, {"images", List(2)}});
  EXPECT_GE(Errors(), 1);
}

TEST_F(Carousel, ASecondPlayReplacesTheTickSeries) {
  Load(List(3));
  Command({{"code", "banner_1"}, {"images", List(3)}, {"eventType", "play"}});
  // The first series has ticked at 1 and 4 s and would tick again at 7 s, 2.5 s after the second
  // command. If it went on, its ticks would bring extra arrivals.
  s.driver().Seconds(4.5);
  // The host sends the list again with every word; the new elements are
  // queued by the new series' first tick.
  Command({{"code", "banner_1"}, {"images", List(3)}, {"eventType", "play"}});
  const double sent = Now();
  // The new series ticks at 1, 4 and 7 s after the command. The window ends just before its tick
  // at 10 s.
  auto arrivals = Timeline(sent, 9.9);
  int total = 0;
  for (auto& [k, at] : arrivals) total += static_cast<int>(at.size());
  EXPECT_EQ(total, 2);  // at 4 and 7 s; two series would bring more
  ASSERT_EQ(arrivals[0].size(), 1u);
  EXPECT_NEAR(arrivals[0][0], 4.0, 0.11);
}

TEST_F(Carousel, PlayBeforeAnyListWaitsForTheList) {
  ASSERT_EQ(e().SendMessage("RotationChart", runtime::kRotationEventType, "play"), engine::MessageStatus::Delivered);
  s.driver().Seconds(7.1);  // ticks at 1, 4 and 7 s
  // Three ticks have found no list by now, but the line is written once.
  EXPECT_EQ(Count("轮播图地址检测不到为空"), 1);
  Load(List(2));
  // The next tick (10 s) fills the queue, the ones after bring the pictures forward.
  auto arrivals = Timeline(Now(), 9.5);
  EXPECT_EQ(arrivals[0].size(), 1u);
  EXPECT_EQ(arrivals[1].size(), 1u);
}

// The carousel and the single image take "play" and "stop" only; the other
// event words and near misses schedule nothing and leave them as they are.
TEST_F(Carousel, WordsOutsidePlayAndStopDoNothing) {
  auto* single = Get<runtime::ModeControl>("ImageControl1");
  ASSERT_NE(single, nullptr);
  const bool chartShown = chart->gameObject().activeSelf();
  for (const char* word : {"suspend", "continue", "hidden", "show", "Play", "stop ", ""}) {
    // The handlers are called directly, so nothing on the way there can filter the word out first.
    chart->RotationEventType(word);
    single->ImageEventType_1(word);
    EXPECT_FALSE(chart->IsInvoking("PlayRotation") || chart->IsInvoking("OutRotation")) << '"' << word << '"';
    EXPECT_FALSE(single->IsInvoking("ImageShow") || single->IsInvoking("ImageOnShow")) << '"' << word << '"';
    EXPECT_EQ(chart->gameObject().activeSelf(), chartShown) << '"' << word << '"';
  }
}

TEST_F(Carousel, ANewListReplacesTheOldOnesElementsAndRoutine) {
  // Holds the second picture's answer back, so the first list is still being loaded when the new
  // one arrives.
  testsupport::Gate gate;
  sim.Route("GET", "/held.png", [&](const backend::Request&) {
    gate.Pass();
    return backend::Response{200, Picture(50), "image/png"};
  });
  Command({{"code", "banner_1"}, {"images", Url("/p/0.png") + "," + Url("/held.png") + "," + Url("/p/1.png")}});
  // Waits until the first picture is in place and the second is being held: the old routine is
  // then certainly halfway through its list.
  ASSERT_TRUE(Io([&] { return gate.held() == 1 && Red(0) == 100; }));
  // Kept only to compare the address later; the object may be gone by then and must not be used
  // through this pointer.
  engine::GameObject* oldFirst = Element(0);
  Command({{"code", "banner_1"}, {"images", Url("/p/2.png") + "," + Url("/p/1.png")}});
  // Lets the old answer go after the list was replaced. It must not end up in one of the new
  // elements.
  gate.Open();
  ASSERT_TRUE(Io([&] { return chart->Image_imag_true.has_value(); }));
  EXPECT_NE(Element(0), oldFirst);
  EXPECT_EQ(Red(0), 102);
  EXPECT_EQ(Red(1), 101);
  // The old list had three pictures, the new one has two, so an element numbered 2 would be a
  // leftover.
  EXPECT_EQ(Element(2), nullptr);
  EXPECT_EQ(chart->m_img.size(), 2u);
  EXPECT_EQ(chart->transform().childCount(), 2);
}

// "play" in the same command as the list: the first tick queues the elements
// at the start point while their pictures are still on the way.
TEST_F(Carousel, PicturesThatLandAfterTheFirstTickWaitHiddenAtTheStartPoint) {
  testsupport::Gate gate;
  sim.Route("GET", "/late.png", [&](const backend::Request&) {
    gate.Pass();
    return backend::Response{200, Picture(60), "image/png"};
  });
  const std::string list = Url("/p/0.png") + "," + Url("/late.png") + "," + Url("/p/1.png");
  Command({{"code", "banner_1"}, {"images", list}, {"eventType", "play"}});
  ASSERT_TRUE(Io([&] { return gate.held() == 1; }));
  // Past the tick at 1 s, which queues the elements, but before the one at 4 s, which brings the
  // first forward.
  s.driver().Seconds(1.5);  // past the first tick
  ASSERT_FALSE(chart->isStartImplement);
  gate.Open();
  ASSERT_TRUE(Io([&] { return chart->Image_imag_true.has_value(); }));
  Frames(1);
  // Starts at 1, since the first picture was not held back. The other two were placed after the
  // queue had been filled.
  for (int k = 1; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(glm::distance(Element(k)->transform().position(), chart->imgMoveStaet), 0, 1e-3);
    EXPECT_FALSE(Element(k)->activeSelf());
  }
  // Each comes forward in its turn, over the carousel's area.
  auto arrivals = Timeline(Now(), 9);
  EXPECT_EQ(arrivals[1].size(), 1u);
  EXPECT_EQ(arrivals[2].size(), 1u);
}

TEST_F(Carousel, FailedPicturesAreSilentAndSurplusPicturesAreSkipped) {
  Serve("/bad/notapicture.png", "<html>no</html>", "text/html");
  Serve("/bad/huge.png", Picture(7, 4097, 1));
  // Five locations, of which the first and last are good; the three between fail by a missing
  // file, by their content and by their size.
  const std::string list = Url("/p/0.png") + "," + Url("/bad/missing.png") + "," + Url("/bad/notapicture.png") + "," +
                           Url("/bad/huge.png") + "," + Url("/p/1.png");
  Command({{"code", "banner_1"}, {"images", list}});
  // The elements exist as soon as the command has been handled, before any picture has arrived.
  // Hiding one leaves the last picture without an element to go into.
  Element(4)->SetActive(false);  // one element fewer than pictures
  ASSERT_TRUE(Io([&] { return chart->Image_imag_true.has_value(); }));
  EXPECT_EQ(Red(0), 100);
  // 1 to 3 stay empty because their pictures failed, 4 because hidden elements are not filled.
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(Red(k), -1) << k;
  EXPECT_EQ(Errors(), 0);
}

// ------------------------------------------------------------ single image

TEST_F(MediaStudio, TheSingleImageIsStretchedToItsElementAndItsFailuresAreSilent) {
  Serve("/one.png", Picture(90, 30, 10));
  Serve("/notapicture.png", "<html/>", "text/html");
  Serve("/huge.png", Picture(7, 1, 4097));
  auto* control = Get<runtime::ModeControl>("ImageControl1");
  ASSERT_NE(control, nullptr);
  auto* image = control->image1;
  // The same code as for the carousel, here with a single location in the list.
  Command({{"code", "banner_1"}, {"images", Url("/one.png")}});
  ASSERT_TRUE(Io([&] { return image->sprite != nullptr; }));
  EXPECT_EQ(image->sprite->texture->width, 30);
  EXPECT_EQ(image->rectTransform()->rect().width, 800);
  EXPECT_EQ(image->rectTransform()->rect().height, 450);
  EXPECT_TRUE(Logged("大小800"));

  for (const char* bad : {"/missing.png", "/notapicture.png", "/huge.png"}) {
    SCOPED_TRACE(bad);
    // Takes the good picture away first. Otherwise the check for no sprite could not tell a failed
    // download from an old picture left in place.
    image->sprite.reset();
    Command({{"code", "banner_1"}, {"images", Url(bad)}});
    // Twenty frames, one second of engine time, in which a picture would have arrived and been
    // placed.
    Frames(20);
    EXPECT_TRUE(image->gameObject().activeSelf());
    EXPECT_EQ(image->sprite, nullptr);
  }
  EXPECT_EQ(Errors(), 0);
}

// Two objects are involved: the control receives the messages, and image1 is what gets shown and
// hidden. If the control itself were hidden, no later message would find it.
TEST_F(MediaStudio, SingleImageWordsActOneSecondLater) {
  auto* control = Get<runtime::ModeControl>("ImageControl1");
  engine::GameObject& o = control->image1->gameObject();
  EXPECT_FALSE(o.activeSelf());  // hidden until a command shows it
  EXPECT_TRUE(control->gameObject().activeSelf());
  control->ImageEventType_1("play");
  // 0.95 s and then 0.1 s put one look on either side of the one-second delay.
  s.driver().Seconds(0.95);
  EXPECT_FALSE(o.activeSelf());
  s.driver().Seconds(0.1);
  EXPECT_TRUE(o.activeSelf());
  control->ImageEventType_1("stop");
  s.driver().Seconds(0.95);
  EXPECT_TRUE(o.activeSelf());
  s.driver().Seconds(0.1);
  EXPECT_FALSE(o.activeSelf());
  EXPECT_TRUE(control->gameObject().activeSelf());  // the messages still reach it
  // The wrong spelling schedules nothing and does not get in the way of the right word sent after
  // it.
  control->ImageEventType_1("Play");
  control->ImageEventType_1("play");
  s.driver().Seconds(1.05);
  EXPECT_TRUE(o.activeSelf());
  control->Image_Invoke("style_1");
  s.driver().Seconds(1.5);
  EXPECT_NEAR(o.transform().localEulerAngles().y, 270, 2);
  // A message without a location hides the element.
  EXPECT_EQ(e().SendMessage("ImageControl1", runtime::kResourceMode1, std::nullopt), engine::MessageStatus::Delivered);
  EXPECT_FALSE(o.activeSelf());
}

// ------------------------------------------------------------------ video

std::string Video(int pictures) { return *platform::EncodePatternVideo({64, 36, 10, pictures}, nullptr); }

class BroadcastVideo : public MediaStudio {
 protected:
  void SetUp() override {
    MediaStudio::SetUp();
    // The test videos run at 10 pictures a second, so Video(10) lasts one second and Video(5) half
    // a second.
    Serve("/v/one.mp4", Video(10), "video/mp4");
    ASSERT_TRUE(platform::fs::WriteFile(s.dir().File("two.mp4"), Video(5)));
    // The file exists and has a size, but its content is one repeated byte, so the failure comes
    // from reading the video and not from a missing file.
    ASSERT_TRUE(platform::fs::WriteFile(s.dir().File("corrupt.mp4"), std::string(2000, '\x42')));
    player = Get<VideoPlayer>("AVProVideo");
    view = Get<runtime::MediaPlayerView>("AVProVideo");
    ASSERT_NE(player, nullptr);
    ASSERT_NE(view, nullptr);
  }
  // Takes the fields by value in order to add the code. Without a "url" field it sends just a word
  // or a mute setting to the video already open.
  void Video1(nlohmann::json fields) {
    fields["code"] = "video_1";
    Command(std::move(fields));
  }
  // Reads the log, so an earlier playlist's end still counts. Clear the log before waiting for a
  // second one.
  bool AllDone() { return Logged("所有视频播放结束了"); }
  // One line for each video that ended and one for the end of the list: a list of n videos gives n
  // + 1 lines.
  std::vector<std::string> ChainLines() {
    std::vector<std::string> out;
    for (const auto& l : s.log().Lines())
      if (l.text.rfind("第", 0) == 0 || l.text == "所有视频播放结束了") out.push_back(l.text);
    return out;
  }
  VideoPlayer* player = nullptr;
  runtime::MediaPlayerView* view = nullptr;
};

TEST_F(BroadcastVideo, OpeningShowsNothingUntilPlayWhichActsOneSecondLater) {
  Video1({{"url", Url("/v/one.mp4")}});
  EXPECT_TRUE(Logged("1"));
  EXPECT_EQ(player->location(), Url("/v/one.mp4"));
  ASSERT_TRUE(Io([&] { return player->state() == VideoPlayer::State::Ready; }));
  // Half a second with the video ready, in which the position must stay at 0 and nothing may be
  // shown.
  Frames(10);
  EXPECT_FALSE(player->enabled());
  EXPECT_EQ(player->position(), 0);  // the clock waits for "play"
  for (const char* word : {"Play", "PLAY", " play", "start"}) Video1({{"eventType", word}});
  // 30 frames are 1.5 s, longer than the delay of a valid word, so a wrongly accepted one would
  // have shown the player by now.
  Frames(30);
  EXPECT_FALSE(player->enabled());
  Video1({{"eventType", "play"}});
  s.driver().Seconds(0.95);
  EXPECT_FALSE(player->enabled());
  Frames(2);
  EXPECT_TRUE(player->enabled());
  EXPECT_TRUE(view->isVoide);
  ASSERT_TRUE(Io([&] { return AllDone(); }));
  EXPECT_EQ(ChainLines(), (std::vector<std::string>{"第0段视频播放结束了", "所有视频播放结束了"}));
  EXPECT_EQ(player->location(), Url("/v/one.mp4"));  // nothing else opened
  // The player stays on after the last video instead of hiding itself; that takes "stop" or
  // "hidden".
  EXPECT_TRUE(player->enabled());
  EXPECT_TRUE(player->gameObject().activeSelf());
  EXPECT_EQ(Errors(), 0);
}

TEST_F(BroadcastVideo, APlaylistOfThreeChainsEachVideoTheFrameThePreviousEnds) {
  // Local files and a served video alternate, so the chain has to change the kind of source in
  // between.
  const std::vector<std::string> pieces = {s.dir().File("two.mp4"), Url("/v/one.mp4"), s.dir().File("two.mp4")};
  Video1({{"url", pieces[0] + "," + pieces[1] + "," + pieces[2]}, {"eventType", "play"}});
  EXPECT_TRUE(Logged("3"));
  std::size_t seen = 0;
  std::vector<std::string> openedAtEnd;
  ASSERT_TRUE(Io([&] {
    auto lines = ChainLines();
    // Goes through the lines that are new since the last look and notes the location open at that
    // moment. Index seen keeps a line from being taken twice.
    for (; seen < lines.size(); ++seen)
      if (lines[seen] != "所有视频播放结束了") openedAtEnd.push_back(player->location());
    return AllDone();
  }));
  EXPECT_EQ(ChainLines(), (std::vector<std::string>{"第0段视频播放结束了", "第1段视频播放结束了", "第2段视频播放结束了",
                                                    "所有视频播放结束了"}));
  // In the frame a video ended the next one was already opening and playing.
  EXPECT_EQ(openedAtEnd, (std::vector<std::string>{pieces[1], pieces[2], pieces[2]}));
  EXPECT_TRUE(player->enabled());
  EXPECT_TRUE(player->gameObject().activeSelf());
  EXPECT_EQ(Errors(), 0);
}

TEST_F(BroadcastVideo, OnlyTheAsciiCommaSplitsTheList) {
  const std::string a = s.dir().File("two.mp4");
  // The full-width comma is not a separator, so both names together are taken as one location. It
  // cannot be opened, yet the chain still counts it as one ended video.
  Video1({{"url", a + "，" + a}, {"eventType", "play"}});
  EXPECT_TRUE(Logged("1"));
  EXPECT_EQ(player->location(), a + "，" + a);
  ASSERT_TRUE(Io([&] { return AllDone(); }));
  EXPECT_EQ(ChainLines(), (std::vector<std::string>{"第0段视频播放结束了", "所有视频播放结束了"}));
  EXPECT_EQ(Errors(), 1);  // the whole text is no file

  // Needed for the second half: the old final line would satisfy AllDone at once, and the old
  // error would be counted again.
  s.log().Clear();
  Video1({{"url", a + "," + a}, {"eventType", "play"}});
  EXPECT_TRUE(Logged("2"));
  ASSERT_TRUE(Io([&] { return AllDone(); }));
  EXPECT_EQ(ChainLines().size(), 3u);
  EXPECT_EQ(Errors(), 0);
}

TEST_F(BroadcastVideo, VideosThatCannotPlayEachWriteOneErrorAndTheChainGoesOn) {
  // Each entry fails in its own way: no such file, no video in the file, no server at the address,
  // a form that is not accepted. Only the last one can play.
  const std::string list = s.dir().File("missing.mp4") + "," + s.dir().File("corrupt.mp4") +
                           ",http://127.0.0.1:1/refused.mp4,pipe:0," + Url("/v/one.mp4");
  Video1({{"url", list}, {"eventType", "play"}});
  ASSERT_TRUE(Io([&] { return AllDone(); }));
  // Five entries and the final line. The four that failed are counted as ended too, which is what
  // moves the chain on.
  EXPECT_EQ(ChainLines().size(), 6u);
  const auto errors = ErrorLines();
  // Checked before the indexing below, which relies on there being four.
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_THAT(errors[0], ::testing::StartsWith("The video '" + s.dir().File("missing.mp4") + "' cannot be opened"));
  EXPECT_THAT(errors[1], ::testing::StartsWith("The video '" + s.dir().File("corrupt.mp4") + "'"));
  EXPECT_THAT(errors[2], ::testing::StartsWith("The video 'http://127.0.0.1:1/refused.mp4' cannot be opened"));
  EXPECT_THAT(errors[3], ::testing::StartsWith("The video 'pipe:0' is neither"));
  EXPECT_EQ(player->state(), VideoPlayer::State::Ready);
}

TEST_F(BroadcastVideo, SuspendHoldsThePictureAndContinueGoesOn) {
  // Six seconds long, so the video cannot end while the test waits, pauses and goes on.
  Serve("/v/long.mp4", Video(60), "video/mp4");
  Video1({{"url", Url("/v/long.mp4")}, {"eventType", "play"}});
  ASSERT_TRUE(Io([&] { return player->position() > 1.0; }));
  Video1({{"eventType", "suspend"}});
  // The word acts a second after it was sent and the video runs on until then, so position and
  // picture are noted only after this wait.
  s.driver().Seconds(1.0);
  Frames(1);
  EXPECT_EQ(player->playbackRate(), 0);
  const auto texture = player->currentTexture();
  const double at = player->position();
  Frames(20);
  // The same texture object after a second shows that no new picture was put up, not merely that
  // the clock stood still.
  EXPECT_EQ(player->currentTexture(), texture);
  EXPECT_EQ(player->position(), at);
  Video1({{"eventType", "continue"}});
  s.driver().Seconds(1.0);
  Frames(10);
  EXPECT_EQ(player->playbackRate(), 1);
  // Ten frames are 0.5 s of playing; the limit of 0.4 leaves room for the frame in which the word
  // takes effect.
  EXPECT_GT(player->position(), at + 0.4);
  EXPECT_NE(player->currentTexture(), texture);
}

TEST_F(BroadcastVideo, EachWordSchedulesItsOwnHandlerAndOtherTextsNone) {
  const std::pair<const char*, const char*> words[] = {
      {"play", "PlayVideButton"},      {"suspend", "PauseVideButton"}, {"continue", "ContinueVideButton"},
      {"hidden", "HiddenVideoButton"}, {"show", "ShowVideoButton"},    {"stop", "EndVideButton"}};
  for (const auto& [word, handler] : words) {
    view->VideoEventType(word);
    // Looks at all six handlers for each word, so one that schedules a second handler fails as
    // well.
    for (const auto& [other, otherHandler] : words)
      EXPECT_EQ(view->IsInvoking(otherHandler), std::string(other) == word) << word << " / " << otherHandler;
    // No frame runs here, so the handler is still waiting. Without this it would be found again in
    // the round for the next word.
    view->CancelInvoke();
  }
  for (const char* text : {"Play", "STOP", " show", "pause", ""}) {
    view->VideoEventType(text);
    for (const auto& [other, otherHandler] : words) EXPECT_FALSE(view->IsInvoking(otherHandler)) << '"' << text << '"';
  }
}

TEST_F(BroadcastVideo, MuteSwitchAndHiddenAndStop) {
  auto* surface = Get<engine::RawImage>("AVProVideo/Surface");
  ASSERT_EQ(player->surface, surface);
  // Starts from a dim, half transparent colour, so that the change to opaque white can be seen.
  surface->color = {0.2f, 0.2f, 0.2f, 0.5f};
  ASSERT_EQ(e().SendMessage("Surface", "Mprawe"), engine::MessageStatus::Delivered);
  EXPECT_EQ(surface->color, engine::Color(1, 1, 1, 1));

  Video1({{"url", Url("/v/one.mp4")}, {"isMute", "1"}});
  s.driver().Seconds(0.95);
  EXPECT_FALSE(player->muted());
  Frames(2);
  EXPECT_TRUE(player->muted());
  // Only "1" and "0" are taken. The sound is off at this point, so a value wrongly read as "0"
  // would show.
  for (const char* ignored : {"2", "true", ""}) Video1({{"isMute", ignored}});
  s.driver().Seconds(1.1);
  EXPECT_TRUE(player->muted());
  Video1({{"isMute", "0"}});
  s.driver().Seconds(1.05);
  EXPECT_FALSE(player->muted());

  Video1({{"eventType", "play"}});
  s.driver().Seconds(1.05);
  Video1({{"eventType", "hidden"}});
  s.driver().Seconds(1.05);
  EXPECT_FALSE(player->gameObject().activeSelf());
  // Hidden, it is no longer found; "show" comes from a scene control.
  s.log().Clear();
  Video1({{"eventType", "show"}});
  EXPECT_GE(Errors(), 1);
  view->ShowVideoButton();
  EXPECT_TRUE(player->gameObject().activeSelf());
  // The player was made visible just above, so this message finds it again. Stopping switches off
  // both the component and its object.
  Video1({{"eventType", "stop"}});
  s.driver().Seconds(1.05);
  EXPECT_FALSE(player->enabled());
  EXPECT_FALSE(player->gameObject().activeSelf());
}

// ---------------------------------------------------- 2D background video

TEST(BackgroundVideo, A2DStudioPlaysItsSceneFoldersVideoAndA3DStudioSwitchesItOff) {
  struct Case {
    const char* type;
    const char* scenePref;  // nullptr: never written
    bool shown;
    const char* folder;  // "studio": the scene package's folder; "scene": the written one
  };
  // The last case has no studio type: the background stays off, although the type label tested for
  // ABLoad falls back to 2D for an empty type.
  const Case cases[] = {
      {runtime::kStudioType2D, nullptr, true, "studio"},
      {runtime::kStudioType2D, "elsewhere", true, "scene"},
      {runtime::kStudioType3D, nullptr, false, ""},
      {"", nullptr, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.scenePref ? " with a scene" : ""));
    testsupport::StudioRuntime s(0.05);
    s.InstallAll();
    const std::string elsewhere = s.dir().File("elsewhere");
    ASSERT_TRUE(platform::fs::CreateDirectories(elsewhere));
    // Both folders get a file of the same name, so either choice would play and only the location
    // tells which folder was used.
    ASSERT_TRUE(platform::fs::WriteFile(s.Folder("studio") + "/studio.mp4", Video(10)));
    ASSERT_TRUE(platform::fs::WriteFile(elsewhere + "/studio.mp4", Video(10)));
    // The text in the table only says that the preference is written; the folder stored is a real
    // one in the test's directory.
    if (c.scenePref) s.prefs().SetString(runtime::kScene, elsewhere);
    s.SetStudioType(c.type);
    ASSERT_TRUE(s.EnterStudio());
    // The condition never holds, so this runs its full 40 frames: two seconds of engine time in
    // which the video can open and play.
    s.driver().UntilIo([] { return false; }, 40);
    auto* part = s.engine().Find("Background2D");
    // For the cases switched off, the object must not be found at all.
    EXPECT_EQ(part != nullptr, c.shown);
    if (!c.shown) continue;
    auto* player = s.engine().Find("Background2D/StudioMp4")->GetComponent<VideoPlayer>();
    const std::string folder = std::string(c.folder) == "scene" ? elsewhere : s.Folder("studio");
    EXPECT_EQ(player->location(), folder + "/studio.mp4");
    bool logged = false;
    for (const auto& l : s.log().Lines()) logged = logged || l.text == "储存的场景包地址" + folder;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(player->enabled());
    EXPECT_NE(player->currentTexture(), nullptr);
    // It loops: two seconds of a one-second video never finish it.
    EXPECT_GT(player->position(), 0.5);
    s.driver().UntilIo([] { return false; }, 40);
    EXPECT_FALSE(player->IsFinished());
  }
}

}  // namespace
