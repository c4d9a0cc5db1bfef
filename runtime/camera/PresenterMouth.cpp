#include <runtime/camera/PresenterMouth.h>

#include <engine/core/Engine.h>
#include <engine/snapshot/SnapshotWriter.h>

namespace runtime {

void PresenterMouth::Fields(engine::FieldVisitor& f) { f("audio", audio); }

void PresenterMouth::Start() { Source(); }

engine::AudioSource* PresenterMouth::Source() {
  if (auto* source = source_.get()) return source;
  engine::GameObject* object = audio.empty() ? nullptr : engine().Find(audio);
  engine::AudioSource* source = object ? object->GetComponent<engine::AudioSource>() : nullptr;
  if (source) {
    source_ = source;
    missingReported_ = false;
  } else if (!missingReported_) {
    missingReported_ = true;
    LogError("PresenterMouth on '" + gameObject().name() + "' finds no audio source at '" + audio +
             "'; set its audio to the path of the narration's object.");
  }
  return source;
}

void PresenterMouth::LateUpdate() {
  // A suspended studio stands still; the mouth shuts with the rest of it.
  const bool suspended = engine().timeScale() <= 0;
  envelope_.Follow(suspended ? nullptr : Source(), engine().time().unscaledDeltaTime);
  ApplyToModel();
}

void PresenterMouth::OnDisable() {
  envelope_.Close();
  ApplyToModel();
}

void PresenterMouth::ApplyToModel() {}

void PresenterMouth::WriteSnapshot(engine::SnapshotWriter& w) const {
  w.Field("mouthOpen", envelope_.value());
  w.Field("audio", audio);
}

}  // namespace runtime
