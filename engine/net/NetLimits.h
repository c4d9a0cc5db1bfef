#pragma once
// Size caps and the stall limit for web requests, by what the answer is. The
// engine reads them as a service (Engine::Service<NetLimits>); without one
// the defaults apply.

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
