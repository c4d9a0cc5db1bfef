#pragma once
// 16-bit PCM WAV output: a whole file in memory (speech answers), or a file
// written as the samples come (a recording of what the runtime played).

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace platform {

// Samples are interleaved floats in [-1, 1]; values outside are clipped.
std::string EncodeWav16(int sampleRate, int channels, std::span<const float> samples);
std::string EncodeWav16(int sampleRate, int channels, std::span<const std::int16_t> samples);

class WavFileWriter {
 public:
  WavFileWriter() = default;
  ~WavFileWriter();  // closes: the file is complete
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  // Creates or replaces the file; false with a sentence in *error.
  bool Open(const std::string& path, int sampleRate, int channels, std::string* error);
  // False once a write failed (the disk is full); what was written stays readable.
  bool Append(std::span<const float> samples);
  void Close();
  bool isOpen() const { return file_ != nullptr; }
  std::uint64_t frames() const { return dataBytes_ / (2u * static_cast<unsigned>(channels_)); }

 private:
  void WriteSizes();  // the header's sizes for what is written so far

  std::FILE* file_ = nullptr;
  int channels_ = 1;
  std::uint64_t dataBytes_ = 0;
  std::uint64_t sizesWrittenAt_ = 0;
};

}  // namespace platform
