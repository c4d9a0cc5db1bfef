#include <app/backend/BackendSetup.h>

#include <backend/StudioBackend.h>

namespace app {

std::shared_ptr<void> InstallDemoBackend(backend::Simulator& sim, const std::string& roomsFile, std::string* error) {
  auto studio = std::make_shared<backend::StudioBackend>();
  if (!studio->LoadRoomsFile(roomsFile, error)) return nullptr;
  studio->Install(sim);
  return studio;
}

std::string DefaultRoomsFile(const std::string& assetsDir) { return assetsDir + "/backend/rooms.json"; }

}  // namespace app
