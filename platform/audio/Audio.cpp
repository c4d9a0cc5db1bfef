#include <platform/audio/Audio.h>

#include <cstdio>

#include <sndfile.h>

namespace platform {

namespace {

constexpr sf_count_t kChunkFrames = 4096;

struct MemoryFile {
  std::string_view bytes;
  sf_count_t pos = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t size = static_cast<sf_count_t>(f->bytes.size());
  sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? size : 0;
  sf_count_t target = base + offset;
  if (target < 0 || target > size) return -1;
  f->pos = target;
  return f->pos;
}

sf_count_t Read(void* dst, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t left = static_cast<sf_count_t>(f->bytes.size()) - f->pos;
  sf_count_t n = count < left ? count : left;
  if (n <= 0) return 0;
  f->bytes.copy(static_cast<char*>(dst), static_cast<std::size_t>(n), static_cast<std::size_t>(f->pos));
  f->pos += n;
  return n;
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

}  // namespace

double AudioClip::Seconds() const {
  if (sampleRate <= 0 || channels <= 0) return 0.0;
  return static_cast<double>(samples.size() / static_cast<std::size_t>(channels)) / sampleRate;
}

std::optional<AudioClip> DecodeWav(std::string_view bytes, std::string* error) {
  auto fail = [&](std::string text) -> std::optional<AudioClip> {
    if (error) *error = std::move(text);
    return std::nullopt;
  };
  if (bytes.empty()) return fail("The audio data is empty.");

  MemoryFile file{bytes};
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) return fail(std::string("Cannot decode the audio: ") + sf_strerror(nullptr));

  const int major = info.format & SF_FORMAT_TYPEMASK;
  if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) {
    sf_close(sf);
    return fail("The audio data is not a WAV file.");
  }
  if (info.channels <= 0 || info.samplerate <= 0) {
    sf_close(sf);
    return fail("The WAV file has no channels or no sample rate.");
  }

  AudioClip clip;
  clip.sampleRate = info.samplerate;
  clip.channels = info.channels;
  // The header's frame count can lie in damaged files; read until the data ends.
  std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(info.channels));
  sf_count_t got;
  while ((got = sf_readf_float(sf, chunk.data(), kChunkFrames)) > 0) {
    clip.samples.insert(clip.samples.end(), chunk.begin(),
                        chunk.begin() + static_cast<std::ptrdiff_t>(got * info.channels));
  }
  sf_close(sf);
  return clip;
}

}  // namespace platform
