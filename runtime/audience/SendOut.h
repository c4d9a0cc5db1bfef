#pragma once
// The share panel: hands a share request for WeChat, QQ or WeChat Moments to
// the host application. The launch's share switches hide the buttons of
// channels the host cannot serve, and the whole panel when none is left.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>

namespace runtime {

class HostActivity;

class SendOut : public engine::Component {
  VSTUDIO_COMPONENT(SendOut)
 public:
  static void Bind(engine::Handlers<SendOut>& h);
  void Fields(engine::FieldVisitor& f) override {
    f.Ref("WX", WX);
    f.Ref("QQ", QQ);
    f.Ref("PYQ", PYQ);
  }
  void Start() override;

  void UnityWX() { UnitySend(1); }
  void UnityQQ() { UnitySend(2); }
  void UnityPYQ() { UnitySend(3); }
  void UnitySend(int send);  // 1 "WX", 2 "QQ", 3 "PYQ"; any other number does nothing

  engine::GameObject* WX = nullptr;
  engine::GameObject* QQ = nullptr;
  engine::GameObject* PYQ = nullptr;
  HostActivity* jo = nullptr;
};

}  // namespace runtime
