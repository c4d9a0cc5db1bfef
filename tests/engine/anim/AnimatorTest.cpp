/*
 * Checks how an Animator moves through named states on its layers as frames pass. The fixture
 * loads a scene with one animator of two layers; the tests start states with Play, run frames and
 * read the state and its normalised time back. Normalised time is the share of stateLength that
 * has passed, so 1 s of a 2 s state adds 0.5. The animator belongs to the engine, so the fixture's
 * pointer is valid only while Presenter exists.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/anim/Animator.h>
#include <engine/anim/AnimatorSystem.h>
#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>

using namespace engine;

namespace {

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 0.1 s frames; one pass of a state takes 2 s.
    h.WriteScene("Stage", R"({"objects": [{"name": "Presenter", "components": [
        {"type": "Animator", "states": ["Idle", "Speak2", "1"], "stateLength": 2, "layerCount": 2}]}]})");
    ASSERT_TRUE(h.engine().scenes().LoadScene("Stage"));
    animator = h.engine().Find("Presenter")->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
  }

  testsupport::EngineHarness h;
  Animator* animator = nullptr;
};

TEST_F(AnimatorTest, PlaysANamedStateOnALayerFromAGivenTime) {
  EXPECT_EQ(animator->currentState(0), "Idle");
  EXPECT_EQ(animator->currentState(1), "Idle");
  ASSERT_TRUE(animator->Play("Speak2", 1, 0.25f));
  EXPECT_EQ(animator->currentState(1), "Speak2");
  EXPECT_FLOAT_EQ(animator->normalizedTime(1), 0.25f);
  EXPECT_EQ(animator->currentState(0), "Idle");

  h.driver().Frames(10);  // 1 s
  // Layer 1 started at 0.25 and gains 1 s / 2 s = 0.5; layer 0 was left alone in Idle and runs
  // from 0.
  EXPECT_NEAR(animator->normalizedTime(1), 0.75f, 1e-4f);
  EXPECT_NEAR(animator->normalizedTime(0), 0.5f, 1e-4f);

  // "1" is the name of a state, not an index, and Play without further arguments means layer 0
  // from time 0.
  EXPECT_TRUE(animator->Play("1"));
  EXPECT_EQ(animator->currentState(), "1");
  EXPECT_FLOAT_EQ(animator->normalizedTime(), 0);
}

TEST_F(AnimatorTest, HoldsWhenStoppedDisabledOrTheClockStands) {
  struct Case {
    const char* what;
    float speed;
    bool enabled;
    float timeScale;
    float expected;  // normalised time after 1 s of frames
  };
  const Case cases[] = {
      {"running", 1, true, 1, 0.5f}, {"double speed", 2, true, 1, 1.0f}, {"speed 0", 0, true, 1, 0},
      {"disabled", 1, false, 1, 0},  {"time scale 0", 1, true, 0, 0},    {"half time scale", 1, true, 0.5f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one animator, so each restarts the state and sets all three settings anew.
    // The gain is 1 s * speed * timeScale / 2 s, for example 1 * 2 * 1 / 2 = 1.0 at double speed.
    animator->Play("Speak2", 0, 0);
    animator->speed = c.speed;
    animator->SetEnabled(c.enabled);
    h.engine().SetTimeScale(c.timeScale);
    h.driver().Frames(10);
    EXPECT_NEAR(animator->normalizedTime(), c.expected, 1e-4f);
    EXPECT_EQ(animator->currentState(), "Speak2");
  }
}

TEST_F(AnimatorTest, UnknownStatesAndLayersAreRefusedWithAnError) {
  animator->Play("Speak2", 0, 0.5f);
  EXPECT_FALSE(animator->Play("speak2"));
  EXPECT_TRUE(h.log().ContainsSubstring("has no state 'speak2'"));
  // Layers 0 and 1 exist, so 2 is the first one out of range. The refused calls leave the state
  // and its time of 0.5 as they were.
  EXPECT_FALSE(animator->Play("Speak2", 2));
  EXPECT_FALSE(animator->Play("Speak2", -1));
  EXPECT_TRUE(h.log().ContainsSubstring("has no layer 2"));
  EXPECT_EQ(animator->currentState(), "Speak2");
  EXPECT_FLOAT_EQ(animator->normalizedTime(), 0.5f);
  EXPECT_EQ(animator->currentState(5), "");
}

TEST_F(AnimatorTest, ADestroyedAnimatorIsNoLongerAdvanced) {
  auto* system = &h.engine().System<AnimatorSystem>();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->size(), 1u);
  h.engine().Destroy(h.engine().Find("Presenter"));
  h.driver().Frames(3);  // would touch freed memory if it were still listed
  EXPECT_EQ(h.engine().Find("Presenter"), nullptr);
  EXPECT_EQ(system->size(), 0u);
}

}  // namespace
