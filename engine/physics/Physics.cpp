/*
 * Finds the nearest collider a ray hits and translates between layer names, indices and masks.
 * Raycast copies the PhysicsSystem list, filters it by enabled state, active object and layer, and
 * lets the remaining colliders test themselves; equal distances on different objects are settled
 * by WalksFirst.
 */
#include <engine/physics/Physics.h>

#include <engine/core/Engine.h>
#include <engine/physics/PhysicsSystem.h>

namespace engine {

namespace Physics {

namespace {
// Whether `a` comes before `b` in the object walk, which settles a tie.
bool WalksFirst(const Engine& engine, const GameObject& a, const GameObject& b) {
  int seen = 0;
  bool aFirst = false;
  engine.ForEachObject([&](GameObject& g) {
    // Whichever of the two is met first decides; the rest of the walk is ignored.
    if (seen) return;
    if (&g == &a)
      aFirst = true, seen = 1;
    else if (&g == &b)
      seen = 1;
  });
  return aFirst;
}
}  // namespace

std::optional<RaycastHit> Raycast(const Engine& engine, const Ray& ray, float maxDistance, int layerMask) {
  std::optional<RaycastHit> best;
  // Written as a negation so that NaN is refused along with negative distances.
  if (!(maxDistance >= 0)) return best;
  // By index over a copy: nothing here runs scene code, but a cast may run
  // from any hook.
  std::vector<Weak<Collider>> colliders = engine.System<PhysicsSystem>().enabledColliders();
  for (auto& w : colliders) {
    Collider* c = w.get();
    if (!c || !c->enabled()) continue;
    GameObject& g = c->gameObject();
    // The range check comes before the shift, which is undefined for a negative or too large
    // count.
    if (!g.activeInHierarchy() || g.layer() < 0 || g.layer() > 31 || !(layerMask & (1 << g.layer()))) continue;
    // The best distance so far becomes the limit; a hit at exactly that distance still comes back
    // and reaches the tie rule below.
    auto hit = c->Intersect(ray, best ? best->distance : maxDistance);
    if (!hit) continue;
    if (!best || hit->distance < best->distance ||
        (hit->distance == best->distance && &g != &best->collider->gameObject() &&
         WalksFirst(engine, g, best->collider->gameObject())))
      best = hit;
  }
  return best;
}

bool AnyCollider(const Engine& engine) {
  // Layers are not looked at, so true means only that a cast is worth trying.
  for (auto& w : engine.System<PhysicsSystem>().enabledColliders())
    if (w.get()) return true;
  return false;
}

}  // namespace Physics

namespace LayerMask {

int NameToLayer(const std::string& name) { return LayerFromName(name); }

std::string LayerToName(int layer) {
  std::string n = LayerName(layer);
  // A name counts only if it leads back to the same index.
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
