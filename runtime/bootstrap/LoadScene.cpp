// The loading scene: launch, room descriptor, package download and the switch to the studio.
//
// Sections:
//   - Set-up: DeviceFolders, Bind, Fields, Start, Notice
//   - Launch: Model_url, Update
//   - Room descriptor: GetRoom, FailRequest, RunPackagePlan
//   - Download and unpack: Wait_LoadDown, SaveZip, ReportUnpack, FetchToFile
//   - Scene switch: LoginMy, SetLoadingPercentage

#include <runtime/bootstrap/LoadScene.h>

#include <runtime/bootstrap/FileNames.h>
#include <runtime/bootstrap/PackageFolders.h>
#include <runtime/bootstrap/PackagePlan.h>
#include <runtime/bootstrap/PackageUnpacker.h>
#include <runtime/bridge/HostMethods.h>
#include <runtime/bridge/UnicodeEscape.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/Present.h>
#include <runtime/common/RuntimeContext.h>
#include <runtime/common/SceneNames.h>
#include <runtime/common/TokenHeader.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/core/SceneManager.h>
#include <engine/net/WebRequest.h>
#include <engine/task/BackgroundJob.h>
#include <platform/fs/FileSystem.h>
#include <platform/json/Json.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <variant>
#include <vector>

namespace runtime {

namespace {

// ------------------------------------------------------------ set-up

constexpr char kGetRoomPath[] = "/core-lumo/api/developer/getRoom";
constexpr char kConnectFailed[] = "连接服务器失败，请检查网络";
constexpr char kDownloadingTip[] = "正在下载资源中...";
constexpr char kSceneLoadingTip[] = "正在为您加载资源，请耐心等候...";
constexpr char kSceneLoadError[] = "资源加载出错...";
// LoginMy sends this whole text undecoded. The message inside repeats kSceneLoadError, so the two
// have to change together.
constexpr char kSceneLoadErrorNotice[] = "{'errorMsg':'资源加载出错...'}";
// Where UpdateTest fetches its archive from, on the backend host.
constexpr char kUpdateTestPath[] = "/file/20190611/5d0f2e4c9b1a4e2f8c3d7a6b1e0f9c2d.zip";

// The device's folders as the package plan sees them.
class DeviceFolders final : public FolderView {
 public:
  bool IsFolder(const std::string& path) const override { return platform::fs::DirectoryExists(path); }
  std::optional<std::vector<std::string>> Names(const std::string& folder) const override {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      names.push_back(entry.path().filename().string());
    // A folder that cannot be opened gives nullopt, which the plan can tell apart from the empty
    // list of an empty folder.
    if (ec) return std::nullopt;
    return names;
  }
};

// Joins several lambdas into one callable, so that std::visit picks the one for the action's type.
// An action type without a matching lambda fails to compile.
template <class... Ways>
struct Overloaded : Ways... {
  using Ways::operator()...;
};
// clang before 17 deduces no aggregate's arguments by itself.
template <class... Ways>
Overloaded(Ways...) -> Overloaded<Ways...>;

// Rounds to the nearest whole number, so 89.6 shows as "90%".
std::string Percent(float value) { return std::to_string(std::lround(value)) + "%"; }

}  // namespace

void LoadScene::Bind(engine::Handlers<LoadScene>& h) {
  h.Add("Model_url", &LoadScene::Model_url);
  h.Add("InvokeLog", &LoadScene::InvokeLog);
  h.Add("SetLoadingPercentage", &LoadScene::SetLoadingPercentage);
}

void LoadScene::Fields(engine::FieldVisitor& f) {
  f("token", token);
  f("tokenLabel", tokenLabel);
  f("roomId", roomId);
  f("path", path);
  f("currDownFile", currDownFile);
  f("Studio_Url", Studio_Url);
  f("Host_Url", Host_Url);
  f("isGetinto", isGetinto);
  f("loadint", loadint);
  f.Ref("slider", slider);
  f.Ref("text", text);
  f.Ref("text_tip", text_tip);
  f.Ref("Loadslider", Loadslider);
  f.Ref("Loadtext", Loadtext);
  f.Ref("Loadtext_tip", Loadtext_tip);
}

// Nothing is loaded yet: the work begins when Model_url is called with the launch JSON.
void LoadScene::Start() { Context(*this).host.Call(kUnityAndroidAwake, {DecodeUnicodeEscapes(kAwakeArgument)}); }

void LoadScene::Notice(const std::string& value, bool decode) {
  Context(*this).host.Call(kUnityAppNotice, {decode ? DecodeUnicodeEscapes(value) : value});
}

// A text element may be missing from the scene; the load then goes on without that label.
void LoadScene::SetText(engine::Text* t, std::string value) {
  if (t) t->SetText(std::move(value));
}

// ------------------------------------------------------------ launch

void LoadScene::Model_url(const std::string& json) {
  // The text carries the token, so only its arrival is logged.
  Log("收到的json");
  std::string error;
  auto launch = ParseAppjson(json, &error);
  if (!launch) {
    LogError("The launch parameters were not used: " + error + ".");
    return;
  }
  // Missing values become empty strings. The notices below only inform the host and do not end the
  // launch; GetRoom tests the token and its label again and decides whether a request can be made.
  token = launch->token.value_or("");
  tokenLabel = launch->tokenLabel.value_or("");
  roomId = launch->roomId.value_or("");
  path = launch->path.value_or("");

  // A value the token header cannot carry is as good as missing.
  if (!IsPresent(launch->token) || !IsUsableToken(*launch->token)) Notice("token不存在！！！", false);
  if (!IsPresent(launch->tokenLabel) || !IsUsableTokenLabel(*launch->tokenLabel))
    Notice("tokenLabel不存在！！！", false);
  if (!IsPresent(launch->roomId)) Notice("roomId不存在！！！", false);

  RuntimeContext& ctx = Context(*this);
  // Writes a missing value too, as an empty string, so that a preference from an earlier launch
  // does not carry over into this one.
  auto store = [&](const char* key, const std::optional<std::string>& value, const char* logPrefix) {
    const std::string v = value.value_or("");
    ctx.prefs.SetString(key, v);
    Log(logPrefix + v);
  };
  // Does not go through store, which would write the token itself to the log.
  ctx.prefs.SetString(kTokenKey, token);
  Log("收到的token");
  store(kTokenLabel, launch->tokenLabel, "收到的tokenLabel");
  ctx.global.user_name = launch->userName.value_or("");
  Log("收到的roomId" + roomId);
  store(kUserId, launch->userId, "收到的用户id");
  store(kStudioId, launch->roomId, "收到的演播室ID");
  store(kFabulous, launch->hasGreat, "收到的点赞状态：");
  store(kComment, launch->hasComment, "收到的评论状态：");
  store(kBarrage, launch->hasBarrage, "收到的弹幕状态：");
  store(kWechat, launch->shareOnWechat, "收到的分享微信状态：");
  store(kQQ, launch->shareOnQQ, "收到的分享QQ状态：");
  store(kPYQ, launch->shareOnPYQ, "收到的分享朋友圈状态：");

  // Started last, so the preferences are in place before the room is requested. The routine takes
  // the launch record by value, because it can outlive this call and a reference to the local
  // would dangle.
  StartRoutine(GetRoom(std::move(*launch)));
}

// Checks each frame whether both folders, whose paths the plan's UseFolder steps set, exist, and
// then starts the scene switch after a delay. Clearing isGetinto makes this happen once; otherwise
// each later frame would schedule another LoginMy.
void LoadScene::Update() {
  if (!isGetinto) return;
  if (!platform::fs::DirectoryExists(Studio_Url) || !platform::fs::DirectoryExists(Host_Url)) return;
  if (Loadslider) Loadslider->gameObject().SetActive(false);
  isGetinto = false;
  Invoke(&LoadScene::InvokeLog, 1.0f);
}

// ------------------------------------------------------------ room descriptor

engine::Routine LoadScene::GetRoom(Appjson launch) {
  // Checks the token header, requests the room, runs the package plan and stores the room's values
  // for later use. A header that cannot be formed is only logged; from the request on, a failure
  // goes through FailRequest, which also clears isScene and informs the host.
  RuntimeContext& ctx = Context(*this);
  // An empty token passes this test but an empty label does not: a header may have an empty value,
  // but it needs a name.
  if (!launch.token || !launch.tokenLabel || launch.tokenLabel->empty()) {
    LogError(std::string("The room descriptor was not requested: the launch parameters have no ") +
             (launch.token ? "tokenLabel" : "token") + ", so the token header cannot be formed.");
    co_return;
  }
  if (!IsUsableTokenLabel(*launch.tokenLabel) || !IsUsableToken(*launch.token)) {
    LogError(IsUsableToken(*launch.token)
                 ? "The room descriptor was not requested: the launch tokenLabel '" + *launch.tokenLabel +
                       "' is not a header name a request may carry (letters, digits and !#$%&'*+-.^_`|~; not Host, "
                       "Content-Length, Transfer-Encoding, Connection, Content-Type or Expect), so the token header "
                       "cannot be formed."
                 : std::string("The room descriptor was not requested: the launch token holds control characters, "
                               "so the token header cannot be formed."));
    co_return;
  }
  auto request = engine::WebRequest::PostForm(ctx.config.backendUrl + kGetRoomPath,
                                              {{"id", launch.roomId.value_or("")}, {"kind", "2"}});
  request.SetRequestHeader(*launch.tokenLabel, *launch.token);
  co_await request.Send(engine());
  if (request.failed()) {
    FailRequest(request.error());
    co_return;
  }
  // The answer can carry token values, so they are masked before it is logged.
  Log(platform::json::MaskSecrets(request.text(), {"token", "tokenKey"}));
  std::string why;
  auto parsed = ParseServer(request.text(), &why);
  if (!parsed) {
    FailRequest("The room descriptor cannot be used: " + why + ".");
    co_return;
  }
  // The room id names the room's folder, whose package folders are deleted
  // and rewritten: it must be one plain folder name.
  if (const std::string id = parsed->data.studioEntranceVOS.id.value_or(""); !IsPlainPathPart(id)) {
    FailRequest("The room descriptor cannot be used: the room id '" + id +
                "' is not a plain folder name (empty, \".\", or holding \"/\", \"\\\", \"..\" or NUL).");
    co_return;
  }
  // Assigned only after the checks, so a refused answer leaves the earlier descriptor in place.
  // The reference room points into server and stays valid to the end, since nothing below suspends
  // this routine and lets another one replace it.
  server = std::move(parsed);
  const SeverA& room = server->data.studioEntranceVOS;
  // Has to come before RunPackagePlan, which reads the studio id from ctx.global.
  ctx.global.studio_id = room.id.value_or("");

  // When the plan stops early, the title background and the preferences below keep their earlier
  // values.
  if (!RunPackagePlan(launch.path.value_or(""))) co_return;

  if (room.titleBackgroundVO && IsPresent(room.titleBackgroundVO->resPackage))
    ctx.global.title_bg = *room.titleBackgroundVO->resPackage;
  else
    Log("字幕背景不存在");
  // From here on a value that is not present leaves its stored preference alone, unlike store in
  // Model_url, which would write an empty string.
  if (IsPresent(room.stationLogo)) {
    ctx.prefs.SetString(kStationLogo, *room.stationLogo);
    Log("收到的台标" + *room.stationLogo);
  } else {
    Log("台标不存在");
  }
  if (IsPresent(room.userName)) {
    ctx.prefs.SetString(kUserName, *room.userName);
    Log("收到的用户昵称" + *room.userName);
  }
  if (IsPresent(room.name)) {
    ctx.prefs.SetString(kName, *room.name);
    Log("收到的直播间名字" + *room.name);
  }
  if (room.backgroundVO && IsPresent(room.backgroundVO->type)) {
    ctx.prefs.SetString(kStudioType, *room.backgroundVO->type);
    Log("场景类型" + *room.backgroundVO->type);
  }
  if (room.hostSoundVO && IsPresent(room.hostSoundVO->type)) {
    ctx.prefs.SetString(kHostSoundVO, *room.hostSoundVO->type);
    Log("音色选择" + *room.hostSoundVO->type);
  }
}

// The exact reason goes to the log, while the viewer and the host get the same general text. With
// isScene false, LoginMy does not activate the studio scene.
void LoadScene::FailRequest(const std::string& why) {
  LogError(why);
  SetText(Loadtext_tip, kConnectFailed);
  Context(*this).isScene = false;
  Notice(kConnectFailed, true);
}

// Lets PlanPackages work out the steps and then carries them out in order until one returns false;
// steps already taken are not undone. The planner also receives downloading_, the folders whose
// download is still running.
bool LoadScene::RunPackagePlan(const std::string& planPath) {
  RuntimeContext& ctx = Context(*this);
  const PackagePlace place{planPath, ctx.global.studio_id, ctx.global.HttpUrl};
  const auto actions = PlanPackages(server->data.studioEntranceVOS, place, DeviceFolders(), downloading_);
  // Each step says whether the plan goes on.
  const Overloaded run{
      [&](const plan::Log& a) {
        Log(a.text);
        return true;
      },
      [&](const plan::LogError& a) {
        LogError(a.text);
        return true;
      },
      [&](const plan::Stop& a) {
        LogError(a.error);
        return false;
      },
      [&](const plan::Missing& a) {
        // The plan goes on to the other packages, but with isScene false LoginMy ends in the error
        // text and not in the studio.
        ctx.isScene = false;
        Notice(a.notice, true);
        return true;
      },
      [&](const plan::UseFolder& a) {
        // Follows the latest UseFolder step of whatever kind, while Studio_Url and Host_Url change
        // only for their own kind.
        currDownFile = a.folder;
        if (a.kind == PackageKind::Studio) Studio_Url = a.folder;
        if (a.kind == PackageKind::Host) Host_Url = a.folder;
        return true;
      },
      [&](const plan::DeleteFolder& a) {
        std::string error;
        // A failed deletion ends the plan, so that no later step works on a folder that was not
        // cleared.
        if (platform::fs::DeleteRecursive(a.folder, &error)) return true;
        LogError(kPlanFailed + error);
        return false;
      },
      [&](const plan::Download& a) {
        // A result of 0 means the routine did not start. Otherwise the step counts as done while
        // the download is still running, so one plan can have several downloads under way at once.
        if (StartRoutine(Wait_LoadDown(a.folder, a.source, a.name)) != 0) return true;
        LogError(std::string(kPlanFailed) + "the download of '" + a.source + "' could not start.");
        return false;
      },
      [&](const plan::StorePreference& a) {
        ctx.prefs.SetString(a.key, a.value);
        return true;
      },
  };
  for (const PackageAction& action : actions)
    if (!std::visit(run, action)) return false;
  return true;
}

// ------------------------------------------------------------ download and unpack

void LoadScene::ProgressStep() {
  // The slider moves by 0.1 and loadint by 10, the same share on two scales. The text written here
  // ends at 90%; Wait_LoadDown writes 100% after its last step.
  if (Loadslider) Loadslider->SetValue(Loadslider->value() + 0.1f);
  loadint += 10;
  if (loadint <= 90) SetText(Loadtext, Percent(loadint));
}

engine::Routine LoadScene::Wait_LoadDown(std::string zipId, std::string url, std::string package) {
  // Gone with the routine, however it ends.
  struct Running {
    std::set<std::string>& set;
    std::string folder;
    ~Running() { set.erase(folder); }
  } running{downloading_, zipId};
  // Done before the first co_await, so a plan made while this download waits finds the folder in
  // the set.
  downloading_.insert(zipId);

  if (Loadslider) Loadslider->gameObject().SetActive(true);
  SetText(Loadtext_tip, kDownloadingTip);
  ProgressStep();
  Log("开始下载");
  // The archive's path follows from the target folder alone, so a later launch finds the partial
  // file under the same name and can continue it.
  const std::string archive = zipId + kDownloadSuffix;
  auto request = engine::WebRequest::Download(url, archive);
  PackageProgress* progress = Context(*this).packageProgress;
  // Without a package name, the last part of the folder path labels the progress: "rooms/12/v3"
  // gives "v3".
  if (package.empty()) package = std::filesystem::path(zipId).filename().string();
  if (progress)
    request.SetProgress([progress, package](std::uint64_t received, std::uint64_t total) {
      progress->Downloading(package, received, total);
    });
  co_await request.Send(engine());
  if (progress) progress->Ended(package);
  // These two steps come before the outcome is examined, so a failed download moves the bar as
  // well.
  ProgressStep();
  ProgressStep();
  // An empty body counts as a failure even when the request reports none. The two cases differ in
  // what stays on disk: bytes from a failed request are kept so that they can be continued, while
  // an empty archive is deleted.
  if (request.failed() || request.bodyBytes() == 0) {
    Context(*this).isScene = false;
    Log("下载失败");
    Notice("资源下载失败", false);
    if (request.failed()) {
      if (request.resumedFrom() > 0 || request.bodyBytes() > 0)
        LogError(request.error() + " (" + std::to_string(request.bodyBytes()) +
                 " bytes are kept; the next launch continues from there)");
      else
        LogError(request.error());
    } else {
      LogError("The package answer from '" + url + "' was empty; nothing was installed.");
      platform::fs::DeleteRecursive(archive);
    }
    co_return;
  }
  if (request.resumedFrom() > 0)
    Log("The download continued a partial archive of " + std::to_string(request.resumedFrom()) + " bytes.");
  co_await engine::EndOfFrame();
  ProgressStep();
  Log("下载成功");

  // Unpacking runs off the frame thread; the routine waits for it as for a
  // request, and ending the routine cancels it.
  Log("文件路径：" + zipId);
  // Declared outside the block because the job writes to it by reference: it has to outlive the
  // job, which is destroyed at the end of the block, before the result is committed.
  UnpackResult result;
  {
    // Copied here on the frame thread, so that the worker does not have to reach into the runtime
    // context.
    const UnpackLimits limits = Context(*this).config.unpack;
    UnpackProgress told;
    if (progress)
      told = [progress, package](std::size_t files, std::size_t total) { progress->Unpacking(package, files, total); };
    engine::BackgroundJob job([&result, archive, zipId, limits, told](const std::atomic<bool>& cancelled) {
      result = StageArchive(UnpackSource{{}, archive}, zipId, "", limits, &cancelled, told);
    });
    co_await job.Wait(engine(), "unpack");
    if (progress) progress->Ended(package);
  }
  // On the frame thread, so the version folder appears between two steps of the frame.
  CommitArchive(zipId, result);
  // Unpacked or refused, the archive is of no further use.
  platform::fs::DeleteRecursive(archive);
  // The return value is not needed. A refused archive clears isScene, which LoginMy reads, and the
  // progress below moves on in either case.
  ReportUnpack(result);
  if (Loadslider) Loadslider->SetValue(Loadslider->value() + 0.1f);
  // The fifth step of 10 in this routine, after four calls of ProgressStep. One package that gets
  // this far adds 50, so from 0 it takes two of them to reach 100.
  loadint += 10;
  if (loadint >= 100) SetText(Loadtext, "100%");
}

bool LoadScene::SaveZip(const std::string& zipId, const std::string& /*url*/, std::string_view zipByte,
                        const std::string& password) {
  // Unpacks an archive already held in memory. Unlike Wait_LoadDown it is no routine: the caller
  // waits until the unpacking is finished and gets its outcome as the return value.
  Log("文件路径：" + zipId);
  return ReportUnpack(UnpackArchive(UnpackSource{zipByte, {}}, zipId, password, Context(*this).config.unpack));
}

bool LoadScene::ReportUnpack(const UnpackResult& result) {
  // A hostile archive may hold thousands of such names; a few tell the story.
  constexpr std::size_t kSkippedShown = 20;
  for (std::size_t i = 0; i < result.skipped.size() && i < kSkippedShown; ++i)
    Log("Archive entry '" + result.skipped[i] +
        "' was skipped: its name is empty, absolute or leads out of the version folder.");
  // With 25 skipped entries, 20 are named above and this line counts the other 5.
  if (result.skipped.size() > kSkippedShown)
    Log(std::to_string(result.skipped.size() - kSkippedShown) + " more archive entries were skipped.");
  if (!result.ok) {
    LogError(result.error);
    Context(*this).isScene = false;
    Log("解压失败！！！False");
    Notice("解压失败！！！", true);
  }
  Log(std::string("解压成功！！！") + (result.ok ? "True" : "False"));
  return result.ok;
}

std::string LoadScene::CreateFileName(const std::string& url) {
  // Range leaves out its upper bound, so the number runs from 10 to 98 and has two digits.
  return MakeFileName(url, Context(*this).Now(), engine().random().Range(10, 99));
}

std::string LoadScene::DownloadFile(const std::string& url, const std::string& folder) {
  const std::string name = CreateFileName(url);
  std::string error;
  if (!platform::fs::CreateDirectories(folder, &error)) {
    LogError("The download of '" + url + "' was not started: " + error);
    return {};
  }
  // The name is appended to folder as it stands, so folder has to end in a separator. The caller
  // gets the name as soon as the routine has started, not when the file is complete; an empty
  // result means that nothing was started.
  if (StartRoutine(FetchToFile(url, folder + name)) == 0) return {};
  return name;
}

engine::Routine LoadScene::FetchToFile(std::string url, std::string file) {
  // Under another name until complete, so the file never shows half written.
  const std::string partial = file + kDownloadSuffix;
  auto request = engine::WebRequest::Download(url, partial);
  co_await request.Send(engine());
  std::error_code ec;
  // The rename is attempted only after a successful request, inside the condition of the second
  // branch, and ec then tells whether it worked.
  if (request.failed()) {
    LogError("The download of '" + url + "' failed: " + request.error());
  } else if (std::filesystem::rename(partial, file, ec); ec) {
    LogError("The download of '" + url + "' could not be saved: " + ec.message());
  }
  // After a successful rename there is nothing left under this name and the call does nothing.
  // After a failure it removes the partial file, so these downloads are not continued later as
  // package archives are.
  std::filesystem::remove(partial, ec);
}

void LoadScene::UpdateTest() {
  // True only in the frame in which the key goes down, so holding it does not start a download per
  // frame.
  if (!engine().input().GetKeyDown("W")) return;
  const std::string name = DownloadFile(Context(*this).config.backendUrl + kUpdateTestPath, currDownFile);
  if (name.empty()) {
    Log("文件下载失败");
    return;
  }
  Log("文件下载成功，文件名称：" + name);
  Log("文件路径：" + currDownFile);
}

// ------------------------------------------------------------ scene switch

void LoadScene::InvokeLog() { StartRoutine(LoginMy()); }

// Loads the studio scene while the loading scene stays visible. Activation is held back so that
// the shown percentage can climb to 100 one point per frame; after that isScene decides between
// the switch and the error text.
engine::Routine LoadScene::LoginMy() {
  if (slider) slider->gameObject().SetActive(true);
  SetText(text_tip, kSceneLoadingTip);
  float shown = 0;
  float target = 0;
  auto load = engine().scenes().LoadSceneAsync(kStudioSceneName);
  load->allowSceneActivation = false;
  // With activation held back, a progress of 0.9 is taken as loaded; waiting for 1.0 here could go
  // on for ever.
  while (load->progress() < 0.9f) {
    // The scene manager has logged why; a load that failed never moves on.
    if (load->failed()) co_return;
    target = load->progress() * 100;
    bool stepped = false;
    // Catches up with the load one point per frame. A progress of 0.5 sets the target to 50, which
    // takes 50 frames from 0, and the progress is read again only after that.
    while (shown < target) {
      shown += 1;
      SetLoadingPercentage(shown);
      stepped = true;
      co_await engine::EndOfFrame();
    }
    // A pass in which the progress has not moved takes no step above. Without this wait the loop
    // would then spin without giving the frame back, and the load could not advance.
    if (!stepped) co_await engine::NextFrame();
  }
  // The rest is run out at the same pace, however far the display has come. If the scene was
  // loaded at once, shown is still 0 and this takes 100 frames.
  target = 100;
  while (shown < target) {
    shown += 1;
    SetLoadingPercentage(shown);
    co_await engine::EndOfFrame();
  }
  engine().UnloadUnusedAssets();
  // Read only now, so that a download or unpacking that failed in the meantime still prevents the
  // switch. On that path activation stays off and the loading scene remains with its error text.
  if (Context(*this).isScene) {
    load->allowSceneActivation = true;
    co_return;
  }
  SetText(text_tip, kSceneLoadError);
  Log(kSceneLoadError);
  Notice(kSceneLoadErrorNotice, false);
}

void LoadScene::SetLoadingPercentage(float display_value) {
  // The slider counts calls and ignores display_value. It agrees with the text because LoginMy
  // makes one call per point, 100 calls of 0.01 in all; a caller that skipped points would leave
  // the slider behind.
  if (slider) slider->SetValue(slider->value() + 0.01f);
  SetText(text, Percent(display_value));
}

}  // namespace runtime
