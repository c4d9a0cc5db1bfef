/*
 * Builds the welcome line from two stored preferences and shows it in an instance of the tips
 * prefab at the right edge of the screen. Start hands the user name and the room name to
 * AcceptTips and deletes both keys afterwards, so the reading has to stay ahead of the deletion.
 */
#include <runtime/audience/SceneTips.h>

#include <runtime/common/PrefKeys.h>
#include <runtime/common/RuntimeContext.h>

#include <engine/core/Engine.h>
#include <engine/ui/Ui.h>

namespace runtime {

void SceneTips::Start() {
  RuntimeContext& ctx = Context(*this);
  AcceptTips(ctx.prefs.GetString(kUserName), ctx.prefs.GetString(kName));
  // Once per studio visit: the room descriptor writes them again.
  ctx.prefs.DeleteKey(kUserName);
  ctx.prefs.DeleteKey(kName);
}

void SceneTips::AcceptTips(const std::optional<std::string>& userName, const std::string& name) {
  if (!tipsPrefab) {
    LogError("SceneTips on '" + gameObject().name() +
             "' has no tipsPrefab in the scene, so it skips the welcome line.");
    return;
  }
  engine::GameObject* tip = engine().Instantiate(tipsPrefab, &transform());
  if (!tip) return;
  const std::string text = "欢迎" + userName.value_or("游客9527") + "进入" + name;
  if (auto* t = tip->GetComponent<engine::Text>())
    t->SetText(text);
  else
    LogError("SceneTips on '" + gameObject().name() +
             "': its tipsPrefab has no text element, so the welcome line is empty.");
  const int w = engine().screenWidth(), h = engine().screenHeight();
  // With a screen height of 1000 and hCount 30, y is 1000 - 100 - 30 = 870. The tenth is an
  // integer division, so the fraction is dropped.
  tip->transform().SetPosition({static_cast<float>(w), static_cast<float>(h - h / 10 - hCount), 0});
  // No pointer to the tip is kept, so this timed destroy is what removes it.
  engine().Destroy(tip, 20.0);
}

}  // namespace runtime
