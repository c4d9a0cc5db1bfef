// A glTF model as a package brings it: placed under an object with an
// animator, every animation played through, every mesh deformed, and the
// object destroyed again.

#include <fuzz/FuzzSupport.h>

#include <engine/anim/Animator.h>
#include <engine/core/Engine.h>
#include <engine/model/ModelInstance.h>
#include <engine/model/ModelMesh.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  engine::Engine& engine = fuzz::QuietRuntime().engine();
  static const std::string path = engine.assetsDir() + "/scenes/fuzz.glb";
  if (!platform::fs::WriteFile(path, fuzz::Text(data, size))) std::abort();
  engine::GameObject* object = engine.CreateObject("Fuzz");
  object->SetActive(false);  // so that the model is named before it wakes
  auto* animator = object->AddComponent<engine::Animator>();
  auto* instance = object->AddComponent<engine::ModelInstance>();
  instance->model = "fuzz.glb";
  object->SetActive(true);
  if (const auto& model = instance->loaded()) {
    for (const engine::ModelAnimation& a : model->animations) {
      animator->Play(a.name);
      for (int step = 0; step < 5; ++step) animator->Advance(a.length / 4 + 0.01);
    }
    for (engine::ModelMesh* mesh : object->GetComponentsInChildren<engine::ModelMesh>(true))
      for (std::size_t p = 0; p < mesh->primitiveCount(); ++p) {
        const engine::ModelMesh::Vertices v = mesh->DeformedVertices(p);
        // What a renderer relies on: every index names a vertex.
        for (std::uint32_t i : mesh->primitive(p).indices)
          if (i >= v.positions.size()) std::abort();
      }
  }
  engine.DestroyImmediate(object);
  return 0;
}
