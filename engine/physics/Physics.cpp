#include <engine/physics/Physics.h>

#include <engine/core/Engine.h>

namespace engine {

namespace Physics {

std::optional<RaycastHit> Raycast(const Engine& engine, const Ray& ray, float maxDistance, int layerMask) {
  std::optional<RaycastHit> best;
  if (!(maxDistance >= 0)) return best;
  engine.ForEachObject([&](GameObject& g) {
    if (!g.activeInHierarchy() || g.layer() < 0 || g.layer() > 31 || !(layerMask & (1 << g.layer()))) return;
    for (Collider* c : g.GetComponents<Collider>()) {
      if (!c->enabled()) continue;
      auto hit = c->Intersect(ray, best ? best->distance : maxDistance);
      if (hit && (!best || hit->distance < best->distance)) best = hit;
    }
  });
  return best;
}

}  // namespace Physics

namespace LayerMask {

int NameToLayer(const std::string& name) { return LayerFromName(name); }

std::string LayerToName(int layer) {
  std::string n = LayerName(layer);
  return LayerFromName(n) == layer ? n : std::string();
}

int GetMask(Engine& engine, std::initializer_list<std::string> names) {
  int mask = 0;
  for (const std::string& n : names) {
    int layer = LayerFromName(n);
    if (layer < 0)
      engine.log().Error("Unknown layer '" + n + "'.");
    else
      mask |= 1 << layer;
  }
  return mask;
}

}  // namespace LayerMask

bool SetLayerByName(GameObject& object, const std::string& name) {
  int layer = LayerFromName(name);
  if (layer < 0) {
    object.engine().log().Error("Unknown layer '" + name + "' for '" + object.name() + "'; its layer stays " +
                                LayerName(object.layer()) + ".");
    return false;
  }
  object.SetLayer(layer);
  return true;
}

}  // namespace engine
