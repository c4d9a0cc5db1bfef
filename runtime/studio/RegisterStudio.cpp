#include <runtime/camera/PresenterAnimation.h>
#include <runtime/studio/ABLoad.h>

#include <engine/core/ComponentRegistry.h>

namespace runtime {

void RegisterStudioComponents(engine::ComponentRegistry& registry) {
  registry.Register<ABLoad>();
  // The presenter's control comes with the presenter package, which this
  // subsystem loads.
  registry.Register<PresenterAnimation>();
}

}  // namespace runtime
