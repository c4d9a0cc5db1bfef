// Answers that unfold into far more than they weigh: speech clips and
// pictures from the simulator on loopback, in the studio. Whatever they
// hold, no frame takes more than 100 ms in the test driver's measure and the
// process's memory stays under a bound; what is past a bound is refused with
// an error line, and what is within it plays or shows.

#include <gtest/gtest.h>

#include <tests/support/MediaFixtures.h>
#include <tests/support/StudioRuntime.h>
#include <tests/support/TempDir.h>
#include <tests/support/TestClock.h>

#include <backend/Simulator.h>
#include <backend/SpeechService.h>
#include <runtime/bridge/HostMethods.h>
#include <runtime/common/Messages.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/SceneNames.h>
#include <runtime/narration/SpeechToolsText.h>
#include <runtime/widgets/ModeControl.h>
#include <runtime/widgets/RotationChartScript.h>

#include <engine/core/Engine.h>
#include <engine/media/AudioSource.h>
#include <platform/image/PngWriter.h>

#include <stb_image_write.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr char kCuid[] = "1000000000000001";
constexpr char kToken[] = "24.0123456789abcdef0123456789abcdef.259200000.1700000000.282335-10000001";
constexpr double kLongestFrame = testsupport::kFrameBoundSeconds;
constexpr std::uint64_t kMiB = 1 << 20;
// The sanitizer's quarantine keeps freed blocks resident for a while.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kQuarantine = 256 * kMiB;
#else
constexpr std::uint64_t kQuarantine = 0;
#endif

// A 4096 x 4096 picture of one colour: a few KB as PNG, 64 MiB decoded.
constexpr int kSide = 4096;
constexpr std::uint64_t kDecoded = std::uint64_t{kSide} * kSide * 4;

std::string BigPng() { return *platform::EncodePng(platform::FlatImage(kSide, kSide, 30, 120, 200)); }

std::string BigJpeg() {
  const platform::Image image = platform::FlatImage(kSide, kSide, 200, 80, 40);
  std::string out;
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  stbi_write_jpg_to_func(append, &out, image.width, image.height, 4, image.rgba.data(), 90);
  return out;
}

// The studio with its narration, pictures and speech both served by the simulator.
class DecodingStudio {
 public:
  DecodingStudio() : speech(kToken), s(0.05) {
    speech.Install(sim);
    if (!sim.Start()) throw std::runtime_error("the simulator cannot listen");
    if (!s.EnterNarratedStudio(sim.BaseUrl(), kCuid, kToken)) throw std::runtime_error("the studio scene did not load");
    narration = s.engine().Find(runtime::kSpeechTextObject)->GetComponent<runtime::SpeechToolsText>();
    s.driver().Frame();
    s.host().Clear();
    s.log().Clear();
  }

  void Serve(const std::string& path, std::string bytes, const char* type) {
    sim.Route("GET", path, [bytes = std::move(bytes), type](const backend::Request&) {
      return backend::Response{200, bytes, type};
    });
  }
  void Command(nlohmann::json item) {
    const std::string list = nlohmann::json{{"Items", {std::move(item)}}}.dump();
    ASSERT_EQ(s.engine().SendMessage("U3dAppInteractive", "GetText", list), engine::MessageStatus::Delivered);
  }
  // Frames until `done`, letting the loopback answers and the decoders progress.
  bool Until(const std::function<bool()>& done, int maxFrames = 1200) { return s.driver().UntilIo(done, maxFrames); }
  // Starts measuring: the longest frame and the memory peak from now on.
  void Measure() {
    s.driver().ResetLongestFrame();
    testsupport::ResetPeakMemory();
    baseline = testsupport::PeakMemoryBytes();
  }
  std::uint64_t Grown() const {
    const std::uint64_t peak = testsupport::PeakMemoryBytes();
    return peak > baseline ? peak - baseline : 0;
  }
  std::vector<std::string> Errors() { return s.log().Texts(platform::LogLevel::Error); }

  backend::SpeechService speech;  // outlives the simulator's running
  backend::Simulator sim;
  testsupport::StudioRuntime s;  // goes first: its requests end before the simulator stops
  runtime::SpeechToolsText* narration = nullptr;
  std::uint64_t baseline = 0;
};

bool AnyContains(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(DecodeFaultMatrix, SpeechClipsPastTheBoundsAreRefusedWithoutAStallOrTheirMemory) {
  testsupport::TempDir folder;
  struct Case {
    const char* name;
    std::function<std::string()> make;
    bool plays;
    const char* errorPart;
    std::uint64_t memoryBound;
  };
  const Case cases[] = {
      // Five and a half hours once decoded: 610 MiB of samples.
      {"GSM WAV of 31 MiB", [&] { return testsupport::GsmWav(folder.Path(), 31 * kMiB); }, false,
       "a clip may last at most 600 s", 192 * kMiB},
      // Within ten minutes, but 73 MiB of samples.
      {"8-channel WAV of 18 MiB", [] { return testsupport::PcmWav8(48000, 8, 50); }, false,
       "hold at most 64 MiB of samples", 128 * kMiB},
      {"nine-minute WAV", [] { return testsupport::PcmWav8(8000, 1, 540); }, true, "", 96 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodingStudio d;
    const std::string wav = c.make();
    ASSERT_FALSE(wav.empty());
    d.sim.Route("GET", backend::kSpeechPath, [&wav](const backend::Request&) {
      return backend::Response{200, wav, "audio/wav"};
    });
    d.Measure();
    ASSERT_EQ(d.s.engine().SendMessage(runtime::kSpeechTextObject, runtime::kAcceptSpeakText, "一句话"),
              engine::MessageStatus::Delivered);
    engine::AudioSource& audio = *d.narration->_Audio;
    ASSERT_TRUE(d.Until([&] { return audio.isPlaying() || d.s.host().Count(runtime::kUnityAppNotice) > 0; }))
        << d.s.log().Joined();
    EXPECT_LE(d.s.driver().longestFrameSeconds(), kLongestFrame);
    EXPECT_LE(d.Grown(), c.memoryBound + kQuarantine) << d.Grown() / kMiB << " MiB";
    EXPECT_EQ(audio.isPlaying(), c.plays);
    if (c.plays) {
      EXPECT_NEAR(audio.clip()->length(), 540, 1e-6);
      EXPECT_TRUE(d.Errors().empty()) << d.s.log().Joined();
    } else {
      EXPECT_EQ(d.s.host().Count(runtime::kUnityAppNotice), 1u);
      ASSERT_EQ(d.Errors().size(), 1u) << d.s.log().Joined();
      EXPECT_EQ(d.Errors()[0].rfind("文字转语音失败: The WAV file declares ", 0), 0u) << d.Errors()[0];
      EXPECT_TRUE(AnyContains(d.Errors(), c.errorPart)) << d.Errors()[0];
    }
  }
}

TEST(DecodeFaultMatrix, AFourThousandSquarePictureShowsWithoutAStall) {
  const struct {
    const char* name;
    std::string bytes;
    const char* type;
  } cases[] = {{"PNG", BigPng(), "image/png"}, {"JPEG", BigJpeg(), "image/jpeg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DecodingStudio d;
    d.Serve("/big", c.bytes, c.type);
    engine::Image* image = d.s.engine().Find("ImageControl1")->GetComponent<runtime::ModeControl>()->image1;
    d.Measure();
    d.Command({{"code", "banner_1"}, {"images", d.sim.BaseUrl() + "/big"}});
    ASSERT_TRUE(d.Until([&] { return image->sprite != nullptr; })) << d.s.log().Joined();
    EXPECT_LE(d.s.driver().longestFrameSeconds(), kLongestFrame);
    // The picture itself, and its decoder's copy while it works.
    EXPECT_LE(d.Grown(), 2 * kDecoded + 64 * kMiB + kQuarantine) << d.Grown() / kMiB << " MiB";
    EXPECT_EQ(image->sprite->texture->width, kSide);
    EXPECT_EQ(image->sprite->pivot, engine::Vec2(0.5f, 0.5f));
    EXPECT_TRUE(d.Errors().empty()) << d.s.log().Joined();
  }
}

TEST(DecodeFaultMatrix, ACarouselOfFortyLargePicturesShowsWhatTheBudgetHoldsAndFreedPicturesReturnToIt) {
  DecodingStudio d;
  d.Serve("/big.png", BigPng(), "image/png");
  auto* chart = d.s.engine().Find("RotationChart")->GetComponent<runtime::RotationChartScript>();
  const std::string url = d.sim.BaseUrl() + "/big.png";
  auto list = [&](int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += (k ? "," : "") + url;
    return out;
  };
  auto shown = [&] {
    int n = 0;
    for (int k = 0; engine::Transform* t = chart->transform().Find("Image" + std::to_string(k)); ++k)
      if (t->gameObject().GetComponent<engine::Image>()->sprite) ++n;
    return n;
  };
  const std::string refusal = "The picture at '" + url +
                              "' is not shown: The picture of 4096 x 4096 pixels needs 64 MiB, but pictures may hold "
                              "256 MiB together and 256 MiB of it are in use.";
  d.Measure();
  d.Command({{"code", "banner_1"}, {"images", list(40)}});
  ASSERT_TRUE(d.Until([&] { return chart->Image_imag_true.has_value(); }, 4000)) << d.s.log().Joined();
  EXPECT_LE(d.s.driver().longestFrameSeconds(), kLongestFrame);
  // Four pictures, and the decoder's copy of the last while it worked.
  EXPECT_LE(d.Grown(), 6 * kDecoded + 64 * kMiB + kQuarantine) << d.Grown() / kMiB << " MiB";
  EXPECT_EQ(shown(), 4);
  std::vector<std::string> errors = d.Errors();
  EXPECT_EQ(errors.size(), 36u);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), refusal), 36) << (errors.empty() ? "" : errors[0]);

  // A new list takes the old elements and their pictures away; the budget has room again.
  d.s.log().Clear();
  d.Command({{"code", "banner_1"}, {"images", list(3)}});
  ASSERT_TRUE(d.Until([&] { return chart->Image_imag_true && chart->Image_imag_true->size() == 3; }, 4000));
  EXPECT_EQ(shown(), 3);
  EXPECT_TRUE(d.Errors().empty()) << d.s.log().Joined();
  EXPECT_LE(d.s.driver().longestFrameSeconds(), kLongestFrame);
  EXPECT_LE(d.Grown(), 6 * kDecoded + 64 * kMiB + kQuarantine) << d.Grown() / kMiB << " MiB";
}

}  // namespace
