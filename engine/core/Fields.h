#pragma once
// Scene settings of a component, declared once in its Fields() override. The
// same declaration reads the settings from scene and template files and
// resolves references to other objects or components after the tree exists.

#include <engine/core/Types.h>
#include <engine/core/Weak.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {

class GameObject;
class Component;
class Template;

// A scene binding of an event (a button's click) to a handler on an object.
struct EventBinding {
  std::string target;  // path of the object, as written in the file
  std::string method;
  Arg arg;
  Weak<GameObject> object;  // resolved; null once the target is destroyed
};

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;

  virtual void Field(const char* name, bool& v) = 0;
  virtual void Field(const char* name, int& v) = 0;
  virtual void Field(const char* name, float& v) = 0;
  virtual void Field(const char* name, double& v) = 0;
  virtual void Field(const char* name, std::string& v) = 0;
  virtual void Field(const char* name, Vec2& v) = 0;
  virtual void Field(const char* name, Vec3& v) = 0;
  virtual void Field(const char* name, Vec4& v) = 0;  // also colours: [r,g,b,a] or an HTML colour (HtmlColor.h)
  virtual void Field(const char* name, std::vector<std::string>& v) = 0;
  virtual void Field(const char* name, std::vector<float>& v) = 0;
  // [{"target": "Canvas/Out", "method": "GetExit", "arg": "x"}], arg optional.
  virtual void Field(const char* name, std::vector<EventBinding>& v) = 0;

  // A template: an object node, or the path of an object of the same file
  // whose description is cloned (see Template in SceneFormat.h); null for none.
  virtual void Field(const char* name, Template& v) = 0;

  // A reference by path; `bind` receives the object found (never nullptr) once
  // the tree exists. `what` names the expected kind for error messages.
  virtual void Reference(const char* name, const char* what, std::function<bool(GameObject*)> bind) = 0;
  virtual void ReferenceList(const char* name, const char* what, std::function<bool(GameObject*)> bindEach) = 0;

  void Ref(const char* name, GameObject*& field);
  void Ref(const char* name, std::vector<GameObject*>& field);
  template <class T>
  void Ref(const char* name, T*& field);
  template <class T>
  void Ref(const char* name, std::vector<T*>& field);

  template <class T>
  void operator()(const char* name, T& v) {
    Field(name, v);
  }
};

}  // namespace engine

#include <engine/core/GameObject.h>

namespace engine {

inline void FieldVisitor::Ref(const char* name, GameObject*& field) {
  Reference(name, "object", [&field](GameObject* o) {
    field = o;
    return true;
  });
}

inline void FieldVisitor::Ref(const char* name, std::vector<GameObject*>& field) {
  ReferenceList(name, "object", [&field](GameObject* o) {
    field.push_back(o);
    return true;
  });
}

template <class T>
void FieldVisitor::Ref(const char* name, T*& field) {
  Reference(name, T::kTypeName, [&field](GameObject* o) {
    field = o->GetComponent<T>();
    return field != nullptr;
  });
}

template <class T>
void FieldVisitor::Ref(const char* name, std::vector<T*>& field) {
  ReferenceList(name, T::kTypeName, [&field](GameObject* o) {
    T* c = o->GetComponent<T>();
    if (c) field.push_back(c);
    return c != nullptr;
  });
}

}  // namespace engine
