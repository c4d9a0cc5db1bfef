/*
 * Loads a lamp from scene JSON and checks its settings and on/off state, then a default light's
 * white.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>
#include <engine/render/Light.h>

using namespace engine;

TEST(Light, ColourIntensityAndSwitchComeFromTheSceneAndCode) {
  testsupport::EngineHarness h;
  h.WriteScene("Lit", R"({"objects": [{"name": "Lamp", "components": [
      {"type": "Light", "enabled": false, "color": "#FF8000", "intensity": 2}]}]})");
  ASSERT_TRUE(h.engine().scenes().LoadScene("Lit"));
  GameObject* lamp = h.engine().Find("Lamp");
  Light* light = lamp->GetComponent<Light>();
  ASSERT_NE(light, nullptr);
  EXPECT_FALSE(light->IsOn());
  // Hex 80 is 128, and channels run from 0 to 1, so green reads about 0.502.
  EXPECT_FLOAT_EQ(light->color.g, 128 / 255.0f);
  EXPECT_FLOAT_EQ(light->intensity, 2);
  light->SetEnabled(true);
  EXPECT_TRUE(light->IsOn());
  // The light itself stays enabled; an inactive object alone is enough to turn it off.
  lamp->SetActive(false);
  EXPECT_FALSE(light->IsOn());
  EXPECT_EQ(Light().color, Color(1, 1, 1, 1));
}
