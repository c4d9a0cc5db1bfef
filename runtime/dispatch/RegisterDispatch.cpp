/*
 * Registers the dispatch component, so the engine's component registry knows its type.
 */
#include <runtime/dispatch/U3dAppInteractive.h>

#include <engine/core/ComponentRegistry.h>

namespace runtime {

void RegisterDispatchComponents(engine::ComponentRegistry& registry) { registry.Register<U3dAppInteractive>(); }

}  // namespace runtime
