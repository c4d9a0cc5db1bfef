// What the engine's own components show in the scene snapshot. Each class
// declares its SnapshotSource overrides next to its other members; the bodies
// are kept together here, beside the writer they use.

#include <engine/anim/Animator.h>
#include <engine/media/GifPlayer.h>
#include <engine/media/VideoPlayer.h>
#include <engine/physics/Collider.h>
#include <engine/render/Camera.h>
#include <engine/render/Light.h>
#include <engine/render/ParticleSystem.h>
#include <engine/snapshot/SnapshotWriter.h>
#include <engine/ui/InputField.h>
#include <engine/ui/Ui.h>

#include <algorithm>
#include <cmath>

namespace engine {

// The part shared by Text, Image and RawImage, which call it after writing their own "kind".
void Graphic::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("color", color);
  w.Field("raycastTarget", raycastTarget);
}

void Text::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("kind", "text");
  Graphic::WriteSnapshot(w);
  w.Field("text", text_);
  w.Field("fontSize", fontSize);
  // Written as a name, so readers don't depend on the enum's numbers.
  w.Field("alignment", TextAnchorName(alignment));
}

void Image::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("kind", "image");
  Graphic::WriteSnapshot(w);
  // Without a sprite the texture is null and the "spriteRect" key is left out, so readers must
  // allow for its absence.
  w.Texture("texture", sprite ? sprite->texture : nullptr);
  if (sprite) {
    // The part of the texture shown, in its pixels from the bottom-left.
    w.BeginArray("spriteRect");
    w.Value(sprite->x);
    w.Value(sprite->y);
    w.Value(sprite->width);
    w.Value(sprite->height);
    w.EndArray();
  }
  w.Field("preserveAspect", preserveAspect);
}

void RawImage::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("kind", "rawImage");
  Graphic::WriteSnapshot(w);
  w.Texture("texture", texture);
}

void Slider::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("kind", "slider");
  // The raw value, not a fraction: 5 in a range of 0 to 10 is written as 5, and a reader needs the
  // two limits to place it.
  w.Field("value", value_);
  w.Field("minValue", minValue_);
  w.Field("maxValue", maxValue_);
}

void Button::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("kind", "button");
  w.Field("interactable", interactable);
}

void InputField::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("kind", "inputField");
  w.Field("text", text_);
  w.Field("focused", focused_);
  w.Field("characterLimit", characterLimit);
  w.Field("interactable", interactable);
}

void Camera::WriteSnapshot(SnapshotWriter& w) const {
  const Transform& t = transform();
  w.Field("position", t.position());
  w.Field("rotation", t.eulerAngles());
  // The axes come along with the Euler angles, so a reader can tell where the camera looks without
  // knowing the rotation order.
  w.Field("forward", t.forward());
  w.Field("up", t.up());
  w.Field("right", t.right());
  w.Field("fieldOfView", fieldOfView);
  w.Field("nearClipPlane", nearClipPlane);
  w.Field("farClipPlane", farClipPlane);
  w.Field("aspect", aspect());
  w.Field("depth", depth);
}

void Light::WriteSnapshot(SnapshotWriter& w) const {
  // The entry already holds "enabled" for the component, so the light's own answer goes under a
  // different key.
  w.Field("on", IsOn());
  w.Field("color", color);
  w.Field("intensity", intensity);
  w.Field("position", transform().position());
}

void ParticleSystem::WriteSnapshot(SnapshotWriter& w) const {
  // After Stop the count can be above 0 while "playing" is false, since live particles finish
  // their lifetime.
  w.Field("count", particleCount());
  w.Field("playing", isPlaying());
  w.Field("maxParticles", maxParticles);
  // The system's own position in the world; those of the single particles are not written.
  w.Field("position", transform().position());
}

void Animator::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("speed", speed);
  w.BeginArray("layers");
  // Layers carry no index of their own: the place in the array is the layer number, so none may be
  // skipped.
  for (int i = 0; i < static_cast<int>(layers_.size()); ++i) {
    w.BeginObject();
    w.Field("state", currentState(i));
    w.Field("normalizedTime", normalizedTime(i));
    w.EndObject();
  }
  w.EndArray();
}

void GifPlayer::WriteSnapshot(SnapshotWriter& w) const {
  // Indexed by the numeric value of state_, so the order must match its enum and a new state needs
  // a name here.
  static constexpr const char* kStates[] = {"none", "ready", "playing", "paused", "failed"};
  w.Field("state", kStates[static_cast<int>(state_)]);
  w.Field("frame", current_);
  w.Field("frameCount", frameCount());
  w.Texture("texture", currentTexture());
}

void VideoPlayer::WriteSnapshot(SnapshotWriter& w) const {
  // As in GifPlayer, the order must follow the numeric values of state_.
  static constexpr const char* kStates[] = {"idle", "opening", "ready", "failed"};
  w.Field("location", location_);
  w.Field("state", kStates[static_cast<int>(state_)]);
  w.Field("playing", isPlaying());
  w.Field("finished", finished_);
  w.Field("position", position_);
  w.Field("duration", duration_);
  w.Field("playbackRate", rate_);
  w.Field("muted", muted_);
  w.Field("loop", loop);
  // The key is there only when there is a message; readers must not expect it.
  if (!error_.empty()) w.Field("error", error_);
  // Each decoded picture is a texture of its own, so its id tells pictures apart.
  w.Texture("picture", picture_);
}

void BoxCollider::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("shape", "box");
  w.Field("center", center);
  w.Field("size", size);
  // The eight corners in world space: the box may be turned, scaled and sheared.
  w.BeginArray("corners");
  const Transform& t = transform();
  for (int i = 0; i < 8; ++i) {
    // Each bit of i picks a side: bit 0 for x, bit 1 for y, bit 2 for z. With center 0 and size
    // (2, 2, 2), i = 5 gives (1, -1, 1). Readers can rely on this order to find the edges: corners
    // whose indices differ in one bit are neighbours.
    Vec3 local = center + size * Vec3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    w.Value(t.TransformPoint(local));
  }
  w.EndArray();
}

void SphereCollider::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("shape", "sphere");
  w.Field("center", center);
  w.Field("radius", radius);
  const Transform& t = transform();
  // A mirrored axis has a negative scale; without abs the maximum below could miss the largest
  // one.
  Vec3 s = glm::abs(t.lossyScale());
  w.Field("worldCenter", t.TransformPoint(center));
  // The shape stays a sphere under uneven scale, sized by the largest axis: radius 0.5 at scale
  // (-3, 1, 2) gives 1.5.
  w.Field("worldRadius", radius * std::max({s.x, s.y, s.z}));
}

}  // namespace engine
