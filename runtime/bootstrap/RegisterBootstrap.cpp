/*
 * Registers the bootstrap component types with the registry passed in, keeping no state of its
 * own.
 */
#include <runtime/bootstrap/LoadScene.h>
#include <runtime/bootstrap/Progress.h>

#include <engine/core/ComponentRegistry.h>

namespace runtime {

void RegisterBootstrapComponents(engine::ComponentRegistry& registry) {
  registry.Register<LoadScene>();
  registry.Register<Progress>();
}

}  // namespace runtime
