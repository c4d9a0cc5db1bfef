/*
 * Awake decides by the stored studio type whether the video's part of the scene is on, and if so
 * opens the file. Start then disables the player and begins playback through PlayVideButton, the
 * same handler a scene control can call. The player is used only after HasPlayer has agreed, so a
 * scene without one logs the fault and goes on.
 */
#include <runtime/widgets/SceneMp4.h>

#include <runtime/common/Messages.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/RuntimeContext.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>

namespace runtime {

void SceneMp4::Bind(engine::Handlers<SceneMp4>& h) {
  h.Add(kPlayVide, &SceneMp4::PlayVide);
  h.Add("PlayVideButton", &SceneMp4::PlayVideButton);
  h.Add("LoopVideButton", &SceneMp4::LoopVideButton);
  BindControls(h);
}

void SceneMp4::Awake() {
  RuntimeContext& context = Context(*this);
  std::string folder = context.prefs.GetString(kScene);
  const std::string type = context.prefs.GetString(kStudioType);
  engine::GameObject& part = transform().parent() ? transform().parent()->gameObject() : gameObject();
  if (type != kStudioType2D) {
    part.SetActive(false);
    return;
  }
  part.SetActive(true);
  // Nothing writes "scene"; the studio scene package's own folder stands in
  // for it, so a 2D studio finds the video its package brought.
  if (folder.empty()) folder = context.prefs.GetString(StudioUrlKey(context.global.studio_id));
  // kVideoFile brings its own slash: the folder "/data/a" gives "/data/a/studio.mp4".
  PlayVide(folder + kVideoFile);
  Log("储存的场景包地址" + folder);
}

void SceneMp4::Start() {
  if (!HasPlayer()) return;
  mediaPlayer->SetEnabled(false);
  PlayVideButton();
}

void SceneMp4::PlayVide(const std::string& location) {
  if (!HasPlayer()) return;
  mediaPlayer->OpenMedia(location, true);
  engine().UnloadUnusedAssets();
}

void SceneMp4::PlayVideButton() {
  if (!HasPlayer()) return;
  mediaPlayer->Rewind();
  gameObject().SetActive(true);
  mediaPlayer->SetEnabled(true);
}

void SceneMp4::LoopVideButton() {
  gameObject().SetActive(true);
  // The object is shown even without a player, whereas PlayVideButton returns first; playback is
  // not rewound here either.
  if (HasPlayer()) mediaPlayer->SetEnabled(true);
}

}  // namespace runtime
