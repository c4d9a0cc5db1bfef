/*
 * Checks what a click on the exit button of a 3D studio does: the host is told, the studio type
 * preference goes, and bundles still open are unloaded together with the objects made from them.
 * Objects whose bundles were released earlier have to stay.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/support/StudioRuntime.h>

#include <runtime/bridge/HostMethods.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/SceneNames.h>

#include <engine/bundle/AssetBundle.h>
#include <engine/core/Engine.h>
#include <engine/ui/Ui.h>

namespace {

using runtime::HostCall;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(OutScene, ExitReleasesTheBundlesWithTheirObjectsAndTellsTheHost) {
  testsupport::StudioRuntime s;
  s.InstallAll();
  s.SetStudioType(runtime::kStudioType3D);
  ASSERT_TRUE(s.EnterStudio());
  s.driver().Frame();
  // A bundle still open (as after a failed load) with an object made from it.
  auto bundle = engine::AssetBundle::LoadFromFile(s.engine(), s.Folder("action") + "/AssetBundles/particle.unity3d");
  ASSERT_NE(bundle, nullptr);
  engine::GameObject* extra = s.engine().Instantiate(*bundle->LoadAsset("Particle System"));
  extra->SetName("Extra Effect");
  // Drops the calls made while entering, so the exact match below sees only what the click causes.
  s.host().Clear();

  auto* button = s.engine().Find("Canvas/OutScene")->GetComponent<engine::Button>();
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->Click());
  EXPECT_THAT(s.host().Calls(), ElementsAre(HostCall{runtime::kUnityGetExitAndroid, {}}));
  EXPECT_FALSE(s.prefs().HasKey(runtime::kStudioType));
  EXPECT_THAT(engine::AssetBundle::AllLoaded(s.engine()), IsEmpty());

  // The host call, the preference and the bundle list are checked right after the click; the
  // objects are looked up only after this frame has run.
  s.driver().Frame();
  EXPECT_EQ(s.engine().Find("Extra Effect"), nullptr);
  // The studio's own instances came from bundles that were unloaded keeping them.
  EXPECT_NE(s.engine().Find(runtime::kPresenterObject), nullptr);
  EXPECT_NE(s.engine().Find(runtime::kActionEffectObject), nullptr);
  EXPECT_THAT(s.log().Texts(platform::LogLevel::Error), IsEmpty());
}

}  // namespace
