/*
 * Checks what MakeEngine adds to a bare Engine: the systems, the built-in component types and the
 * tracking of background jobs. Two tables list the systems and the component names, and both are
 * run against a made engine, where every entry must be found, and against a bare one, where none
 * may be. A system that was never installed makes System<T>() throw std::logic_error, and a second
 * Install of the same type throws it too.
 */
#include <engine/anim/AnimatorSystem.h>
#include <engine/bundle/AssetBundleRegistry.h>
#include <engine/compose/EngineSetup.h>
#include <engine/core/Engine.h>
#include <engine/gui/Gui.h>
#include <engine/input/PointerDispatcher.h>
#include <engine/media/AudioSystem.h>
#include <engine/media/VideoSystem.h>
#include <engine/net/DecodeSystem.h>
#include <engine/physics/PhysicsSystem.h>
#include <engine/render/ParticleSimulation.h>
#include <engine/snapshot/SceneSnapshot.h>
#include <engine/task/BackgroundJob.h>
#include <engine/tween/TweenSystem.h>
#include <engine/ui/TextMeasure.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace engine;

// Each call gives a logger of its own, so the engines don't share one, and the fixed seed makes
// their random numbers repeatable.
EngineOptions Quiet() {
  EngineOptions o;
  o.logger = std::make_shared<platform::Logger>();
  o.randomSeed = 1;
  return o;
}

// Every system a facility is reached through, each looked up on `e`.
const std::vector<std::pair<const char*, std::function<void(Engine&)>>> kSystems = {
    {"TextMeasure", [](Engine& e) { e.System<TextMeasure>(); }},
    {"PointerDispatcher", [](Engine& e) { e.System<PointerDispatcher>(); }},
    {"AnimatorSystem", [](Engine& e) { e.System<AnimatorSystem>(); }},
    {"AudioSystem", [](Engine& e) { e.System<AudioSystem>(); }},
    {"AssetBundleRegistry", [](Engine& e) { e.System<AssetBundleRegistry>(); }},
    {"TweenSystem", [](Engine& e) { e.System<TweenSystem>(); }},
    {"ParticleSimulation", [](Engine& e) { e.System<ParticleSimulation>(); }},
    {"Gui", [](Engine& e) { e.System<Gui>(); }},
    {"PhysicsSystem", [](Engine& e) { e.System<PhysicsSystem>(); }},
    {"SceneSnapshot", [](Engine& e) { e.System<SceneSnapshot>(); }},
    {"VideoSystem", [](Engine& e) { e.System<VideoSystem>(); }},
    {"DecodeSystem", [](Engine& e) { e.System<DecodeSystem>(); }},
};

// The scene type names of the engine's own components.
const char* const kComponents[] = {"Canvas",         "Text",        "Image",         "RawImage",
                                   "Slider",         "Button",      "InputField",    "ContentSizeFitter",
                                   "GifPlayer",      "AudioSource", "VideoPlayer",   "Animator",
                                   "ParticleSystem", "Light",       "Camera",        "GraphicRaycaster",
                                   "EventSystem",    "BoxCollider", "SphereCollider"};

TEST(EngineSetup, AMadeEngineHasEverySystemAndComponentOfTheEngine) {
  auto e = MakeEngine(Quiet());
  for (const auto& [name, lookUp] : kSystems) EXPECT_NO_THROW(lookUp(*e)) << name;
  for (const char* type : kComponents) EXPECT_TRUE(e->registry().Has(type)) << type;
}

TEST(EngineSetup, TheCoreAloneKnowsNoFacilityAndSaysSoByName) {
  Engine core(Quiet());
  for (const char* type : kComponents) EXPECT_FALSE(core.registry().Has(type)) << type;
  for (const auto& [name, lookUp] : kSystems) {
    // The lookup must throw, so getting past it is the failure. The message has to hold the
    // qualified type name, such as "engine::Gui", so the names in kSystems must match the types
    // exactly.
    try {
      lookUp(core);
      ADD_FAILURE() << name << " was found in an engine that never installed it";
    } catch (const std::logic_error& error) {
      EXPECT_NE(std::string(error.what()).find(std::string("engine::") + name), std::string::npos) << error.what();
    }
  }
  // Objects and the frame still work without any facility.
  GameObject* o = core.CreateObject("Plain");
  core.Tick(0.1);
  EXPECT_EQ(core.Find("Plain"), o);
  core.Destroy(o);
  // Destroy takes effect in the tick, so the object is looked up after it.
  core.Tick(0.1);
  EXPECT_EQ(core.Find("Plain"), nullptr);
}

TEST(EngineSetup, ASystemTypeIsInstalledOnce) {
  auto e = MakeEngine(Quiet());
  EXPECT_THROW(Gui::Install(*e), std::logic_error);
  EXPECT_THROW(PhysicsSystem::Install(*e), std::logic_error);
  // The refused second Install must leave the first Gui in place.
  EXPECT_NO_THROW(e->System<Gui>());
}

// What drivers that run frames back to back ask of the systems: a running
// background job is busy until it ends; the core alone knows of none.
TEST(EngineSetup, ARunningBackgroundJobKeepsTheSystemsBusyUntilItEnds) {
  auto e = MakeEngine(Quiet());
  Engine core(Quiet());
  EXPECT_FALSE(e->SystemsBusy());
  // Declared before job, which reads it by reference, so it is destroyed after the job.
  std::atomic<bool> release{false};
  BackgroundJob job([&](const std::atomic<bool>&) {
    while (!release.load()) std::this_thread::yield();
  });
  // The job is handed to neither engine, yet the made one has to notice it. These checks are
  // EXPECT and not ASSERT because leaving the test before release is set would leave the job
  // spinning.
  EXPECT_TRUE(e->SystemsBusy());
  EXPECT_FALSE(core.SystemsBusy());
  release = true;
  // Bounded to 200 waits, so the loop ends even if the engine stays busy, and the check after it
  // then fails.
  for (int i = 0; i < 200 && e->SystemsBusy(); ++i) e->WaitForSystemWork(50);  // returns once the job ended
  EXPECT_FALSE(e->SystemsBusy());
  EXPECT_TRUE(job.Done());
}

}  // namespace
