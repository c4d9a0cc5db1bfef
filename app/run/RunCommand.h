#pragma once
// `vstudio run`: the runtime for a host application, in real time, speaking
// the line protocol (app/protocol/HostProtocol.h) on standard input and output.

#include <string>
#include <vector>

namespace app {

// `args` are the words after "run". Returns the exit status: 0 after a clean
// stop (quit line, end of input, SIGINT, SIGTERM), 1 when the runtime cannot
// start, 2 for bad settings.
int RunCommand(const std::vector<std::string>& args);

}  // namespace app
