/*
 * Finds component factories by type name; the map's std::less<> lets a string_view search without
 * building a string.
 */
#include <engine/core/ComponentRegistry.h>

namespace engine {

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view typeName) const {
  auto it = factories_.find(typeName);
  return it == factories_.end() ? nullptr : it->second();
}

bool ComponentRegistry::Has(std::string_view typeName) const { return factories_.find(typeName) != factories_.end(); }

}  // namespace engine
