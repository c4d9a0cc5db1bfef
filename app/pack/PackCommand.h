#pragma once
// `vstudio pack SOURCE_DIR ARCHIVE`: builds a resource package archive from
// a folder of bundle files, directory entries included, as the loading scene
// expects to unpack it, with the generated models and icons it names
// (--art ENTRY=FILE) added as the demo backend adds them.

#include <string>
#include <vector>

namespace app {

// `args` are the words after "pack". Returns the exit status: 0 when the
// archive was written, 1 when it could not be, 2 for wrong usage. Messages go
// to stdout and stderr.
int RunPack(const std::vector<std::string>& args);

}  // namespace app
