#include <app/backend/BackendSetup.h>

// The studio routes come with their own library piece; a build without it
// still has the simulator and says so.
#if __has_include(<backend/StudioBackend.h>)
#include <backend/StudioBackend.h>
#define VSTUDIO_HAS_STUDIO_BACKEND 1
#endif

namespace app {

std::shared_ptr<void> InstallDemoBackend(backend::Simulator& sim, const std::string& roomsFile, std::string* error) {
#ifdef VSTUDIO_HAS_STUDIO_BACKEND
  auto studio = std::make_shared<backend::StudioBackend>();
  if (!studio->LoadRoomsFile(roomsFile, error)) return nullptr;
  studio->Install(sim);
  return studio;
#else
  (void)sim;
  (void)roomsFile;
  if (error) *error = "The studio backend is not available yet.";
  return nullptr;
#endif
}

std::string DefaultRoomsFile(const std::string& assetsDir) { return assetsDir + "/backend/rooms.json"; }

}  // namespace app
