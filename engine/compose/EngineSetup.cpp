/*
 * Builds a ready engine: constructs the core, fills its component registry, then installs the
 * systems. Component types come first, so a system can already create components by name while it
 * is being installed. The caller owns the finished engine.
 */
#include <engine/compose/EngineSetup.h>

#include <engine/anim/Animator.h>
#include <engine/anim/AnimatorSystem.h>
#include <engine/bundle/AssetBundleRegistry.h>
#include <engine/core/ComponentRegistry.h>
#include <engine/gui/Gui.h>
#include <engine/input/EventSystem.h>
#include <engine/input/GraphicRaycaster.h>
#include <engine/input/PointerDispatcher.h>
#include <engine/media/AudioSource.h>
#include <engine/media/AudioSystem.h>
#include <engine/media/GifPlayer.h>
#include <engine/media/VideoPlayer.h>
#include <engine/media/VideoSystem.h>
#include <engine/model/ModelInstance.h>
#include <engine/model/ModelSystem.h>
#include <engine/net/DecodeSystem.h>
#include <engine/physics/Collider.h>
#include <engine/physics/MouseEvents.h>
#include <engine/physics/PhysicsSystem.h>
#include <engine/render/Camera.h>
#include <engine/render/Light.h>
#include <engine/render/MeshRenderer.h>
#include <engine/render/ParticleSimulation.h>
#include <engine/render/ParticleSystem.h>
#include <engine/snapshot/SceneSnapshot.h>
#include <engine/task/JobSystem.h>
#include <engine/tween/TweenSystem.h>
#include <engine/ui/InputField.h>
#include <engine/ui/RectMask2D.h>
#include <engine/ui/TextMeasure.h>
#include <engine/ui/Ui.h>

namespace engine {

namespace {

// Each call stores a factory in a map under the class's kTypeName, so the order here has no
// effect. A second class with the same kTypeName would replace the first, and a name not
// registered makes Create return nullptr.
void RegisterEngineComponents(ComponentRegistry& registry) {
  registry.Register<Canvas>();
  registry.Register<Text>();
  registry.Register<Image>();
  registry.Register<RawImage>();
  registry.Register<Slider>();
  registry.Register<Button>();
  registry.Register<ContentSizeFitter>();
  registry.Register<RectMask2D>();
  registry.Register<GifPlayer>();
  registry.Register<AudioSource>();
  registry.Register<VideoPlayer>();
  registry.Register<Animator>();
  registry.Register<ParticleSystem>();
  registry.Register<Light>();
  registry.Register<InputField>();
  registry.Register<GraphicRaycaster>();
  registry.Register<EventSystem>();
  registry.Register<Camera>();
  registry.Register<MeshRenderer>();
  registry.Register<BoxCollider>();
  registry.Register<SphereCollider>();
  registry.Register<ModelInstance>();
}

// The order counts within one hook: the engine runs a hook on its systems front to back before the
// frame's next step. AddSystem throws std::logic_error when a type is added twice.
void InstallEngineSystems(Engine& engine) {
  PointerDispatcher::Install(engine);
  InstallUiLayout(engine);
  TextMeasure::Install(engine);
  AnimatorSystem::Install(engine);
  AudioSystem::Install(engine);
  AssetBundleRegistry::Install(engine);
  TweenSystem::Install(engine);
  ParticleSimulation::Install(engine);
  Gui::Install(engine);
  PhysicsSystem::Install(engine);
  MouseEvents::Install(engine);
  SceneSnapshot::Install(engine);
  // WaitForSystemWork gives each system the full timeout in turn, so the waits can add up.
  JobSystem::Install(engine);  // before the video decoders: drivers wait for its work first
  VideoSystem::Install(engine);
  DecodeSystem::Install(engine);
  ModelSystem::Install(engine);
}

}  // namespace

std::unique_ptr<Engine> MakeEngine(EngineOptions options) {
  auto engine = std::make_unique<Engine>(std::move(options));
  RegisterEngineComponents(engine->registry());
  // Systems may keep a reference to the engine, as AssetBundleRegistry does; it sits on the heap,
  // so returning the pointer does not move it.
  InstallEngineSystems(*engine);
  return engine;
}

}  // namespace engine
