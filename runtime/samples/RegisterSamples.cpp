/*
 * Puts both sample component types into the registry the caller passes in, one Register call for
 * each.
 */
#include <runtime/samples/CaveMapGenerator.h>
#include <runtime/samples/Cube.h>
#include <runtime/samples/Samples.h>

#include <engine/core/ComponentRegistry.h>

namespace runtime {

void RegisterSampleComponents(engine::ComponentRegistry& registry) {
  registry.Register<CaveMapGenerator>();
  registry.Register<Cube>();
}

}  // namespace runtime
