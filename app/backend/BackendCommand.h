#pragma once
// `vstudio backend`: the backend simulator on its own, for a runtime (or a
// test) to point at. Serves on 127.0.0.1 only, until SIGINT or SIGTERM.

#include <string>
#include <vector>

namespace app {

// `args` are the words after "backend". Prints "listening on URL" as the
// first line of standard output once it serves. Returns the exit status: 0
// after a stop signal, 1 when it cannot serve, 2 for bad arguments.
int BackendCommand(const std::vector<std::string>& args);

}  // namespace app
