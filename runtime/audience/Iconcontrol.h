#pragma once
// The icon bar: moves the studio's icons out of view and back, and opens and
// closes the share panel. Positions are the icons' anchored positions; only
// x changes.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>

namespace runtime {

class Iconcontrol : public engine::Component {
  VSTUDIO_COMPONENT(Iconcontrol)
 public:
  static void Bind(engine::Handlers<Iconcontrol>& h);
  void Fields(engine::FieldVisitor& f) override;
  void Start() override;

  void IconAppearButton();   // every icon back to its saved x
  void IconDisplayButton();  // closes the share panel, then moves the icons aside
  void IconBack();           // hides the bar 5 seconds later
  void SendAppearButton();
  void SendDisplayButton();

  engine::GameObject* Out = nullptr;
  engine::GameObject* Uptext = nullptr;
  engine::GameObject* Downtext = nullptr;
  engine::GameObject* SendOut = nullptr;
  engine::GameObject* Barrage = nullptr;
  engine::GameObject* Comment = nullptr;
  engine::GameObject* Fabulous = nullptr;
  engine::Vec2 Out_copy{}, Uptext_copy{}, Downtext_copy{}, SendOut_copy{}, Barrage_copy{}, Comment_copy{},
      Fabulous_copy{};
  engine::GameObject* SendOut_Bg = nullptr;
  engine::GameObject* SendOut_Back = nullptr;

 private:
  struct Icon {
    engine::GameObject* Iconcontrol::*object;
    engine::Vec2 Iconcontrol::*copy;
    float hiddenShift;
    const char* name;
  };
  static const Icon kIcons[7];
  void Move(const Icon& icon, bool back);
};

}  // namespace runtime
