/*
 * Builds a complete viewer test bed in a temporary root. The constructor writes the assets and
 * package sources, registers them with the simulated backend and starts the simulator, whose
 * address then goes into config_. Start creates a runtime from that configuration and a driver
 * over its engine, and Launch sends it the launch JSON. Tests then advance it with RunUntil, which
 * runs frames, or AwaitIo, which only lets transfers and jobs progress. Stop drops the runtime and
 * driver alone, so another Start works on the same files, backend and log.
 */
#include <tests/support/RuntimeHarness.h>

#include <runtime/bootstrap/PackageFolders.h>
#include <runtime/common/SceneNames.h>

#include <engine/core/GameObject.h>
#include <engine/task/BackgroundJob.h>
#include <engine/ui/Ui.h>
#include <platform/fs/FileSystem.h>
#include <platform/zip/ZipDirectory.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

namespace {

// Goes into the package id, the source folder and the bundle's first line, so a change here moves
// all three together.
const char* Name(Package p) {
  switch (p) {
    case Package::Studio: return "studio";
    case Package::Host: return "host";
    case Package::Action: return "action";
  }
  return "";
}

// The key of the package's record in the descriptor; VersionFolder reads the record's id and
// update date through it.
const char* DescriptorKey(Package p) {
  switch (p) {
    case Package::Studio: return "backgroundVO";
    case Package::Host: return "hostVO";
    case Package::Action: return "actionEffectVO";
  }
  return "";
}

const char* KindFolderOf(Package p) {
  switch (p) {
    case Package::Studio: return runtime::kSceneKindFolder;
    case Package::Host: return runtime::kHostKindFolder;
    case Package::Action: return runtime::kActionKindFolder;
  }
  return "";
}

// Larger than one 2048-byte copy chunk, with every byte value.
std::string BundleContent(Package p) {
  std::string bytes = std::string("bundle of ") + Name(p) + "\n";
  // 7 shares no factor with 256, so any 256 steps in a row give every byte value. Adding the
  // package's number shifts the sequence: the bundles start it at 0, 1 and 2, and so differ
  // throughout.
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>((i * 7 + static_cast<int>(p)) & 0xFF);
  return bytes;
}

// The package ids here must be the ones registered with SetPackageSource, which is why both come
// from PackageId. The other addresses point at port 9 on loopback, outside the simulator.
nlohmann::json TestDescriptor() {
  return {
      {"id", RuntimeHarness::kStudioId},
      {"userName", "主播小王"},
      {"appUserId", 3},
      {"areaId", 1},
      {"createId", 9},
      {"updateDate", "2024-05-19 12:00:00"},
      {"resPackage", "null"},
      {"createDate", "2024-05-01 09:00:00"},
      {"columnId", "2"},
      // The backend echoes the viewer's secret; the log must not.
      {"tokenKey", RuntimeHarness::kToken},
      {"token", RuntimeHarness::kToken},
      {"studioId", RuntimeHarness::kRoomId},
      {"stationLogo", "http://127.0.0.1:9/logo.png"},
      {"name", "测试直播间"},
      {"backgroundVO",
       {{"id", "11"},
        {"img", ""},
        {"type", "3D背景"},
        {"realPackage", ""},
        {"updateDate", "2024-05-20 10:30:00"},
        {"resPackage", "scene.zip"},
        {"packageId", RuntimeHarness::PackageId(Package::Studio)}}},
      {"hostVO",
       {{"id", "21"},
        {"img", ""},
        {"updateDate", "2024-05-21 08:00:00"},
        {"resPackage", "host.zip"},
        {"packageId", RuntimeHarness::PackageId(Package::Host)}}},
      {"actionEffectVO",
       {{"id", "31"},
        {"img", ""},
        {"realPackage", ""},
        {"updateDate", "2024-05-22 09:15:00"},
        {"resPackage", "action.zip"},
        {"packageId", RuntimeHarness::PackageId(Package::Action)}}},
      {"titleBackgroundVO",
       {{"id", "41"},
        {"img", ""},
        {"realPackage", ""},
        {"updateDate", ""},
        {"resPackage", "http://127.0.0.1:9/title.png"}}},
      {"hostSoundVO", {{"id", "5"}, {"type", "4"}}},
  };
}

}  // namespace

RuntimeHarness::RuntimeHarness(double frameSeconds)
    : host_(std::make_shared<runtime::RecordingHost>()),
      log_(std::make_shared<platform::CaptureSink>()),
      logger_(std::make_shared<platform::Logger>()),
      frameSeconds_(frameSeconds) {
  // The sink is attached before a runtime exists, so the log covers creation as well, and it goes
  // on collecting across restarts.
  logger_->AddSink(log_);
  WriteAssets();
  WritePackageSources();
  backend_.SetRoom({kRoomId, kTokenHeader, kToken, TestDescriptor()});
  for (Package p : {Package::Studio, Package::Host, Package::Action})
    backend_.SetPackageSource(PackageId(p), SourceFolder(p));
  // The room, the package sources and the routes are in place before the simulator starts to
  // listen.
  backend_.Install(sim_);
  if (!sim_.Start()) throw std::runtime_error("The backend simulator could not listen on 127.0.0.1");
  // Read only after Start has succeeded, since the address belongs to the listening simulator.
  config_.backendUrl = sim_.BaseUrl();
  config_.resourceUrl = sim_.BaseUrl() + backend::kResourcePath;
}

// The order matters: first the runtime goes, then the gates open so that a handler waiting in Pass
// can return, and only then does the simulator stop.
RuntimeHarness::~RuntimeHarness() {
  Stop();
  for (auto& gate : gates_) gate->Open();
  sim_.Stop();
}

// Copies the real loading scene and its files, but writes a studio scene holding just the marker
// object that StudioActive looks for.
void RuntimeHarness::WriteAssets() {
  namespace stdfs = std::filesystem;
  const std::string repo = VSTUDIO_TEST_ASSETS;
  stdfs::create_directories(assetsDir() + "/scenes");
  stdfs::copy_file(repo + "/scenes/Loading.json", assetsDir() + "/scenes/Loading.json");
  stdfs::copy(repo + "/loading", assetsDir() + "/loading", stdfs::copy_options::recursive);
  // Our own studio scene: the studio's components are not what these tests are about.
  platform::fs::WriteFile(assetsDir() + "/scenes/Studio.json",
                          R"({"name": "Studio", "objects": [{"name": "StudioMarker"}]})");
}

// Besides the bundle, each source gets a file in a nested folder and an empty folder, so the
// archives are made from more than a single file.
void RuntimeHarness::WritePackageSources() {
  for (Package p : {Package::Studio, Package::Host, Package::Action}) {
    platform::fs::WriteFile(SourceFolder(p) + "/" + BundleFile(p), BundleContent(p));
    platform::fs::WriteFile(SourceFolder(p) + "/AssetBundles/Android/manifest.txt", Name(p));
    platform::fs::CreateDirectories(SourceFolder(p) + "/AssetBundles/empty");
  }
}

// Stops a running runtime first, so two never share the data folder. Changes made through config()
// take effect here, because the options are filled anew on each call.
bool RuntimeHarness::Start() {
  Stop();
  runtime::RuntimeOptions o;
  o.assetsDir = assetsDir();
  o.dataDir = root() + "/data";
  o.config = config_;
  o.logger = logger_;
  o.host = host_;
  o.randomSeed = 1;  // the same numbers in every run
  std::string error;
  runtime_ = runtime::Runtime::Create(o, &error);
  if (!runtime_) {
    logger_->Error("The test runtime could not start: " + error);
    return false;
  }
  // Built last, since it needs the engine of the runtime just created.
  driver_ = std::make_unique<engine::TestDriver>(runtime_->engine(), frameSeconds_);
  return true;
}

// The driver goes first because it was built on the runtime's engine. Resetting empty pointers
// does nothing, so repeated calls are fine.
void RuntimeHarness::Stop() {
  driver_.reset();
  runtime_.reset();
}

// Token, header name and room id are the same constants the constructor gave to the backend;
// "path" is the folder from which KindFolder and VersionFolder start.
nlohmann::json RuntimeHarness::LaunchParams() const {
  return {{"token", kToken},   {"tokenLabel", kTokenHeader}, {"roomId", kRoomId}, {"path", devicePath()},
          {"userId", "u-100"}, {"userName", "观众甲"},       {"hasGreat", "1"},   {"hasComment", "0"},
          {"hasBarrage", "1"}, {"shareOnWechat", "1"},       {"shareOnQQ", "0"},  {"shareOnPYQ", "1"}};
}

void RuntimeHarness::Launch(const nlohmann::json& params) { LaunchText(params.dump()); }

// Needs a successful Start before it, as the runtime pointer is not checked. The text goes out as
// it is, so a test can also send something that is not valid JSON.
void RuntimeHarness::LaunchText(const std::string& text) {
  runtime_->SendMessage(runtime::kLoadSceneObject, "Model_url", text);
}

// An unknown room gives an empty object, so the value() calls in KindFolder and VersionFolder fall
// back to their defaults.
nlohmann::json RuntimeHarness::Descriptor() const {
  auto room = backend_.GetRoom(kRoomId);
  return room ? room->descriptor : nlohmann::json::object();
}

void RuntimeHarness::SetDescriptor(const nlohmann::json& descriptor) { backend_.SetDescriptor(kRoomId, descriptor); }

// Studio gives "pk-studio/", slash included. The descriptor, the backend's package source and the
// route in HoldPackage all depend on this same string.
std::string RuntimeHarness::PackageId(Package p) { return std::string("pk-") + Name(p) + "/"; }

std::string RuntimeHarness::SourceFolder(Package p) const { return root() + "/sources/" + Name(p); }

std::string RuntimeHarness::KindFolder(Package p) const {
  return runtime::KindFolder(devicePath(), Descriptor().value("id", ""), KindFolderOf(p));
}

// Worked out from the descriptor as it is now: Studio starts with id "11" and date "2024-05-20
// 10:30:00". After SetDescriptor changes either, this names the new folder, so a test that needs
// the old path must keep it beforehand.
std::string RuntimeHarness::VersionFolder(Package p) const {
  const auto record = Descriptor().value(DescriptorKey(p), nlohmann::json::object());
  return runtime::VersionFolder(KindFolder(p), record.value("id", ""), record.value("updateDate", ""));
}

std::string RuntimeHarness::BundleFile(Package p) const {
  switch (p) {
    case Package::Studio: return "AssetBundles/studio.unity3d";
    case Package::Host: return "AssetBundles/host.unity3d";
    case Package::Action: return "AssetBundles/particle.unity3d";
  }
  return "";
}

std::string RuntimeHarness::BundleBytes(Package p) const { return BundleContent(p); }

runtime::LoadScene* RuntimeHarness::loadScene() const {
  engine::GameObject* o = runtime_->engine().Find(runtime::kLoadSceneObject);
  return o ? o->GetComponent<runtime::LoadScene>() : nullptr;
}

bool RuntimeHarness::StudioActive() const { return runtime_->engine().Find(kStudioMarker) != nullptr; }

std::string RuntimeHarness::UiText(const std::string& field) const {
  // The bars may be hidden, and hidden objects cannot be found by name.
  runtime::LoadScene* ls = loadScene();
  if (!ls) return {};
  // A name other than these four gives an empty string, just as a missing loading scene does.
  engine::Text* t = field == "Loadtext"       ? ls->Loadtext
                    : field == "Loadtext_tip" ? ls->Loadtext_tip
                    : field == "text"         ? ls->text
                    : field == "text_tip"     ? ls->text_tip
                                              : nullptr;
  return t ? t->text() : std::string();
}

bool RuntimeHarness::RunUntil(const std::function<bool()>& done, int maxFrames, int* frames) {
  return driver_->UntilIo(done, maxFrames, frames);
}

// Polls, tests the condition and only then looks at the clock, so a result that arrives with the
// last poll still counts. Returns false once kEventCeiling has passed.
bool RuntimeHarness::AwaitIo(const std::function<bool()>& ended) {
  const auto deadline = std::chrono::steady_clock::now() + kEventCeiling;
  for (;;) {
    engine().http().Poll();
    if (ended()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    engine().http().WaitForActivity(20);
    // Waits for the jobs as well as the sockets, since `ended` may depend on either; the next
    // round polls again.
    engine::WaitForBackgroundWork(20);
  }
}

// The gate is shared by the caller, the route and gates_, so the destructor can open it even if
// the test never did.
std::shared_ptr<Gate> RuntimeHarness::HoldPackage(Package p, int status) {
  auto gate = std::make_shared<Gate>();
  gates_.push_back(gate);
  std::string body = "held back";
  if (status == 200) {
    std::string error;
    // The archive is made now, not at download time, so later changes to the source folder do not
    // reach it. A failed zip is recorded as a test failure and leaves the body empty.
    auto archive = platform::ZipDirectory(SourceFolder(p), &error);
    EXPECT_TRUE(archive) << error;
    body = archive.value_or("");
  }
  // Captured by value, because the handler runs after this function has returned.
  sim_.Route("GET", backend::StudioBackend::PackagePath(PackageId(p)), [gate, status, body](const backend::Request&) {
    gate->Pass();
    return backend::Response{status, body, "application/zip"};
  });
  return gate;
}

// Uses the running runtime if there is one and otherwise starts it. One frame runs before the
// launch message is sent; false means that the start failed or the studio did not appear within
// RunUntil's limit.
bool RuntimeHarness::InstallAndEnter() {
  if (!runtime_ && !Start()) return false;
  driver_->Frame();
  Launch();
  return RunUntil([&] { return StudioActive(); }, 1000);
}

void RuntimeHarness::ExpectTokenNeverLogged() const { EXPECT_FALSE(log_->ContainsSubstring(kToken)) << log_->Joined(); }

}  // namespace testsupport
