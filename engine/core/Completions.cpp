/*
 * Live answers for work done off the frame thread: Ended returns done without calling waitDone,
 * and Next polls at most once.
 */
#include <engine/core/Completions.h>

namespace engine {

std::uint64_t Completions::Open(std::string_view kind) {
  auto it = opened_.find(kind);
  // A new kind starts at 0, so its first Open returns 1.
  if (it == opened_.end()) it = opened_.emplace(std::string(kind), 0).first;
  return ++it->second;
}

bool Completions::Ended(std::string_view, std::uint64_t, bool done, const std::function<void()>&) { return done; }

std::optional<std::string> Completions::Next(std::string_view, std::uint64_t, const Poll& poll) {
  return poll ? poll() : std::nullopt;
}

}  // namespace engine
