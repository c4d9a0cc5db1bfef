/*
 * Encodes a small GIF, plays it in an engine that steps 50 ms a frame, and checks decoding, frame
 * timing, pausing, load errors and settings read from a scene. The tests get a player from
 * NewPlayer or from a scene file and call Init themselves. Init has decoded the file and run the
 * ready or error callback by the time it returns, so results are checked straight after it.
 */
#include <engine/media/GifPlayer.h>

#include <engine/core/GameObject.h>
#include <engine/core/SceneManager.h>
#include <engine/ui/Ui.h>
#include <platform/fs/FileSystem.h>
#include <platform/image/GifWriter.h>
#include <tests/support/EngineHarness.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

using engine::GifPlayer;

namespace {

// Three solid frames shown 100, 200 and 300 ms.
std::string ThreeFrameGif() {
  platform::GifAnimation a;
  a.width = a.height = 4;
  const int delays[] = {100, 200, 300};
  for (int i = 0; i < 3; ++i) {
    platform::GifFrame f;
    f.delayMs = delays[i];
    f.image.width = f.image.height = 4;
    // Red is 0, 80 or 160 by frame, so a single pixel tells which frame is shown.
    for (int p = 0; p < 16; ++p)
      f.image.rgba.insert(f.image.rgba.end(), {static_cast<std::uint8_t>(80 * i), 10, 20, 255});
    a.frames.push_back(std::move(f));
  }
  return *platform::EncodeGif(a, nullptr);
}

class GifPlayerTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test starts without its file.
  void SetUp() override { ASSERT_TRUE(platform::fs::WriteFile(gifPath, ThreeFrameGif())); }

  GifPlayer* NewPlayer(bool autoStart) {
    auto* o = h.engine().CreateObject("Gif", nullptr, true);
    raw = o->AddComponent<engine::RawImage>();
    auto* p = o->AddComponent<GifPlayer>();
    // Set before the frame below, so the settings and callbacks are in place when the component
    // starts.
    p->filePath = gifPath;
    p->autoStart = autoStart;
    p->onReady = [this] { ++ready; };
    p->onLoadError = [this](const std::string& why) { errors.push_back(why); };
    h.driver().Frame();  // started
    return p;
  }
  // Frames of 50 ms until the shown frame changes; -1 if it never does.
  int FramesUntilChange(GifPlayer* p, int limit = 40) {
    // Counts from the picture shown at the time of the call, so calls in a row measure one delay
    // after another.
    int from = p->currentFrame();
    for (int i = 1; i <= limit; ++i) {
      h.driver().Frame();
      if (p->currentFrame() != from) return i;
    }
    return -1;
  }

  // The order matters: `gifPath` is built from `dir`, and the engine, declared later, is destroyed
  // before the folder.
  testsupport::TempDir dir;
  std::string gifPath = dir.File("anim.gif");
  testsupport::EngineHarness h{{}, 0.05};
  engine::RawImage* raw = nullptr;
  int ready = 0;
  std::vector<std::string> errors;
};

TEST_F(GifPlayerTest, InitDecodesTheFileShowsTheFirstFrameAndNoticesReady) {
  GifPlayer* p = NewPlayer(false);
  p->Init();
  EXPECT_EQ(ready, 1);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(p->state(), GifPlayer::State::Ready);
  EXPECT_EQ(p->frameCount(), 3);
  EXPECT_EQ(p->width(), 4);
  ASSERT_NE(raw->texture, nullptr);
  // The image shows the player's own texture object, not a copy of it.
  EXPECT_EQ(raw->texture, p->currentTexture());
  EXPECT_EQ(raw->texture->rgba[0], 0);
  // Without autoStart it waits for Play.
  h.driver().Frames(10);
  EXPECT_EQ(p->currentFrame(), 0);
}

TEST_F(GifPlayerTest, FramesAdvanceByTheirOwnDelaysOnRealTimeAndLoop) {
  GifPlayer* p = NewPlayer(true);
  p->Init();
  ASSERT_TRUE(p->isPlaying());
  h.engine().SetTimeScale(0);  // the game clock stopping does not stop the animation
  // At 50 ms a frame, the delays of 100, 200 and 300 ms take 2, 4 and 6 frames.
  EXPECT_EQ(FramesUntilChange(p), 2);
  EXPECT_EQ(p->currentFrame(), 1);
  EXPECT_EQ(FramesUntilChange(p), 4);
  EXPECT_EQ(p->currentFrame(), 2);
  EXPECT_EQ(raw->texture->rgba[0], 160);
  EXPECT_EQ(FramesUntilChange(p), 6);
  // After the last frame comes the first again, since `loop` was left at its default.
  EXPECT_EQ(p->currentFrame(), 0);
}

TEST_F(GifPlayerTest, PauseHoldsTheFrameAndPlayGoesOn) {
  GifPlayer* p = NewPlayer(true);
  p->Init();
  h.driver().Frames(2);
  ASSERT_EQ(p->currentFrame(), 1);
  p->Pause();
  // Twenty frames are 1 s, longer than the longest delay, so a running player would have changed
  // its picture.
  EXPECT_EQ(FramesUntilChange(p, 20), -1);
  p->Play();
  // Asks only for a change, not for how much of the interrupted delay was left.
  EXPECT_GT(FramesUntilChange(p), 0);
  EXPECT_EQ(p->currentFrame(), 2);
}

TEST_F(GifPlayerTest, PlayBeforeInitStartsOnceReadyAndWithoutLoopStopsOnTheLastFrame) {
  GifPlayer* p = NewPlayer(false);
  p->loop = false;
  p->Play();
  // Play is remembered but does not count as playing until Init has made the player ready.
  EXPECT_FALSE(p->isPlaying());
  p->Init();
  EXPECT_TRUE(p->isPlaying());
  // These 2 s are more than three times the 600 ms of the animation, so a looping player would
  // still be running.
  h.driver().Frames(40);
  EXPECT_EQ(p->currentFrame(), 2);
  EXPECT_FALSE(p->isPlaying());
}

TEST_F(GifPlayerTest, FilesThatCannotBeShownNoticeALoadError) {
  platform::fs::WriteFile(dir.File("not.gif"), "GIF89a but nothing else");
  // Holds a PNG signature under a .gif name: the content decides, not the extension.
  platform::fs::WriteFile(dir.File("picture.gif"), std::string("\x89PNG\r\n\x1a\n", 8));
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"no file set", ""},
      {"missing file", dir.File("missing.gif")},
      {"truncated GIF", dir.File("not.gif")},
      {"another format", dir.File("picture.gif")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GifPlayer* p = NewPlayer(true);
    // Init reads the path when it is called, so it can still be replaced here. The counters belong
    // to the fixture and are cleared for each case.
    p->filePath = c.file;
    errors.clear();
    ready = 0;
    p->Init();
    EXPECT_EQ(ready, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].empty());
    EXPECT_EQ(p->state(), GifPlayer::State::Failed);
    EXPECT_EQ(p->currentTexture(), nullptr);
    h.driver().Frames(3);  // playing a failed player is harmless
  }
}

TEST_F(GifPlayerTest, SceneFilesSetItsSettings) {
  h.WriteScene("G", R"({"name": "G", "objects": [{"name": "Spinner", "rect": {},
      "components": [{"type": "RawImage"}, {"type": "GifPlayer", "filePath": ")" +
                        gifPath + R"(", "autoStart": false, "loop": false}]}]})");
  ASSERT_TRUE(h.engine().scenes().LoadScene("G"));
  auto* p = h.engine().Find("Spinner")->GetComponent<GifPlayer>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->filePath, gifPath);
  EXPECT_FALSE(p->autoStart);
  EXPECT_FALSE(p->loop);
  p->Init();
  EXPECT_EQ(p->state(), GifPlayer::State::Ready);
}

}  // namespace
