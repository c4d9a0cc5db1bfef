#pragma once
// The sample components (the cave map generator, the hover label).

namespace engine {
class ComponentRegistry;
}

namespace runtime {

void RegisterSampleComponents(engine::ComponentRegistry& registry);

}  // namespace runtime
