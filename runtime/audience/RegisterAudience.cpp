/*
 * Enters the audience components into the registry it is given, in a single call. A component
 * added to this group needs its header included above and a Register line of its own in the
 * function.
 */
#include <runtime/audience/Comment.h>
#include <runtime/audience/DanMuText.h>
#include <runtime/audience/Fabulous.h>
#include <runtime/audience/FabulousParticle.h>
#include <runtime/audience/Iconcontrol.h>
#include <runtime/audience/OutScene.h>
#include <runtime/audience/SceneTips.h>
#include <runtime/audience/SendOut.h>
#include <runtime/audience/Tips.h>

#include <engine/core/ComponentRegistry.h>

namespace runtime {

void RegisterAudienceComponents(engine::ComponentRegistry& registry) {
  registry.Register<OutScene>();
  registry.Register<Comment>();
  registry.Register<DanMuText>();
  registry.Register<Tips>();
  registry.Register<SceneTips>();
  registry.Register<Fabulous>();
  registry.Register<FabulousParticle>();
  registry.Register<SendOut>();
  registry.Register<Iconcontrol>();
}

}  // namespace runtime
