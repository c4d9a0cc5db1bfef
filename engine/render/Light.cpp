#include <engine/render/Light.h>

#include <engine/snapshot/SnapshotWriter.h>

namespace engine {

void Light::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("on", IsOn());
  w.Field("color", color);
  w.Field("intensity", intensity);
  w.Field("position", transform().position());
}

}  // namespace engine
