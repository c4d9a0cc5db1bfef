#include <engine/core/ComponentRegistry.h>

namespace runtime {

void RegisterStudioComponents(engine::ComponentRegistry& registry) { (void)registry; }

}  // namespace runtime
