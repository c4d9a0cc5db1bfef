/*
 * Writes 16-bit PCM WAV, either as a string in memory or as a file that grows. Both ways share
 * Header and PutSamples. The file writer starts with a header whose data size is 0, appends
 * samples, and from time to time goes back to patch the two size fields from dataBytes_; Close
 * patches them a last time.
 */
#include <platform/audio/WavWriter.h>

#include <platform/bytes/LittleEndian.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

namespace {

constexpr std::uint32_t kHeaderBytes = 44;
// A RIFF size field holds 32 bits; a longer recording keeps the largest size.
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - kHeaderBytes;

// Builds the 44 header bytes. One second of 22050 Hz mono has 44100 data bytes, so the RIFF size
// is 36 + 44100 = 44136, the byte rate 44100 and the block size 2. WriteSizes relies on the sizes
// standing at offsets 4 and 40.
std::string Header(int sampleRate, int channels, std::uint64_t dataBytes) {
  const auto data = static_cast<std::uint32_t>(std::min(dataBytes, kMaxDataBytes));
  std::string out = "RIFF";
  PutLe32(out, kHeaderBytes - 8 + data);
  out += "WAVEfmt ";
  PutLe32(out, 16);
  PutLe16(out, 1);  // PCM
  PutLe16(out, static_cast<std::uint16_t>(channels));
  PutLe32(out, static_cast<std::uint32_t>(sampleRate));
  PutLe32(out, static_cast<std::uint32_t>(sampleRate * channels * 2));
  PutLe16(out, static_cast<std::uint16_t>(channels * 2));
  PutLe16(out, 16);
  out += "data";
  PutLe32(out, data);
  return out;
}

// Scales by 32767 on both sides, so -32768 is never produced; 0.5 becomes 16384. The negated test
// catches NaN, which fails every comparison and must not reach lround.
std::int16_t ToPcm16(float s) {
  if (!(s > -1.0f)) return -32767;  // also NaN
  if (s >= 1.0f) return 32767;
  return static_cast<std::int16_t>(std::lround(s * 32767.0f));
}

void PutSamples(std::string& out, std::span<const float> samples) {
  for (float s : samples) PutLe16(out, static_cast<std::uint16_t>(ToPcm16(s)));
}

}  // namespace

std::string EncodeWav16(int sampleRate, int channels, std::span<const float> samples) {
  // The span counts the samples of all channels, so two bytes for each is the whole data size.
  std::string out = Header(sampleRate, channels, samples.size() * 2);
  PutSamples(out, samples);
  return out;
}

std::string EncodeWav16(int sampleRate, int channels, std::span<const std::int16_t> samples) {
  std::string out = Header(sampleRate, channels, samples.size() * 2);
  for (std::int16_t s : samples) PutLe16(out, static_cast<std::uint16_t>(s));
  return out;
}

WavFileWriter::~WavFileWriter() { Close(); }

bool WavFileWriter::Open(const std::string& path, int sampleRate, int channels, std::string* error) {
  // Finishes a recording that is still open before its handle is replaced.
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    if (error) *error = "The audio file '" + path + "' cannot be created: " + std::strerror(errno);
    return false;
  }
  channels_ = channels;
  dataBytes_ = 0;
  sizesWrittenAt_ = 0;
  const std::string header = Header(sampleRate, channels, 0);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
    if (error) *error = "The audio file '" + path + "' cannot be written: " + std::strerror(errno);
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

bool WavFileWriter::Append(std::span<const float> samples) {
  if (!file_) return false;
  std::string bytes;
  bytes.reserve(samples.size() * 2);
  PutSamples(bytes, samples);
  // A short write returns before dataBytes_ grows, so the sizes in the header do not count it.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return false;
  dataBytes_ += bytes.size();
  // Sizes kept current about once a second of 22 kHz audio, so a run that
  // is killed still leaves a file that plays up to there.
  if (dataBytes_ - sizesWrittenAt_ >= 1u << 16) WriteSizes();
  return true;
}

void WavFileWriter::WriteSizes() {
  if (!file_) return;
  // The rate can be 0 here because only the size bytes of this header are used.
  const std::string header = Header(0, channels_, dataBytes_);
  long end = std::ftell(file_);
  // Only the two size fields: the format fields were right from the start.
  std::fseek(file_, 4, SEEK_SET);
  std::fwrite(header.data() + 4, 1, 4, file_);
  std::fseek(file_, 40, SEEK_SET);
  std::fwrite(header.data() + 40, 1, 4, file_);
  // Back to the end, or the next Append would overwrite the first samples.
  std::fseek(file_, end, SEEK_SET);
  std::fflush(file_);
  sizesWrittenAt_ = dataBytes_;
}

// The sizes must be written while the file is open. Clearing file_ makes a second call harmless,
// as when the destructor follows an explicit Close; dataBytes_ stays, so frames() still answers.
void WavFileWriter::Close() {
  if (!file_) return;
  WriteSizes();
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace platform
