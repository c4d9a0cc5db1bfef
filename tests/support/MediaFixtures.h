#pragma once
// Media files made on the spot for tests of what decoding an answer may
// cost, and the process's memory as those tests bound it.

#include <cstdint>
#include <string>

namespace testsupport {

// An RGBA PNG, every pixel opaque orange.
std::string OrangePng(int width, int height);

// An 8-bit PCM WAV of silence.
std::string PcmWav8(int rate, int channels, double seconds);

// A GSM 6.10 WAV (8 kHz mono, 10:1 against 16-bit PCM) of about `bytes`
// bytes: one second encoded by libsndfile into `folder`, its blocks repeated.
// 31 MiB of it unfold into five and a half hours of audio. Empty when
// libsndfile cannot write it.
std::string GsmWav(const std::string& folder, std::uint64_t bytes);

// The peak resident memory of this process since the last reset (VmHWM).
std::uint64_t PeakMemoryBytes();
// Starts the peak over from what is resident now.
void ResetPeakMemory();

}  // namespace testsupport
