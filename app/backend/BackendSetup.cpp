#include <app/backend/BackendSetup.h>

namespace app {

std::shared_ptr<void> InstallDemoBackend(backend::Simulator& sim, const std::string& roomsFile,
                                         const std::string& assetsDir, std::string* error) {
  (void)sim;
  (void)roomsFile;
  (void)assetsDir;
  if (error) *error = "The studio backend is not available yet.";
  return nullptr;
}

std::string DefaultRoomsFile(const std::string& assetsDir) { return assetsDir + "/backend/rooms.json"; }

}  // namespace app
