#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/runtime/audience/AudienceStudio.h>

#include <runtime/audience/Comment.h>
#include <runtime/audience/FabulousParticle.h>

#include <engine/render/Camera.h>

#include <string>

namespace {

using audiencetest::AudienceStudio;

int ErrorsNaming(AudienceStudio& st, const std::string& name) {
  int n = 0;
  for (const auto& e : st.s.log().Texts(platform::LogLevel::Error))
    n += e.find("has no " + name + " ") != std::string::npos;
  return n;
}

TEST(AudienceScene, AMissingReferenceIsToldOnceAndItsStepSkipped) {
  AudienceStudio st;
  st.prefs[runtime::kBarrage] = "";
  st.Enter();
  st.s.driver().Frames(1);
  // Controllers on a bare object: no field, templates, anchor, pool or particles.
  engine::GameObject* bare = st.e().CreateObject("Bare");
  auto* comment = bare->AddComponent<runtime::Comment>();
  bare->AddComponent<runtime::FabulousParticle>();
  st.s.driver().Frames(1);
  for (int i = 0; i < 2; ++i) {
    comment->VrBarrageTips("提示");
    comment->SendMsg("弹幕");
    comment->EndValue("评论");
  }
  EXPECT_TRUE(comment->msgTextList.empty());
  for (const char* name : {"inputField", "textPrefab", "tipsPrefab", "canvas"})
    EXPECT_EQ(ErrorsNaming(st, name), 1) << name;

  // A tip template without a child: the bubble shows, its text is skipped.
  auto* studioComment = st.comment();
  studioComment->tipTemplate = comment->tipTemplate;  // empty
  studioComment->VrBarrageTips("无");
  EXPECT_EQ(ErrorsNaming(st, "tipsPrefab"), 2);  // the studio's controller tells its own

  // The double tap without a main camera, then without its particle system.
  auto press = [&] {
    for (int i = 0; i < 2; ++i) {
      st.e().input().Queue(engine::MouseInput{0, true, true, {300, 850}, 0});
      st.s.driver().Frame();
      st.e().input().Queue(engine::MouseInput{0, false, true, {300, 850}, 0});
      st.s.driver().Frame();
    }
  };
  engine::Camera* camera = engine::Camera::Main(st.e());
  ASSERT_NE(camera, nullptr);
  camera->SetEnabled(false);
  press();
  press();
  EXPECT_EQ(ErrorsNaming(st, "main camera"), 2);  // once for each FabulousParticle
  camera->SetEnabled(true);
  st.s.driver().Seconds(1);
  press();
  press();
  EXPECT_EQ(ErrorsNaming(st, "particle system"), 1);  // the bare one; the studio's has its burst
}

}  // namespace
