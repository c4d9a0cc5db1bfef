/*
 * Checks the loaded presenter model in the entered studio from two sides: what the scene snapshot
 * reports about it, and whether its joints move. The snapshot is parsed as JSON and searched by
 * object path. Movement is judged by comparing a joint's position across one frame, after messages
 * have started, stopped or paused the animator.
 */
#include <gtest/gtest.h>

#include <tests/support/StudioRuntime.h>

#include <runtime/common/PrefKeys.h>
#include <runtime/common/SceneNames.h>

#include <engine/core/Engine.h>
#include <engine/model/ModelMesh.h>
#include <engine/snapshot/SceneSnapshot.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>

namespace {

// The 3D studio entered with the demo packages as the demo backend serves
// them, 0.1 s frames.
class PresenterModel : public ::testing::Test {
 protected:
  void SetUp() override {
    s.InstallAll();
    s.SetStudioType(runtime::kStudioType3D);
    ASSERT_TRUE(s.EnterStudio());
    s.driver().Frame();
  }
  nlohmann::json Snapshot() {
    auto text = s.engine().System<engine::SceneSnapshot>().Write();
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
  }
  // EXPECT is used because ASSERT cannot leave a function that returns a value. A missing object
  // fails the test and yields the origin, so the caller can go on without a null pointer.
  engine::Vec3 At(const char* name) {
    engine::GameObject* o = s.engine().Find(name);
    EXPECT_NE(o, nullptr) << name;
    return o ? o->transform().position() : engine::Vec3(0);
  }
  // Whether the joint moves between two frames.
  bool Moves(const char* joint) {
    // This first frame lets a message sent just before take effect; the measurement covers the
    // second frame alone.
    s.driver().Frame();
    const engine::Vec3 before = At(joint);
    s.driver().Frame();
    return glm::distance(before, At(joint)) > 1e-4f;
  }
  void Send(const char* method, std::optional<std::string> arg = std::nullopt) {
    s.rt().SendMessage(runtime::kPresenterObject, method, arg);
  }

  testsupport::StudioRuntime s;
};

}  // namespace

TEST_F(PresenterModel, TheSnapshotListsTheSetsAndThePresentersObjectsAndMeshes) {
  engine::GameObject* head = s.engine().Find("VR_model_1(Clone)/Presenter/HeadMesh");
  ASSERT_NE(head, nullptr);
  auto* mouth = head->GetComponent<engine::ModelMesh>();
  ASSERT_NE(mouth, nullptr);
  // The weight is set before the snapshot is written, so the 0.5 found there shows that the mesh's
  // current state is reported.
  ASSERT_TRUE(mouth->SetMorphWeight("mouthOpen", 0.5f));

  const nlohmann::json snapshot = Snapshot();
  std::set<std::string> paths;
  for (const auto& o : snapshot["objects"]) paths.insert(o["path"].get<std::string>());
  for (const char* path :
       {"VR_scene_4(Clone)/StudioSet", "VR_scene_4(Clone)/StudioSet/Floor", "VR_scene_4(Clone)/StudioSet/Screen",
        "VR_scene_4(Clone)/StudioSet/Desk", "VR_model_1(Clone)/Presenter", "VR_model_1(Clone)/Presenter/BodyMesh",
        "VR_model_1(Clone)/Presenter/Hips/Spine/Neck/Head/Jaw"})
    EXPECT_TRUE(paths.count(path)) << path;

  // Points into `snapshot`, which stays unchanged for the rest of the test; it remains null if no
  // entry matches.
  const nlohmann::json* headEntry = nullptr;
  std::set<std::string> models;
  for (const auto& m : snapshot["models"]) {
    if (m["type"] == "ModelMesh" && m["path"] == "VR_model_1(Clone)/Presenter/HeadMesh") headEntry = &m;
    if (m["type"] == "Model") models.insert(m["path"].get<std::string>() + " " + m["model"].get<std::string>());
  }
  ASSERT_NE(headEntry, nullptr) << snapshot["models"].dump();
  EXPECT_EQ((*headEntry)["skin"], "PresenterSkin");
  EXPECT_FLOAT_EQ((*headEntry)["morphWeights"]["mouthOpen"].get<float>(), 0.5f);
  // Compared as a whole set, so an additional model fails too, whereas the object paths above may
  // have others beside them.
  EXPECT_EQ(models, (std::set<std::string>{"VR_model_1(Clone) presenter.glb", "VR_scene_4(Clone) studio.glb"}));
  EXPECT_TRUE(s.log().Texts(platform::LogLevel::Error).empty());
}

TEST_F(PresenterModel, ThePoseChangesWhileTheAnimatorRunsAndHoldsWhileFrozen) {
  EXPECT_FALSE(Moves("Hand_L"));  // frozen from the start

  Send("StartAgain");  // "Speak2", still at speed 0
  EXPECT_FALSE(Moves("Hand_L"));
  Send("StartAnimator");
  EXPECT_TRUE(Moves("Hand_L"));
  Send("StopAnimator");
  EXPECT_FALSE(Moves("Hand_L"));

  // StopAnimator left the speed at 0 and StartAgain2 does not raise it, so StartAnimator is needed
  // before the hand can move.
  Send("StartAgain2");  // the greeting raises the right hand
  Send("StartAnimator");
  EXPECT_TRUE(Moves("Hand_R"));

  // "suspend" stops the game clock a second later; "continue" restarts it.
  Send("ModelEventType", "suspend");
  s.driver().Seconds(1);
  ASSERT_FLOAT_EQ(s.engine().timeScale(), 0);
  // The pose holds here because game time stands still; "suspend" leaves the animator itself
  // enabled, so "continue" is enough to resume the movement.
  EXPECT_FALSE(Moves("Hand_R"));
  Send("ModelEventType", "continue");
  s.driver().Seconds(1);
  ASSERT_FLOAT_EQ(s.engine().timeScale(), 1);
  EXPECT_TRUE(Moves("Hand_R"));
}
