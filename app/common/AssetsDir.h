#pragma once
// Where the program's read-only files (scenes/, demo/, backend/, packages/)
// are when no --assets folder is given.

#include <string>

namespace app {

// An installed copy wins: "assets" beside the executable, or
// <prefix>/share/vstudio/assets for <prefix>/bin/vstudio. Otherwise the
// source tree the program was built from.
[[nodiscard]] std::string FindAssetsDir();

}  // namespace app
