/*
 * Builds PNG and WAV data in memory for the tests and reads or resets the process's peak memory
 * through /proc. The plain WAV is written field by field, while the GSM one starts from a short
 * file made by libsndfile, whose first block is repeated and whose size fields are then patched.
 */
#include <tests/support/MediaFixtures.h>

#include <platform/bytes/LittleEndian.h>
#include <platform/fs/FileSystem.h>
#include <platform/image/PngWriter.h>

#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace testsupport {

namespace {

// The caller makes sure that four bytes exist from `at` on; the last byte is taken first because
// it is the most significant.
std::uint32_t Le32At(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

void SetLe32At(std::string& b, std::size_t at, std::uint32_t v) {
  std::string le;
  platform::PutLe32(le, v);
  b.replace(at, 4, le);
}

// Takes the first line that starts with `key`. std::stoull skips the blanks before the number and
// stops at the unit after it; a key that is not there gives 0.
std::uint64_t StatusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::strlen(key)));
  return 0;
}

}  // namespace

std::string OrangePng(int width, int height) {
  return platform::EncodePng(platform::FlatImage(width, height, 0xFF, 0xA5, 0x00)).value_or("");
}

std::string PcmWav8(int rate, int channels, double seconds) {
  const auto frames = static_cast<std::uint64_t>(rate * seconds);
  const std::uint64_t data = frames * static_cast<std::uint64_t>(channels);
  std::string out = "RIFF";
  // 36 is what follows this field before the samples: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data header.
  platform::PutLe32(out, static_cast<std::uint32_t>(36 + data));
  out += "WAVEfmt ";
  platform::PutLe32(out, 16);
  platform::PutLe16(out, 1);
  platform::PutLe16(out, static_cast<std::uint16_t>(channels));
  platform::PutLe32(out, static_cast<std::uint32_t>(rate));
  platform::PutLe32(out, static_cast<std::uint32_t>(rate * channels));
  platform::PutLe16(out, static_cast<std::uint16_t>(channels));
  platform::PutLe16(out, 8);
  out += "data";
  platform::PutLe32(out, static_cast<std::uint32_t>(data));
  // 8-bit WAV samples are unsigned, so silence is the midpoint 0x80 and not zero.
  out.append(data, '\x80');
  return out;
}

std::string GsmWav(const std::string& folder, std::uint64_t bytes) {
  const std::string path = folder + "/second.wav";
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_GSM610;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return {};
  std::vector<short> tone(8000);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<short>(static_cast<int>(i * 37 % 2000) - 1000);
  sf_write_short(file, tone.data(), static_cast<sf_count_t>(tone.size()));
  // Closing completes the file, so it has to come before the bytes are read back.
  sf_close(file);
  std::string wav = platform::fs::ReadFile(path).value_or("");

  // Chunks after "WAVE": fmt, fact, data. The data is whole 65-byte blocks.
  std::size_t at = 12, factAt = 0, dataAt = 0;
  // The bound keeps the eight-byte chunk header, and so the size read by Le32At, inside the
  // buffer.
  while (at + 8 <= wav.size()) {
    const std::string id = wav.substr(at, 4);
    if (id == "fact") factAt = at;
    if (id == "data") {
      dataAt = at;
      break;
    }
    at += 8 + Le32At(wav, at + 4);
  }
  constexpr std::size_t kBlock = 65;
  constexpr std::uint32_t kBlockFrames = 320;
  if (!factAt || !dataAt || wav.size() < dataAt + 8 + kBlock) return {};
  const std::string block = wav.substr(dataAt + 8, kBlock);
  std::string out = wav.substr(0, dataAt + 8);
  // Only whole blocks fit: with a 60-byte header, 1000 bytes give 940 / 65 = 14 blocks, or 4480
  // audio frames.
  const std::uint64_t blocks = bytes > out.size() ? (bytes - out.size()) / kBlock : 1;
  out.reserve(out.size() + blocks * kBlock);
  for (std::uint64_t i = 0; i < blocks; ++i) out += block;
  // The copied header still describes the short file, so the RIFF size, the frame count and the
  // data size must all follow the new block count.
  SetLe32At(out, 4, static_cast<std::uint32_t>(out.size() - 8));
  SetLe32At(out, factAt + 8, static_cast<std::uint32_t>(blocks * kBlockFrames));
  SetLe32At(out, dataAt + 4, static_cast<std::uint32_t>(blocks * kBlock));
  platform::fs::WriteFile(folder + "/long.wav", out);
  return out;
}

std::uint64_t PeakMemoryBytes() { return StatusKiB("VmHWM:") * 1024; }

// Writing 5 makes Linux lower VmHWM to the current resident size; the temporary stream flushes
// when the statement ends.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace testsupport
