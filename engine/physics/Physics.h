#pragma once
// Ray casts against the colliders of the loaded scenes, layer masks by name,
// and the pointer pass that tells colliders when the pointer enters and
// leaves them.

#include <engine/core/Types.h>
#include <engine/physics/Collider.h>

#include <initializer_list>
#include <limits>
#include <optional>
#include <string>

namespace engine {

class Engine;
class GameObject;

namespace Physics {

// Every layer but "Ignore Raycast".
inline constexpr int kDefaultRaycastLayers = ~(1 << 2);
inline constexpr int kAllLayers = ~0;

// The nearest hit within maxDistance among enabled colliders on active
// objects whose layer is in the mask.
std::optional<RaycastHit> Raycast(const Engine& engine, const Ray& ray,
                                  float maxDistance = std::numeric_limits<float>::infinity(),
                                  int layerMask = kDefaultRaycastLayers);
// Whether any collider is enabled on an active object: without one no cast can hit.
bool AnyCollider(const Engine& engine);

}  // namespace Physics

namespace LayerMask {
int NameToLayer(const std::string& name);  // -1 when unknown
std::string LayerToName(int layer);        // empty when the layer has no name
// The mask of the named layers; an unknown name is logged and adds nothing.
int GetMask(Engine& engine, std::initializer_list<std::string> names);
}  // namespace LayerMask

// Puts the object on the named layer; an unknown name is logged and changes nothing.
bool SetLayerByName(GameObject& object, const std::string& name);

}  // namespace engine
