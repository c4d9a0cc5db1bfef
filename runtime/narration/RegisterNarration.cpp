/*
 * Enters SpeechToolsText in the component registry handed in by the caller.
 */
#include <runtime/narration/SpeechToolsText.h>

#include <engine/core/ComponentRegistry.h>

namespace runtime {

void RegisterNarrationComponents(engine::ComponentRegistry& registry) { registry.Register<SpeechToolsText>(); }

}  // namespace runtime
