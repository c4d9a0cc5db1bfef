/*
 * Brings a studio's content into the scene in one pass. Awake reads the package folders stored in
 * the preferences under the studio id, then loads button pictures, scene model, presenter and
 * effect in that order. The three bundle loads go through LoadInstance and differ in what they
 * report on failure. Notice is the path to the host application, so host_ has to be set before the
 * first load. InvokeModel ignores the earlier results and looks at the scene afresh.
 */
#include <runtime/studio/ABLoad.h>

#include <runtime/bridge/HostMethods.h>
#include <runtime/bridge/UnicodeEscape.h>
#include <runtime/common/Messages.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/RuntimeContext.h>
#include <runtime/common/SceneNames.h>

#include <engine/bundle/AssetBundle.h>
#include <engine/core/Engine.h>
#include <engine/core/Scene.h>
#include <engine/ui/SpriteFiles.h>

namespace runtime {

namespace {
constexpr char kStudioBundle[] = "/AssetBundles/studio.unity3d";
constexpr char kHostBundle[] = "/AssetBundles/host.unity3d";
constexpr char kParticleBundle[] = "/AssetBundles/particle.unity3d";
constexpr char kStudioAsset[] = "VR_scene_4";
constexpr char kHostAsset[] = "VR_model_1";
constexpr char kParticleAsset[] = "Particle System";
constexpr float kLaterCheckSeconds = 10;
}  // namespace

void ABLoad::Fields(engine::FieldVisitor& f) {
  f.Ref("StudioType", StudioType);
  f.Ref("textTips", textTips);
}

void ABLoad::Awake() {
  RuntimeContext& ctx = Context(*this);
  // Notice uses host_ without a null check, and the loads below may call it.
  host_ = &ctx.host;
  Invoke(&ABLoad::InvokeModel, kLaterCheckSeconds);

  const std::string& studioId = ctx.global.studio_id;
  std::string scene = ctx.prefs.GetString(StudioUrlKey(studioId));
  std::string host = ctx.prefs.GetString(HostUrlKey(studioId));
  std::string particle = ctx.prefs.GetString(ActionUrlKey(studioId));
  ShowButtonPictures(scene);

  // A stored type other than kStudioType3D counts as 2D, so no scene model is loaded for it.
  bool is3D = ctx.prefs.GetString(kStudioType) == kStudioType3D;
  std::string shown = is3D ? "3D" : "2D";
  if (StudioType) StudioType->SetText(shown);
  if (is3D) {
    VR_Model_url_2(scene);
    Log("储存的场景包地址" + scene);
  }
  Log("当前场景类型" + shown);

  // A plain string becomes an optional that holds a value, so even an empty folder gets past the
  // missing-argument check. It then fails in LoadInstance and is reported as a missing model, not
  // as a missing address.
  VR_Model_url(host);
  VR_Particle_url(particle);
}

bool ABLoad::LoadInstance(const std::string& bundlePath, const std::string& asset, const char* instanceName) {
  if (auto bundle = engine::AssetBundle::LoadFromFile(engine(), bundlePath))
    if (const engine::Prefab* prefab = bundle->LoadAsset(asset)) engine().Instantiate(*prefab);
  // Success is judged by name alone, so an object of that name already in the scene counts as
  // well. instanceName must match the name the instance gets, not the asset name.
  return engine().Find(instanceName) != nullptr;
}

void ABLoad::ShowButtonPictures(const std::string& studioFolder) {
  // The pictures come with the studio package, 2D studios' too; without one
  // the buttons keep their colours, and the missing package is told below.
  if (studioFolder.empty() || !gameObject().scene()) return;
  for (engine::GameObject* root : gameObject().scene()->RootObjects())
    engine::LoadSpriteFiles(engine(), *root, studioFolder);
}

void ABLoad::VR_Model_url_2(const std::optional<std::string>& scene) {
  Log("场景地址：" + scene.value_or(""));
  if (!scene) {
    Notice("场景模型地址不存在");
    return;
  }
  if (LoadInstance(*scene + kStudioBundle, kStudioAsset, kStudioModelObject)) {
    Log("场景模型存在");
    // LoadInstance leaves its bundle loaded, so the unloading falls to the caller once the
    // instance is found.
    engine::AssetBundle::UnloadAllAssetBundles(engine(), false);
  } else {
    Notice("场景模型不存在");
  }
}

void ABLoad::VR_Model_url(const std::optional<std::string>& host) {
  Log("人物地址：" + host.value_or(""));
  if (!host) {
    Log("人物模型地址不存在");
    Notice("人物模型地址不存在");
    return;
  }
  if (LoadInstance(*host + kHostBundle, kHostAsset, kPresenterObject)) {
    Log("人物模型存在");
    engine::AssetBundle::UnloadAllAssetBundles(engine(), false);
    // The message is addressed by object name, so it can go out only after the presenter is known
    // to exist. It hands the presenter its own version folder.
    engine().SendMessage(kPresenterObject, kAfterSceneInit, *host);
  } else {
    Log("人物模型不存在");
    Notice("人物模型不存在");
  }
}

void ABLoad::VR_Particle_url(const std::optional<std::string>& particle) {
  Log("动效地址：" + particle.value_or(""));
  // A missing effect is only logged here and below, while a missing scene model or presenter also
  // sends the host a notice.
  if (!particle) return;
  if (LoadInstance(*particle + kParticleBundle, kParticleAsset, kActionEffectObject)) {
    Log("动效存在");
    engine::AssetBundle::UnloadAllAssetBundles(engine(), false);
  } else {
    Log("动效不存在");
  }
}

void ABLoad::InvokeModel() {
  // Both objects must be present; if either is absent, the tip text, the log and the host are all
  // told.
  if (engine().Find(kPresenterObject) && engine().Find(kStudioModelObject)) {
    Log("模型存在");
    return;
  }
  if (textTips) textTips->SetText("资源加载出错");
  Log("模型不存在");
  Notice("模型不存在");
}

void ABLoad::Notice(const std::string& text) { host_->Call(kUnityAppNotice, {DecodeUnicodeEscapes(text)}); }

void ABLoad::Bind(engine::Handlers<ABLoad>& h) {
  h.Add("VR_Model_url_2", &ABLoad::VR_Model_url_2);
  h.Add("VR_Model_url", &ABLoad::VR_Model_url);
  h.Add("VR_Particle_url", &ABLoad::VR_Particle_url);
  h.Add("InvokeModel", &ABLoad::InvokeModel);
}

}  // namespace runtime
