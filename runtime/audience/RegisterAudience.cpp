#include <runtime/audience/OutScene.h>

#include <engine/core/ComponentRegistry.h>

namespace runtime {

void RegisterAudienceComponents(engine::ComponentRegistry& registry) { registry.Register<OutScene>(); }

}  // namespace runtime
