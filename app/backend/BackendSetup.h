#pragma once
// The studio backend on a simulator: the room descriptor call, the package
// files under the resource base, configured from a rooms file, and the
// speech service. Used by `vstudio backend` and by the demo.

#include <backend/Simulator.h>

#include <memory>
#include <string>

namespace backend {
class StudioBackend;
}

namespace app {

// What the built-in speech service takes; the demo configures the runtime
// with them. Test values of the real service's shapes, not secrets.
inline constexpr char kDemoSpeechCuid[] = "1000000000000001";
inline constexpr char kDemoSpeechToken[] = "24.0123456789abcdef0123456789abcdef.259200000.1700000000.282335-10000001";

// Installs the studio and speech routes on `sim` (before or after it starts); package
// folders are relative to the rooms file, generated art is taken from
// `artFolder`. The result keeps the routes working: hold it as long as the
// simulator serves. nullptr with a sentence in *error when the rooms file
// cannot be used.
[[nodiscard]] std::shared_ptr<void> InstallDemoBackend(backend::Simulator& sim, const std::string& roomsFile,
                                                       const std::string& artFolder, std::string* error);

// The studio backend inside what InstallDemoBackend returned (its comment
// clock can then follow a runtime's).
[[nodiscard]] backend::StudioBackend& InstalledStudio(const std::shared_ptr<void>& installed);

// <assets>/backend/rooms.json: the demo room.
[[nodiscard]] std::string DefaultRoomsFile(const std::string& assetsDir);

}  // namespace app
