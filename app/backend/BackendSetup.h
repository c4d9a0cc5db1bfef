#pragma once
// The studio backend on a simulator: the room descriptor call and the package
// files under the resource base, configured from a rooms file. Used by
// `vstudio backend` and by the demo.

#include <backend/Simulator.h>

#include <memory>
#include <string>

namespace app {

// Installs the studio routes on `sim` (before or after it starts); package
// folders are relative to the rooms file. The result keeps the routes
// working: hold it as long as the simulator serves. nullptr with a sentence
// in *error when the rooms file cannot be used.
[[nodiscard]] std::shared_ptr<void> InstallDemoBackend(backend::Simulator& sim, const std::string& roomsFile,
                                                       std::string* error);

// <assets>/backend/rooms.json: the demo room.
[[nodiscard]] std::string DefaultRoomsFile(const std::string& assetsDir);

}  // namespace app
