/*
 * Builds small WAV files in memory and checks what platform::DecodeWav and DecodeWavWithin make of
 * them. Wav() wraps sample bytes from Pcm16() or Float32() in a header whose sizes follow from its
 * arguments, so each test states its format and samples and compares the decoded floats. Further
 * tests cover empty clips, input that is no WAV, bounds on length and size, and cancelling. The
 * last one checks AudioClip::Seconds() without any decoding.
 */
#include <gtest/gtest.h>

#include <platform/audio/Audio.h>
#include <platform/bytes/LittleEndian.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

using platform::PutLe16;
using platform::PutLe32;

// A canonical RIFF/WAVE file: fmt chunk then data chunk.
std::string Wav(int format, int channels, int rate, int bits, const std::string& data) {
  std::string out = "RIFF";
  // The RIFF size counts what follows it: "WAVE" (4), the fmt chunk's header and body (8 + 16),
  // the data chunk's header (8) and the samples. Three 16-bit samples give 36 + 6 = 42 in a file
  // of 50 bytes.
  PutLe32(out, static_cast<std::uint32_t>(4 + 8 + 16 + 8 + data.size()));
  out += "WAVEfmt ";
  PutLe32(out, 16);
  PutLe16(out, static_cast<std::uint16_t>(format));
  PutLe16(out, static_cast<std::uint16_t>(channels));
  PutLe32(out, static_cast<std::uint32_t>(rate));
  // Bytes per second, then bytes per frame: 16-bit stereo at 8000 Hz gives 32000 and 4.
  PutLe32(out, static_cast<std::uint32_t>(rate * channels * bits / 8));
  PutLe16(out, static_cast<std::uint16_t>(channels * bits / 8));
  PutLe16(out, static_cast<std::uint16_t>(bits));
  out += "data";
  PutLe32(out, static_cast<std::uint32_t>(data.size()));
  return out + data;
}

std::string Pcm16(const std::vector<std::int16_t>& samples) {
  std::string out;
  // The cast keeps the two's complement bits, so -32768 is stored as 0x8000, low byte first.
  for (std::int16_t s : samples) PutLe16(out, static_cast<std::uint16_t>(s));
  return out;
}

std::string Float32(const std::vector<float>& samples) {
  std::string out;
  for (float s : samples) {
    std::uint32_t bits;
    // Copies the bit pattern; a cast would store the rounded number instead.
    std::memcpy(&bits, &s, sizeof bits);
    PutLe32(out, bits);
  }
  return out;
}

constexpr int kPcm = 1;
constexpr int kIeeeFloat = 3;

TEST(DecodeWav, DecodesSampleFormatsToInterleavedFloats) {
  struct Case {
    const char* label;
    std::string wav;
    int rate;
    int channels;
    // Channels alternate, left sample first in each frame. 16-bit values are divided by 32768, so
    // 16384 becomes 0.5 and -32768 exactly -1.
    std::vector<float> samples;
  };
  const Case cases[] = {
      {"pcm16Mono", Wav(kPcm, 1, 16000, 16, Pcm16({0, 16384, -16384, -32768})), 16000, 1, {0.f, 0.5f, -0.5f, -1.f}},
      {"pcm16Stereo", Wav(kPcm, 2, 8000, 16, Pcm16({8192, -8192, 0, 16384})), 8000, 2, {0.25f, -0.25f, 0.f, 0.5f}},
      {"float32Mono", Wav(kIeeeFloat, 1, 22050, 32, Float32({0.125f, -0.75f})), 22050, 1, {0.125f, -0.75f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    auto clip = platform::DecodeWav(c.wav, &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->sampleRate, c.rate);
    EXPECT_EQ(clip->channels, c.channels);
    ASSERT_EQ(clip->samples.size(), c.samples.size());
    for (std::size_t i = 0; i < c.samples.size(); ++i) EXPECT_NEAR(clip->samples[i], c.samples[i], 1e-6) << i;
  }
}

TEST(DecodeWav, ReadsLongClipsWhole) {
  std::vector<std::int16_t> samples(2 * 16000 * 3);  // three seconds of stereo
  // Runs through -10000 to 9999. The subtraction wraps in std::size_t, and the cast to 16 bits
  // brings back the negative value. The last sample is 1963, so a tail left at zero would fail the
  // check below.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
  auto clip = platform::DecodeWav(Wav(kPcm, 2, 16000, 16, Pcm16(samples)), nullptr);
  ASSERT_TRUE(clip);
  ASSERT_EQ(clip->samples.size(), samples.size());
  EXPECT_DOUBLE_EQ(clip->Seconds(), 3.0);
  EXPECT_NEAR(clip->samples.back(), samples.back() / 32768.0, 1e-6);
}

TEST(DecodeWav, WavWithoutSamplesIsAnEmptyClip) {
  std::string error;
  auto clip = platform::DecodeWav(Wav(kPcm, 1, 16000, 16, ""), &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->sampleRate, 16000);
  EXPECT_TRUE(clip->samples.empty());
  EXPECT_EQ(clip->Seconds(), 0.0);
}

TEST(DecodeWav, RejectsWhatIsNoWav) {
  const std::string good = Wav(kPcm, 1, 16000, 16, Pcm16({1, 2, 3}));
  // Each must give both an empty result and a reason. The first 12 bytes of a good file end after
  // "WAVE", before any chunk.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"jsonError", "{\"err_no\":500,\"err_msg\":\"tex param err\"}"},
      {"riffHeaderOnly", good.substr(0, 12)},
      {"zeroChannels", Wav(kPcm, 0, 16000, 16, Pcm16({1}))},
  };
  for (const auto& [label, bytes] : cases) {
    std::string error;
    EXPECT_EQ(platform::DecodeWav(bytes, &error), std::nullopt) << label;
    EXPECT_FALSE(error.empty()) << label;
  }
}

TEST(DecodeWavWithin, RefusesFromTheHeaderWhatPassesABoundAndStopsWhenCancelled) {
  // One second of silence: 8000 stereo frames, 16000 samples, 64000 bytes once decoded to floats.
  const std::string second = Wav(kPcm, 2, 8000, 16, Pcm16(std::vector<std::int16_t>(2 * 8000)));
  struct Case {
    const char* label;
    // Longest length in seconds, most decoded bytes and a cancel flag; zero sets no bound. A clip
    // exactly at a bound still passes, while 0.9999 s holds fewer than 8000 frames and is refused.
    platform::AudioLimits limits;
    bool decoded;
  };
  const Case cases[] = {
      {"no bounds", {}, true},
      {"exactly at both", {1.0, 2 * 8000 * sizeof(float)}, true},
      {"a frame too long", {0.9999, 0}, false},
      {"a frame too many bytes", {0, 2 * 8000 * sizeof(float) - 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    platform::WavDecode result = platform::DecodeWavWithin(second, c.limits);
    EXPECT_EQ(result.clip.has_value(), c.decoded) << result.error;
    EXPECT_EQ(result.overLimit, !c.decoded);
    if (result.clip) {
      EXPECT_EQ(result.clip->samples.size(), 2u * 8000);
    }
  }
  // What is no WAV is no limit's business.
  platform::WavDecode json = platform::DecodeWavWithin("{\"err_no\":500}", {1.0, 16});
  EXPECT_FALSE(json.clip);
  EXPECT_FALSE(json.overLimit);

  // Set before the call and used without bounds, so nothing but the flag can stop this decoding.
  std::atomic<bool> cancelled{true};
  platform::WavDecode stopped = platform::DecodeWavWithin(second, {0, 0, &cancelled});
  EXPECT_FALSE(stopped.clip);
  EXPECT_EQ(stopped.error, "The decoding was stopped.");
}

TEST(AudioClip, SecondsCountsFramesNotSamples) {
  // 8000 samples in 2 channels are 4000 frames, which last half a second at 8000 Hz.
  platform::AudioClip clip{8000, 2, std::vector<float>(8000)};
  EXPECT_DOUBLE_EQ(clip.Seconds(), 0.5);
  EXPECT_EQ(platform::AudioClip{}.Seconds(), 0.0);
}

}  // namespace
