#pragma once
// Size caps and the stall limit for web requests, by what the answer is, and
// what a picture or clip decoded from an answer may hold. The engine reads
// them as a service (Engine::Service<NetLimits>); without one the defaults
// apply.

#include <cstdint>

namespace engine {

enum class AnswerKind {
  Api,      // backend API answers: JSON documents
  Media,    // pictures, speech clips
  Package,  // resource package archives, streamed to a file
};

struct NetLimits {
  std::uint64_t apiBytes = std::uint64_t{1} << 20;
  std::uint64_t mediaBytes = std::uint64_t{32} << 20;
  std::uint64_t packageBytes = std::uint64_t{512} << 20;
  // A transfer that moves less than stallBytesPerSecond for this long fails;
  // packages have no other time limit, so a slow link still gets there.
  long stallSeconds = 30;
  long stallBytesPerSecond = 1024;
  // Decoded RGBA of every picture from an answer alive at once: a 4096 x
  // 4096 picture takes 64 MiB of it.
  std::uint64_t pictureBytes = std::uint64_t{256} << 20;
  // A speech clip is a sentence; ten minutes and 64 MiB of float samples are
  // far beyond one, and far below what a compressed WAV can unfold into.
  double audioSeconds = 600;
  std::uint64_t audioSampleBytes = std::uint64_t{64} << 20;

  std::uint64_t Cap(AnswerKind kind) const {
    switch (kind) {
      case AnswerKind::Api: return apiBytes;
      case AnswerKind::Media: return mediaBytes;
      case AnswerKind::Package: return packageBytes;
    }
    return apiBytes;
  }
};

}  // namespace engine
