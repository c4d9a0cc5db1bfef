/*
 * Compares the stored loading GIF pixel by pixel with the spinner that the test support code
 * draws, then runs a Progress component in a small scene with frames of 0.1 s. Each scene test
 * calls WithGif first: it puts the GIF in place or leaves it out, loads the scene and fills the
 * pointers that the test then reads. The scene tests follow the component's timing, its Pause
 * message and its behaviour when the GIF is missing.
 */
#include <runtime/bootstrap/Progress.h>

#include <engine/core/GameObject.h>
#include <engine/core/SceneManager.h>
#include <engine/media/GifPlayer.h>
#include <platform/fs/FileSystem.h>
#include <platform/image/Gif.h>
#include <platform/image/GifWriter.h>
#include <tests/support/EngineHarness.h>
#include <tests/support/LoadingSpinner.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The two parts are joined without a separator, so kLoadingGifFile has to begin with a slash of
// its own.
const std::string kAssetGif = std::string(VSTUDIO_TEST_ASSETS) + runtime::kLoadingGifFile;

// VSTUDIO_WRITE_LOADING_GIF=<file> writes the spinner there, to make the asset again.
TEST(LoadingAnimationAsset, IsTheSpinnerAnimation) {
  const auto spinner = testsupport::MakeLoadingSpinner();
  // The asset is read below whether or not this branch ran, so a newly written file is compared
  // only if it was written over the asset itself.
  if (const char* out = std::getenv("VSTUDIO_WRITE_LOADING_GIF")) {
    std::string error;
    auto bytes = platform::EncodeGif(spinner, &error);
    ASSERT_TRUE(bytes) << error;
    ASSERT_TRUE(platform::fs::WriteFile(out, *bytes, &error)) << error;
  }
  auto bytes = platform::fs::ReadFile(kAssetGif);
  ASSERT_TRUE(bytes) << kAssetGif << " is missing";
  std::string error;
  auto gif = platform::DecodeGif(*bytes, &error);
  ASSERT_TRUE(gif) << error;
  ASSERT_EQ(gif->width, testsupport::kSpinnerSize);
  ASSERT_EQ(gif->height, testsupport::kSpinnerSize);
  ASSERT_EQ(gif->frames.size(), spinner.frames.size());
  for (std::size_t f = 0; f < spinner.frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    EXPECT_EQ(gif->frames[f].delayMs, testsupport::kSpinnerDelayMs);
    const auto& want = spinner.frames[f].image.rgba;
    const auto& got = gif->frames[f].image.rgba;
    ASSERT_EQ(got.size(), want.size());
    int wrong = 0;
    for (std::size_t i = 0; i < want.size(); i += 4) {
      // A GIF pixel is either opaque or fully transparent, so alpha is compared only by the side
      // of 128 it falls on, and colour only where the pixel is opaque. A wanted alpha of 200
      // agrees with 255; a wanted 100 against 255 counts as wrong.
      bool opaque = want[i + 3] >= 128;
      if (opaque != (got[i + 3] >= 128) ||
          (opaque && (got[i] != want[i] || got[i + 1] != want[i + 1] || got[i + 2] != want[i + 2])))
        ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
  // Consecutive frames differ: the bright dot moves.
  EXPECT_NE(gif->frames[0].image.rgba, gif->frames[1].image.rgba);
}

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The type has to be registered before WithGif loads the scene, which refers to the component
    // by name.
    h.engine().registry().Register<runtime::Progress>();
    h.WriteScene("P", R"({"name": "P", "objects": [
      {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}], "children": [
        {"name": "Spinner", "rect": {}, "components": [
          {"type": "RawImage", "color": [1, 1, 1, 0]}, {"type": "GifPlayer"},
          {"type": "Progress", "PlayButton": "Canvas/PlayButton"}]},
        {"name": "PlayButton", "rect": {}, "components": [{"type": "Button", "interactable": false}]}]}]})");
  }
  void WithGif(bool present) {
    // The copy comes before the load because the GIF is read as soon as the component is created.
    // Without options, copy takes the folder's files but not its subfolders.
    if (present) std::filesystem::copy(std::string(VSTUDIO_TEST_ASSETS) + "/loading", h.assetsDir() + "/loading");
    ASSERT_TRUE(h.engine().scenes().LoadScene("P"));
    auto* spinner = h.engine().Find("Canvas/Spinner");
    player = spinner->GetComponent<engine::GifPlayer>();
    raw = spinner->GetComponent<engine::RawImage>();
    progress = spinner->GetComponent<runtime::Progress>();
    button = h.engine().Find("Canvas/PlayButton")->GetComponent<engine::Button>();
  }

  testsupport::EngineHarness h{{}, 0.1};
  engine::GifPlayer* player = nullptr;
  engine::RawImage* raw = nullptr;
  runtime::Progress* progress = nullptr;
  engine::Button* button = nullptr;
};

TEST_F(ProgressTest, PlaysThreeTenthsAfterStartAndShowsTheImageOnePointThreeSecondsLater) {
  WithGif(true);
  // Loaded on creation, held back, and the button made usable by the ready notice.
  EXPECT_EQ(player->filePath, h.assetsDir() + runtime::kLoadingGifFile);
  EXPECT_EQ(player->state(), engine::GifPlayer::State::Ready);
  EXPECT_TRUE(button->interactable);
  int playFrame = 0, shownFrame = 0;
  ASSERT_TRUE(h.driver().Until([&] { return player->isPlaying(); }, 20, &playFrame));
  EXPECT_FLOAT_EQ(raw->color.a, 0);
  ASSERT_TRUE(h.driver().Until([&] { return raw->color.a == 1; }, 30, &shownFrame));
  // Start runs in the first frame; frames are 0.1 s.
  EXPECT_EQ(playFrame, 1 + 3);
  // 1.3 s at 0.1 s a frame is 13 frames, counted from the frame in which playing was first seen
  // and not from Start.
  EXPECT_EQ(shownFrame, 13);
  EXPECT_EQ(raw->color, engine::Color(1, 1, 1, 1));
  EXPECT_NE(raw->texture, nullptr);
}

TEST_F(ProgressTest, PauseStopsTheAnimationAndFreesTheButton) {
  WithGif(true);
  h.driver().Frames(5);
  ASSERT_TRUE(player->isPlaying());
  // The ready notice has already enabled the button. Switching it off here means that only Pause
  // can account for it being on afterwards.
  button->interactable = false;
  h.engine().SendMessage("Spinner", "Pause");
  EXPECT_FALSE(player->isPlaying());
  EXPECT_TRUE(button->interactable);
}

TEST_F(ProgressTest, AMissingGifIsLoggedAndTheButtonStaysOff) {
  WithGif(false);
  EXPECT_TRUE(h.log().Contains("Error Loading GIF"));
  EXPECT_FALSE(button->interactable);
  h.driver().Frames(20);  // Play and RawAppln still run without harm
  // The image is due in frame 4 + 13 = 17, so 20 frames go past it, and alpha reaches 1 although
  // no GIF was loaded.
  EXPECT_EQ(raw->color.a, 1);
}

}  // namespace
