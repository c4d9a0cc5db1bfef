#pragma once
// The welcome line shown once when the studio opens: "欢迎" + the viewer's
// nickname + "进入" + the room name, entering from the right edge.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/SceneFormat.h>

#include <optional>
#include <string>

namespace runtime {

class SceneTips : public engine::Component {
  VSTUDIO_COMPONENT(SceneTips)
 public:
  void Fields(engine::FieldVisitor& f) override {
    f("tipsPrefab", tipsPrefab);
    f("hCount", hCount);
  }
  void Start() override;
  // Without a user name at all the visitor name stands in; an empty one is used as it is.
  void AcceptTips(const std::optional<std::string>& userName, const std::string& name);

  engine::Template tipsPrefab;
  int hCount = 30;
};

}  // namespace runtime
