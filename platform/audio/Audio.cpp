/*
 * Decodes WAV bytes held in memory to interleaved floats through libsndfile. The callbacks at the
 * top present the bytes to the library as a file with a read position. DecodeWavWithin does the
 * work: it checks the format, turns the time and size limits into one frame count, and reads chunk
 * by chunk against that count. DecodeWav is the same path without limits.
 */
#include <platform/audio/Audio.h>

#include <platform/bytes/ByteSize.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include <fmt/format.h>

#include <sndfile.h>

namespace platform {

namespace {

constexpr sf_count_t kChunkFrames = 4096;

// Views the caller's bytes without copying them, so they must outlive the SNDFILE that reads them.
struct MemoryFile {
  std::string_view bytes;
  sf_count_t pos = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

// A target equal to the size is allowed, as in a file at its end; anything beyond or below 0
// returns -1 and leaves the position as it was.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t size = static_cast<sf_count_t>(f->bytes.size());
  sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? size : 0;
  sf_count_t target = base + offset;
  if (target < 0 || target > size) return -1;
  f->pos = target;
  return f->pos;
}

// Copies what is left when fewer than count bytes remain: at position 90 of 100, a request for 16
// gives 10, and the next one gives 0.
sf_count_t Read(void* dst, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t left = static_cast<sf_count_t>(f->bytes.size()) - f->pos;
  sf_count_t n = count < left ? count : left;
  if (n <= 0) return 0;
  f->bytes.copy(static_cast<char*>(dst), static_cast<std::size_t>(n), static_cast<std::size_t>(f->pos));
  f->pos += n;
  return n;
}

// Fills the write slot of SF_VIRTUAL_IO; the file is opened with SFM_READ.
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

}  // namespace

// The integer division counts frames, not samples: 44100 stereo samples at 22050 Hz are 22050
// frames, so 1.0 s.
double AudioClip::Seconds() const {
  if (sampleRate <= 0 || channels <= 0) return 0.0;
  return static_cast<double>(samples.size() / static_cast<std::size_t>(channels)) / sampleRate;
}

std::optional<AudioClip> DecodeWav(std::string_view bytes, std::string* error) {
  WavDecode decoded = DecodeWavWithin(bytes, {});
  if (!decoded.clip && error) *error = std::move(decoded.error);
  return std::move(decoded.clip);
}

WavDecode DecodeWavWithin(std::string_view bytes, const AudioLimits& limits) {
  WavDecode out;
  // Moves out of the enclosing function's result, so a call to it has to be the last step, as in
  // "return fail(...)".
  auto fail = [&](std::string text, bool overLimit = false) {
    out.error = std::move(text);
    out.overLimit = overLimit;
    return std::move(out);
  };
  if (bytes.empty()) return fail("The audio data is empty.");

  MemoryFile file{bytes};
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) return fail(std::string("Cannot decode the audio: ") + sf_strerror(nullptr));
  // Closes the decoder on every return below. It is declared after file and io, so it is destroyed
  // before them and sf_close can still use both.
  struct Closer {
    SNDFILE* sf;
    ~Closer() { sf_close(sf); }
  } closer{sf};

  const int major = info.format & SF_FORMAT_TYPEMASK;
  if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) return fail("The audio data is not a WAV file.");
  if (info.channels <= 0 || info.samplerate <= 0) return fail("The WAV file has no channels or no sample rate.");

  // Frames a clip may hold under both bounds; past them it is refused.
  const auto channels = static_cast<std::uint64_t>(info.channels);
  // The largest value stands for "no bound". With 2 s at 22050 Hz the time limit gives 44100
  // frames; the test against 1e18 keeps the cast from double within 64 bits.
  std::uint64_t maxFrames = UINT64_MAX;
  if (const double byTime = limits.maxSeconds * info.samplerate; limits.maxSeconds > 0 && byTime < 1e18)
    maxFrames = std::min(maxFrames, static_cast<std::uint64_t>(byTime));
  // A frame takes 4 bytes per channel once decoded, so 64 MiB of stereo is 67108864 / 8 = 8388608
  // frames.
  if (limits.maxSampleBytes > 0) maxFrames = std::min(maxFrames, limits.maxSampleBytes / (sizeof(float) * channels));
  // Runs only after a limit has lowered maxFrames, so at least one bound is set and the sentence
  // has an ending.
  auto tooLong = [&](std::uint64_t frames, bool declared) {
    const double seconds = static_cast<double>(frames) / info.samplerate;
    // The byte count stays at UINT64_MAX where the product would wrap around, so a huge declared
    // length is not reported as a small one.
    const std::uint64_t sampleBytes =
        frames > UINT64_MAX / (sizeof(float) * channels) ? UINT64_MAX : frames * channels * sizeof(float);
    std::string what = declared ? "The WAV file declares " : "The WAV file holds more than ";
    what += fmt::format("{:.1f} s of audio ({} of samples once decoded)", seconds, ByteSize(sampleBytes));
    std::string bounds;
    if (limits.maxSeconds > 0) bounds = fmt::format("last at most {:g} s", limits.maxSeconds);
    if (limits.maxSampleBytes > 0)
      bounds += (bounds.empty() ? "" : " and ") + ("hold at most " + ByteSize(limits.maxSampleBytes) + " of samples");
    return fail(what + "; a clip may " + bounds + ".", true);
  };
  // The header's frame count can lie in damaged files; it is trusted only to
  // refuse early and to size the buffer, and reading goes on until the data ends.
  const bool declared = info.frames > 0 && info.frames != SF_COUNT_MAX;
  if (declared && static_cast<std::uint64_t>(info.frames) > maxFrames)
    return tooLong(static_cast<std::uint64_t>(info.frames), true);

  AudioClip clip;
  clip.sampleRate = info.samplerate;
  clip.channels = info.channels;
  // Within bounds only: without them a lying header would size the buffer.
  if (declared && maxFrames != UINT64_MAX)
    clip.samples.reserve(static_cast<std::size_t>(static_cast<std::uint64_t>(info.frames) * channels));
  std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(info.channels));
  std::uint64_t frames = 0;
  sf_count_t got;
  while ((got = sf_readf_float(sf, chunk.data(), kChunkFrames)) > 0) {
    // Relaxed order is enough, since the flag guards no other data.
    if (limits.cancelled && limits.cancelled->load(std::memory_order_relaxed)) return fail("The decoding was stopped.");
    frames += static_cast<std::uint64_t>(got);
    // Checked before the insert, so the chunk that passes the bound is never added to the clip.
    if (frames > maxFrames) return tooLong(frames, false);
    clip.samples.insert(clip.samples.end(), chunk.begin(),
                        chunk.begin() + static_cast<std::ptrdiff_t>(got * info.channels));
  }
  out.clip = std::move(clip);
  return out;
}

}  // namespace platform
