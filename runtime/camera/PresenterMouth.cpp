/*
 * Moves a morph target with the loudness of an audio source. Each LateUpdate passes the source to
 * the envelope and copies the envelope's value to the mesh. Source and mesh are found on demand
 * and held weakly, so one that is destroyed is searched for again.
 */
#include <runtime/camera/PresenterMouth.h>

#include <engine/core/Engine.h>
#include <engine/model/ModelMesh.h>
#include <engine/snapshot/SnapshotWriter.h>

#include <algorithm>

namespace runtime {

void PresenterMouth::Fields(engine::FieldVisitor& f) { f("audio", audio); }

// Looked up early only so that a wrong path is reported at start-up; LateUpdate repeats the search
// as needed.
void PresenterMouth::Start() { Source(); }

engine::AudioSource* PresenterMouth::Source() {
  if (auto* source = source_.get()) return source;
  engine::GameObject* object = audio.empty() ? nullptr : engine().Find(audio);
  engine::AudioSource* source = object ? object->GetComponent<engine::AudioSource>() : nullptr;
  if (source) {
    source_ = source;
    // Allows a fresh error line if the source is lost later and cannot be found again.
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
  // Unscaled time, because the scaled delta is 0 during a suspension and the mouth could not ease
  // shut.
  envelope_.Follow(suspended ? nullptr : Source(), engine().time().unscaledDeltaTime);
  ApplyToModel();
}

// LateUpdate does not run while disabled, so without this the mouth would stay open as it last
// was.
void PresenterMouth::OnDisable() {
  envelope_.Close();
  ApplyToModel();
}

namespace {
constexpr const char* kMouthTarget = "mouthOpen";
}

// The model may be read after this component starts, so the mesh is looked
// for until it is there.
void PresenterMouth::ApplyToModel() {
  engine::ModelMesh* mesh = mesh_.get();
  if (!mesh) {
    for (engine::ModelMesh* m : gameObject().GetComponentsInChildren<engine::ModelMesh>(true)) {
      // A mesh not yet attached is passed over and tried again on the next call.
      if (!m->attached()) continue;
      const auto& names = m->mesh().targetNames;
      if (std::find(names.begin(), names.end(), kMouthTarget) != names.end()) {
        mesh = m;
        break;
      }
    }
    if (!mesh) return;
    mesh_ = mesh;
  }
  if (mesh->MorphWeight(kMouthTarget) != envelope_.value()) mesh->SetMorphWeight(kMouthTarget, envelope_.value());
}

void PresenterMouth::WriteSnapshot(engine::SnapshotWriter& w) const {
  w.Field("mouthOpen", envelope_.value());
  w.Field("audio", audio);
}

}  // namespace runtime
