#pragma once
// `vstudio sample NAME [options]`: runs a sample scene headless and prints
// what it built. `vstudio sample cave` generates the cave map, presses the
// given keys one per frame and prints the map read back from its objects.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Logger;
}

namespace app {

// `args` are the words after "sample". Returns the exit status: 0 when the
// sample ran, 1 when it could not (no sample scene, no map built), 2 for
// wrong usage. The engine log goes to `logger` (standard error when null).
int SampleCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  std::shared_ptr<platform::Logger> logger = nullptr);
int SampleCommand(const std::vector<std::string>& args);

}  // namespace app
