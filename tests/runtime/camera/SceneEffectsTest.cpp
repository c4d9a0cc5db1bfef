// The studio's decorations on real particle systems, lights and tweens.

#include <tests/support/StudioRuntime.h>

#include <runtime/camera/ChangeLightColor.h>
#include <runtime/camera/FireFirework.h>
#include <runtime/camera/LightRotate.h>
#include <runtime/common/PrefKeys.h>

#include <engine/core/Engine.h>
#include <engine/render/Light.h>
#include <engine/render/ParticleSystem.h>
#include <engine/tween/TweenSystem.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using engine::Vec3;

// Counts the log lines equal to the whole of `text`, not those merely containing it, so a search
// for "烟花效果次数1" would not be met by a line ending in 10. The lines are held in a local so that
// both iterators come from one list.
int InfoLines(testsupport::StudioRuntime& s, const std::string& text) {
  auto lines = s.log().Texts(platform::LogLevel::Info);
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}
int ErrorLines(testsupport::StudioRuntime& s, const std::string& text) {
  auto lines = s.log().Texts(platform::LogLevel::Error);
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

// "Fireworks" with its three tagged children, as the studio has them.
class Fireworks {
 public:
  // Creates all three children whatever the arguments say; `tagged` limits only how many of them
  // get the tag and a particle system. `maxParticles` is indexed without a check, so it needs at
  // least as many entries as there are tagged children. The component goes on last, when the
  // children are in place, and one frame runs before the test body begins.
  explicit Fireworks(int tagged = 3, std::vector<int> maxParticles = {4, 50, 50}) {
    engine::Engine& e = s.engine();
    root = e.CreateObject("Fireworks");
    root->transform().SetPosition({1, 4, 5});
    for (int i = 0; i < 3; ++i) {
      auto* child = e.CreateObject("Firework_" + std::to_string(i + 1), &root->transform());
      child->transform().SetPosition({2.0f * i, 6, 7});
      // An untagged child keeps its name and position but has no entry in `systems`, so with
      // `tagged` = 2 only indices 0 and 1 are valid there.
      if (i >= tagged) continue;
      child->SetTag("firework");
      auto* system = child->AddComponent<engine::ParticleSystem>();
      system->maxParticles = maxParticles[static_cast<size_t>(i)];
      systems.push_back(system);
    }
    fire = root->AddComponent<runtime::FireFirework>();
    s.driver().Frame();
  }
  // Advances 0.1 s a frame. It is declared first because the constructor body builds everything in
  // its engine; the raw pointers below refer to objects living there.
  testsupport::StudioRuntime s{0.1};
  engine::GameObject* root = nullptr;
  std::vector<engine::ParticleSystem*> systems;
  runtime::FireFirework* fire = nullptr;
};

// With period 2 the first volley is due 1 s after the message and the others 2 s apart. The 100
// frames cover 10 s, so volleys at 7 s and 9 s would show up if the count did not end the run.
TEST(Fireworks, CountThreeWithPeriodTwoFiresAtOneThreeAndFiveThenStops) {
  Fireworks f;
  EXPECT_TRUE(f.s.log().Contains("3"));  // the number of tagged objects
  for (auto* system : f.systems) EXPECT_FALSE(system->isPlaying());
  f.s.rt().SendArg("Fireworks", "FireworkCount", 3);
  f.s.rt().SendArg("Fireworks", "PlayFirework", 2);
  // Read before another frame runs, so the volley times below count from the moment of the
  // message.
  const double start = f.s.engine().time().time;
  std::vector<double> volleys;
  const std::string where = "(1.00, 4.00, 5.00)";  // patterns 2 and 3 log the component's position
  int seen = 0;
  for (int frame = 0; frame < 100; ++frame) {
    f.s.driver().Frame();
    // Looks only for the line of the next volley, number seen + 1. It turns up in the frame that
    // fires the volley, so each volley is timed once, at 0.1 s resolution.
    int now = InfoLines(f.s, "烟花效果次数" + std::to_string(seen + 1));
    if (now == 1) {
      volleys.push_back(f.s.engine().time().time - start);
      ++seen;
    }
  }
  ASSERT_EQ(volleys.size(), 3u);
  EXPECT_NEAR(volleys[0], 1, 1e-6);
  EXPECT_NEAR(volleys[1], 3, 1e-6);
  EXPECT_NEAR(volleys[2], 5, 1e-6);
  EXPECT_EQ(InfoLines(f.s, where), 6);  // patterns 2 and 3, three volleys each
  // After the third volley the counter reads 0, not 3, and no timer is left pending.
  EXPECT_EQ(f.fire->volleysFired, 0);
  EXPECT_EQ(f.s.engine().InvocationCount(), 0u);
  // Each child went to its pattern's x, keeping y and z.
  const float xs[] = {-8, -6, -4};
  // The children began at x = 0, 2 and 4, so one that had not been moved would fail here.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.root->transform().GetChild(i)->position(), Vec3(xs[i], 6, 7)) << i;
  // A count of 0 fires nothing: the next frame cancels the timers.
  f.s.rt().SendArg("Fireworks", "FireworkCount", 0);
  f.s.rt().SendArg("Fireworks", "PlayFirework", 2);
  f.s.driver().Seconds(3);
  // The log still holds the first run's line, so a total of 1 means that the second run added
  // none.
  EXPECT_EQ(InfoLines(f.s, "烟花效果次数1"), 1);
}

// Ten particles are emitted by hand and the pattern adds one, which makes 11 and puts the new one
// at index 10. Reading into a buffer of only 4 would lose the rest.
TEST(Fireworks, TheLastParticleGetsTwoSecondsAndSpeedThreeAndNoneAreDropped) {
  Fireworks f;
  // System 2 holds more than the buffer sized for system 1 (4).
  f.systems[1]->Emit(10);
  f.fire->Firework_2();
  EXPECT_EQ(f.systems[1]->particleCount(), 11);
  // As large as the system's own maximum of 50, so this read cannot cut the list short.
  std::vector<engine::Particle> read(50);
  int n = f.systems[1]->GetParticles(read);
  ASSERT_EQ(n, 11);
  EXPECT_EQ(read[10].remainingLifetime, 2);
  // The pattern sets the x component to 3 and leaves the z component from the emission alone.
  EXPECT_EQ(read[10].velocity, Vec3(3, 0, 5));                  // emitted along +z at the start speed 5
  EXPECT_EQ(read[0].remainingLifetime, read[0].startLifetime);  // the others untouched

  // A system that can hold nothing reads nothing and writes nothing.
  f.systems[0]->maxParticles = 0;
  f.fire->Firework_1();
  EXPECT_EQ(f.systems[0]->particleCount(), 0);
}

// Only two children are tagged, so the component reports the missing third one during the
// constructor's frame, before any pattern is fired.
TEST(Fireworks, MissingSystemsAndChildrenAreOneErrorLineEach) {
  Fireworks f(2);
  EXPECT_EQ(ErrorLines(f.s,
                       "FireFirework on 'Fireworks' has no three objects tagged \"firework\"; the patterns "
                       "without one fire nothing."),
            1);
  // This takes the first child's particle system with it, so `f.systems[0]` must not be used from
  // here on.
  f.s.engine().DestroyImmediate(&f.root->transform().GetChild(0)->gameObject());
  f.s.driver().Frame();
  // Each pattern runs twice, so an error logged on every call would count 2 and fail the checks
  // below.
  for (int i = 0; i < 2; ++i) {
    f.fire->Firework_1();
    f.fire->Firework_3();
  }
  EXPECT_EQ(ErrorLines(f.s,
                       "FireFirework on 'Fireworks' has no firework 3 particle system; that pattern fires "
                       "nothing."),
            1);
  EXPECT_EQ(ErrorLines(f.s, "FireFirework on 'Fireworks' has no child 'Firework_1'; that firework is not moved."), 1);
}

// "STOP" must leave the object active, while "stop" deactivates the whole "Fireworks" object and
// not just its particles.
TEST(Fireworks, PlayAndStopWordsAreExact) {
  Fireworks f;
  f.s.rt().SendMessage("Fireworks", "PlayFireStart", std::string("STOP"));
  EXPECT_TRUE(f.root->activeSelf());
  f.s.rt().SendMessage("Fireworks", "PlayFireStart", std::string("stop"));
  EXPECT_FALSE(f.root->activeSelf());
  EXPECT_TRUE(f.s.log().Contains("烟花动画stop"));
  // The object is inactive at this point, and the word goes straight to the component instead of
  // through a message sent by name.
  f.fire->PlayFireStart("play");
  EXPECT_TRUE(f.root->activeSelf());
}

TEST(LightColour, HueZeroAndOneAreBothRedAndEveryColourIsPastel) {
  using runtime::ChangeLightColor;
  // With value 1 and saturation 0.3 the lowest channel is 1 * (1 - 0.3) = 0.7 and the highest is
  // 1. Hue runs from 0 to 1 around the circle, so both ends give the same red and one third gives
  // green.
  EXPECT_EQ(ChangeLightColor::HsvToRgb(0, 0.3f, 1), engine::Color(1, 0.7f, 0.7f, 1));
  EXPECT_EQ(ChangeLightColor::HsvToRgb(1, 0.3f, 1), engine::Color(1, 0.7f, 0.7f, 1));
  EXPECT_EQ(ChangeLightColor::HsvToRgb(1.0f / 3, 0.3f, 1), engine::Color(0.7f, 1, 0.7f, 1));

  testsupport::StudioRuntime s{0.1};
  auto* o = s.engine().CreateObject("ColorLight");
  auto* light = o->AddComponent<engine::Light>();
  o->AddComponent<ChangeLightColor>();
  s.driver().Frame();
  s.rt().SendArg("ColorLight", "ChangeLightStart", 1);
  std::vector<double> changes;
  engine::Color last = light->color;
  // 45 frames of 0.1 s run from 0.1 s to about 4.6 s, long enough for changes due at 2.1, 3.1 and
  // 4.1 s. The checks need the first two.
  for (int frame = 0; frame < 45; ++frame) {
    s.driver().Frame();
    if (light->color != last) {
      changes.push_back(s.engine().time().time);
      last = light->color;
      // The hue is not assumed. For saturation 0.3 and value 1 the extremes are 1 and 0.7 at any
      // hue, so checking them alone is enough.
      float hi = std::max({last.r, last.g, last.b}), lo = std::min({last.r, last.g, last.b});
      EXPECT_NEAR(hi, 1, 1e-5);
      EXPECT_NEAR(lo, 0.7f, 1e-5);
    }
  }
  ASSERT_GE(changes.size(), 2u);
  EXPECT_NEAR(changes[1] - changes[0], 1, 1e-6);
  EXPECT_NEAR(changes[0], 0.1 + 2, 1e-6);  // 2 s after the start frame

  s.rt().SendMessage("ColorLight", "PlayLight", std::string("stop"));
  EXPECT_FALSE(light->IsOn());
}

// The count of active tweens is checked while running, while the clock stands and after a turn has
// ended, so a tween stacked on top of a live one would show as 2.
TEST(LightStrip, OneTweenRunsAtATimeThroughASuspend) {
  testsupport::StudioRuntime s{0.1};
  auto* o = s.engine().CreateObject("LightStrip");
  auto* strip = o->AddComponent<runtime::LightRotate>();
  auto& tweens = s.engine().System<engine::TweenSystem>();
  s.driver().Seconds(3);
  EXPECT_EQ(tweens.ActiveCount(), 1u);
  float yaw = o->transform().localEulerAngles().y;
  // Angles are read as positive degrees, so a turn of -30 appears as 330. The check also relies on
  // the strip having turned less than half way round after 3 s.
  EXPECT_GT(yaw, 180);  // turning the negative way
  s.engine().SetTimeScale(0);
  // Sixty seconds of frames with the time scale at 0 must neither turn the strip nor start another
  // tween.
  s.driver().Seconds(60);
  EXPECT_EQ(tweens.ActiveCount(), 1u);
  EXPECT_FLOAT_EQ(o->transform().localEulerAngles().y, yaw);
  s.engine().SetTimeScale(1);
  s.driver().Seconds(20);  // past the end of the first turn: the next one runs
  EXPECT_EQ(tweens.ActiveCount(), 1u);
  EXPECT_TRUE(strip->stripTween().IsActive());
}

// Uses the scene the studio itself builds instead of hand-made objects, so it ties the object
// names, the firework tags and the components together.
TEST(StudioEffects, TheStudioSceneCarriesThemUnderTheirHostNames) {
  testsupport::StudioRuntime s{0.1};
  s.InstallAll();
  s.SetStudioType(runtime::kStudioType3D);
  ASSERT_TRUE(s.EnterStudio());
  s.driver().Frame();
  auto* fire = s.engine().Find("Fireworks")->GetComponent<runtime::FireFirework>();
  ASSERT_NE(fire, nullptr);
  ASSERT_EQ(fire->firework.size(), 3u);
  s.rt().SendArg("Fireworks", "FireworkCount", 1);
  s.rt().SendArg("Fireworks", "PlayFirework", 2);
  // Just past the first volley, due 1 s after the message. With a count of 1, each system then
  // holds exactly the one particle its pattern emitted.
  s.driver().Seconds(1.05);
  for (auto& system : fire->firework) EXPECT_EQ(system->particleCount(), 1);
  EXPECT_EQ(s.rt().SendMessage("ColorLight", "PlayLight", std::string("stop")), engine::MessageStatus::Delivered);
  // After "stop" a lookup by name no longer gives the object, so code that still needs it must
  // hold a pointer taken earlier.
  EXPECT_EQ(s.engine().Find("ColorLight"), nullptr);
  EXPECT_TRUE(s.engine().Find("LightStrip")->GetComponent<runtime::LightRotate>()->stripTween().IsActive());
  EXPECT_TRUE(s.log().Texts(platform::LogLevel::Error).empty()) << s.log().Joined();
}

}  // namespace
