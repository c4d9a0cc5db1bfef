#pragma once
// A fault of the backend simulator as `vstudio backend --fault` takes it:
// PATH:WHAT[,WHAT...], where WHAT is status=CODE, delay=MS, drop,
// truncate=BYTES or times=N ("/api/room:status=503,times=2"). The path
// covers the paths below it, as Simulator::SetFault says.

#include <backend/Simulator.h>

#include <string>
#include <string_view>

namespace app {

struct FaultFlag {
  std::string path;
  backend::Fault fault;
};

// False with one sentence in *error naming the part that is wrong.
[[nodiscard]] bool ParseFaultFlag(std::string_view text, FaultFlag* out, std::string* error);

}  // namespace app
