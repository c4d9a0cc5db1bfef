#pragma once
// The studio backend on a simulator: the room descriptor call and the package
// files under the resource base, configured from a rooms file. Used by
// `vstudio backend` and by the demo.

#include <backend/Simulator.h>

#include <memory>
#include <string>

namespace app {

// Installs the studio routes on `sim` (before or after it starts). The result
// keeps them working: hold it as long as the simulator serves. nullptr with a
// sentence in *error when the rooms file or the packages cannot be used.
[[nodiscard]] std::shared_ptr<void> InstallDemoBackend(backend::Simulator& sim, const std::string& roomsFile,
                                                       const std::string& assetsDir, std::string* error);

// <assets>/backend/rooms.json: the demo room.
[[nodiscard]] std::string DefaultRoomsFile(const std::string& assetsDir);

}  // namespace app
