#include <engine/core/ComponentRegistry.h>

namespace runtime {

void RegisterBootstrapComponents(engine::ComponentRegistry& registry) { (void)registry; }

}  // namespace runtime
