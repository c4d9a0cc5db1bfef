/*
 * Ends the studio visit when the "GetExit" handler runs. The bundles are unloaded and the stored
 * studio type is deleted before the host is called, so both steps come before the host hears of
 * the exit.
 */
#include <runtime/audience/OutScene.h>

#include <runtime/bridge/HostMethods.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/RuntimeContext.h>

#include <engine/bundle/AssetBundle.h>

namespace runtime {

void OutScene::GetExit() {
  engine::AssetBundle::UnloadAllAssetBundles(engine(), true);
  RuntimeContext& ctx = Context(*this);
  ctx.prefs.DeleteKey(kStudioType);
  ctx.host.Call(kUnityGetExitAndroid, {});
}

void OutScene::Bind(engine::Handlers<OutScene>& h) { h.Add("GetExit", &OutScene::GetExit); }

}  // namespace runtime
