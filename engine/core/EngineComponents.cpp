/*
 * Registers the built-in UI component types with a registry and adds the UI layout system to an
 * engine. AddSystem rejects a type installed twice, so InstallEngineSystems runs once per engine.
 */
#include <engine/core/ComponentRegistry.h>
#include <engine/core/Engine.h>
#include <engine/ui/Ui.h>

namespace engine {

std::shared_ptr<FrameSystem> MakeUiLayoutSystem(Engine& engine);

void RegisterEngineComponents(ComponentRegistry& registry) {
  registry.Register<Canvas>();
  registry.Register<Text>();
  registry.Register<Image>();
  registry.Register<RawImage>();
  registry.Register<Slider>();
  registry.Register<Button>();
  registry.Register<ContentSizeFitter>();
}

void InstallEngineSystems(Engine& engine) { engine.AddSystem(MakeUiLayoutSystem(engine)); }

}  // namespace engine
