#pragma once
// The presenter's mouth, on the presenter model: opens with the loudness of
// the narration's audio as it plays and closes in its pauses, while the
// narration is suspended (the game clock stands still or the audio is
// paused) and when nothing plays. It reads the samples being played, so it
// follows whatever voice the speech service returns.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/Weak.h>
#include <engine/media/AudioEnvelope.h>
#include <engine/media/AudioSource.h>
#include <engine/model/ModelMesh.h>
#include <engine/snapshot/SnapshotSource.h>

#include <string>

namespace runtime {

class PresenterMouth : public engine::Component, public engine::SnapshotSource {
  VSTUDIO_COMPONENT(PresenterMouth)
 public:
  void Fields(engine::FieldVisitor& f) override;
  void Start() override;
  void LateUpdate() override;
  void OnDisable() override;  // a hidden presenter says nothing
  const char* SnapshotGroup() const override { return "mouths"; }
  void WriteSnapshot(engine::SnapshotWriter& w) const override;  // mouthOpen, audio

  float mouthOpen() const { return envelope_.value(); }  // 0 closed to 1 fully open
  const engine::AudioEnvelope& envelope() const { return envelope_; }

  // The scene path of the object whose audio source speaks for the
  // presenter. A path, not a reference: the presenter comes from a package
  // and the narration lives in the studio scene.
  std::string audio;

 private:
  engine::AudioSource* Source();
  // Puts the opening on the presenter's model: the "mouthOpen" morph target
  // of the mesh below the presenter's object that has one.
  void ApplyToModel();

  engine::AudioEnvelope envelope_;
  engine::Weak<engine::AudioSource> source_;
  engine::Weak<engine::ModelMesh> mesh_;
  bool missingReported_ = false;
};

}  // namespace runtime
