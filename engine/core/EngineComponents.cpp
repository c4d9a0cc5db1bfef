#include <engine/core/ComponentRegistry.h>

namespace engine {

// The engine's own component types join here as they are written.
void RegisterEngineComponents(ComponentRegistry& registry) { (void)registry; }

}  // namespace engine
