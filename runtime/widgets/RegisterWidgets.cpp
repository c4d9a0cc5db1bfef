/*
 * Adds the widget component types to the registry passed in, with one Register call per type and
 * no other work.
 */
#include <runtime/widgets/LatestNewsText.h>
#include <runtime/widgets/MediaPlayerView.h>
#include <runtime/widgets/ModeControl.h>
#include <runtime/widgets/RawMp4.h>
#include <runtime/widgets/RotationChartScript.h>
#include <runtime/widgets/SceneMp4.h>
#include <runtime/widgets/SubtitleTextBg.h>
#include <runtime/widgets/TBScript.h>
#include <runtime/widgets/VRPositionScript.h>
#include <runtime/widgets/VRtext.h>
#include <runtime/widgets/View_BaseDisplayInfo.h>

#include <engine/core/ComponentRegistry.h>

namespace runtime {

// A new widget type needs both its header above and a line here; without that line this function
// leaves it out of the registry.
void RegisterWidgetComponents(engine::ComponentRegistry& registry) {
  registry.Register<VRtext>();
  registry.Register<LatestNewsText>();
  registry.Register<TBScript>();
  registry.Register<SubtitleTextBg>();
  registry.Register<View_BaseDisplayInfo>();
  registry.Register<VRPositionScript>();
  registry.Register<RotationChartScript>();
  registry.Register<ModeControl>();
  registry.Register<MediaPlayerView>();
  registry.Register<SceneMp4>();
  registry.Register<RawMp4>();
}

}  // namespace runtime
