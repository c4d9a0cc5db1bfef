#pragma once
// Component types by name, for scene and template files.

#include <engine/core/Component.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class ComponentRegistry {
 public:
  template <class T>
  void Register() {
    factories_[T::kTypeName] = [] { return std::make_unique<T>(); };
  }
  std::unique_ptr<Component> Create(std::string_view typeName) const;  // nullptr when unknown
  bool Has(std::string_view typeName) const;

 private:
  std::map<std::string, std::function<std::unique_ptr<Component>()>, std::less<>> factories_;
};

}  // namespace engine
