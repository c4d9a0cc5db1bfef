#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/support/BackendFixture.h>
#include <tests/support/TempDir.h>

#include <backend/StudioBackend.h>
#include <runtime/Runtime.h>
#include <runtime/bridge/HostMethods.h>
#include <runtime/bridge/RecordingHost.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/SceneNames.h>

#include <engine/core/Engine.h>
#include <engine/core/TestDriver.h>

#include <nlohmann/json.hpp>

namespace {

using testing::ElementsAre;

// Launch to studio over loopback: the host starts the runtime, passes the
// launch parameters, the backend names the packages, the runtime downloads
// and unpacks them, enters the studio and assembles it.
class StudioE2E : public testsupport::BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    std::string error;
    ASSERT_TRUE(backend.LoadRoomsFile(std::string(VSTUDIO_TEST_ASSETS) + "/backend/rooms.json", &error)) << error;
    backend.Install(sim);

    runtime::RuntimeOptions o;
    o.assetsDir = VSTUDIO_TEST_ASSETS;
    o.dataDir = dir.File("data");
    o.config.backendUrl = sim.BaseUrl();
    o.config.resourceUrl = sim.BaseUrl() + backend::kResourcePath;
    o.host = host;
    o.logger = std::make_shared<platform::Logger>();
    o.logger->AddSink(log);
    rt = runtime::Runtime::Create(o, &error);
    ASSERT_NE(rt, nullptr) << error;
    driver = std::make_unique<engine::TestDriver>(rt->engine(), 0.1);
  }
  void TearDown() override {
    rt.reset();
    BackendFixture::TearDown();
  }
  std::string Launch() const {
    auto room = backend.GetRoom("1001");
    return nlohmann::json{{"token", room->token},  {"tokenLabel", room->tokenHeader}, {"roomId", "1001"},
                          {"path", dir.File("device")}, {"userId", " "},            {"userName", "观众"},
                          {"hasGreat", "1"},           {"hasComment", "1"},         {"hasBarrage", "1"},
                          {"shareOnWechat", "1"},      {"shareOnQQ", "1"},          {"shareOnPYQ", "1"}}
        .dump();
  }

  backend::StudioBackend backend;
  testsupport::TempDir dir;
  std::shared_ptr<runtime::RecordingHost> host = std::make_shared<runtime::RecordingHost>();
  std::shared_ptr<platform::CaptureSink> log = std::make_shared<platform::CaptureSink>();
  std::unique_ptr<runtime::Runtime> rt;
  std::unique_ptr<engine::TestDriver> driver;
};

TEST_F(StudioE2E, LaunchInstallsThePackagesAndAssemblesTheStudio) {
  driver->Frame();
  ASSERT_EQ(host->Count(runtime::kUnityAndroidAwake), 1u);
  rt->SendMessage(runtime::kLoadSceneObject, "Model_url", Launch());

  engine::Engine& e = rt->engine();
  ASSERT_TRUE(driver->UntilIo([&] { return e.Find(runtime::kPresenterObject) != nullptr; }, 600)) << log->Joined();
  EXPECT_EQ(e.activeScene()->name(), runtime::kStudioSceneName);
  for (const char* name : {runtime::kStudioModelObject, runtime::kPresenterObject, runtime::kActionEffectObject})
    EXPECT_NE(e.Find(name), nullptr) << name;
  EXPECT_TRUE(log->Contains("启动成功"));
  EXPECT_THAT(host->CallsOf(runtime::kUnityAndroidStart), ElementsAre(ElementsAre("Unity加载成功")));

  // The studio answers the host's commands, and its later check finds it whole.
  rt->SendMessage(runtime::kU3dAppInteractiveObject, "GetText",
                  R"({"Items": [{"code": "model_1", "eventType": "suspend"}]})");
  driver->Seconds(1);
  EXPECT_EQ(host->Count(runtime::kUnityBtnStopOnClickAndroid), 1u);
  EXPECT_FLOAT_EQ(e.timeScale(), 0);
  rt->SendMessage(runtime::kU3dAppInteractiveObject, "GetText",
                  R"({"Items": [{"code": "model_1", "eventType": "continue"}]})");
  driver->Seconds(11);
  EXPECT_EQ(host->Count(runtime::kUnityContinueOnClickAndroid), 1u);
  EXPECT_TRUE(log->Contains("模型存在"));
  EXPECT_EQ(host->Count(runtime::kUnityAppNotice), 0u) << log->Joined();
}

}  // namespace
