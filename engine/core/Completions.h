#pragma once
// Where the results of work done off the frame thread (unpacking an archive,
// a video player's decoder) enter the frame. Work asks here instead of
// reading its own flag, so that a session recording can note the frame in
// which each result arrived and a replay can make it arrive in that frame
// again. The engine's own instance simply passes the truth through.
//
// Numbers count the pieces of work of one kind from 1, in the order Open is
// called on the frame thread; a replay that follows its recording opens them
// in the same order and so gets the same numbers.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Completions {
 public:
  virtual ~Completions() = default;

  std::uint64_t Open(std::string_view kind);  // the next number of `kind`

  // Work that a replay does again (unpacking): whether the frame may see it
  // ended now. `done` says whether it really has; `waitDone` blocks until it
  // has, for a replay whose recorded frame comes before the work is through.
  virtual bool Ended(std::string_view kind, std::uint64_t number, bool done, const std::function<void()>& waitDone);

  // Events that a replay does not make again (a video player's "open",
  // "finish", "error: ..." with what they carry): the next event of this
  // piece of work that the frame takes now. Live it is poll()'s answer; a
  // replay hands out the recorded events of the frame and never polls.
  using Poll = std::function<std::optional<std::string>()>;
  virtual std::optional<std::string> Next(std::string_view kind, std::uint64_t number, const Poll& poll);

  // True in a replay: work whose events come from the recording should not
  // start its real counterpart (a video player opens no media).
  virtual bool replaying() const { return false; }

 private:
  std::map<std::string, std::uint64_t, std::less<>> opened_;
};

}  // namespace engine
