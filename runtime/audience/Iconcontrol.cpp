/*
 * Slides the seven icons aside and back by changing their anchored x, and switches the two share
 * panel objects on and off. One table of member pointers drives the field binding, the saving of
 * positions and both moves, so these cover the same icons in the same order. Start has to run
 * before IconAppearButton, because it saves the x values to which the icons return.
 */
#include <runtime/audience/Iconcontrol.h>

#include <engine/core/RectTransform.h>

namespace runtime {

// In the order the bar moves them, with the shift that hides each.
const Iconcontrol::Icon Iconcontrol::kIcons[7] = {
    {&Iconcontrol::Out, &Iconcontrol::Out_copy, 200, "Out"},
    {&Iconcontrol::Uptext, &Iconcontrol::Uptext_copy, -200, "Uptext"},
    {&Iconcontrol::Downtext, &Iconcontrol::Downtext_copy, 200, "Downtext"},
    {&Iconcontrol::SendOut, &Iconcontrol::SendOut_copy, 200, "SendOut"},
    {&Iconcontrol::Barrage, &Iconcontrol::Barrage_copy, 200, "Barrage"},
    {&Iconcontrol::Comment, &Iconcontrol::Comment_copy, 200, "Comment"},
    {&Iconcontrol::Fabulous, &Iconcontrol::Fabulous_copy, 200, "Fabulous"},
};

namespace {

// Null both for an unset object and for one whose transform is not a RectTransform; Start reports
// such an icon and Move skips it.
engine::RectTransform* RectOf(engine::GameObject* o) {
  return o ? dynamic_cast<engine::RectTransform*>(&o->transform()) : nullptr;
}

}  // namespace

void Iconcontrol::Fields(engine::FieldVisitor& f) {
  for (const Icon& icon : kIcons) f.Ref(icon.name, this->*icon.object);
  f.Ref("SendOut_Bg", SendOut_Bg);
  f.Ref("SendOut_Back", SendOut_Back);
}

void Iconcontrol::Start() {
  for (const Icon& icon : kIcons) {
    if (engine::RectTransform* r = RectOf(this->*icon.object))
      this->*icon.copy = r->anchoredPosition();
    else
      LogError(std::string("Iconcontrol on '") + gameObject().name() + "' has no UI element " + icon.name +
               " in the scene, so the icon bar leaves it where it is.");
  }
}

void Iconcontrol::Move(const Icon& icon, bool back) {
  engine::RectTransform* r = RectOf(this->*icon.object);
  if (!r) return;
  const engine::Vec2 at = r->anchoredPosition();
  // Hiding is relative to the current x, while the return is absolute. An icon saved at 50 with a
  // shift of 200 goes to 250, a second hide in a row takes it to 450, and one return brings it to
  // 50 from either place.
  r->SetAnchoredPosition({back ? (this->*icon.copy).x : at.x + icon.hiddenShift, at.y});
}

void Iconcontrol::IconAppearButton() {
  for (const Icon& icon : kIcons) Move(icon, true);
}

void Iconcontrol::IconDisplayButton() {
  SendDisplayButton();
  for (const Icon& icon : kIcons) Move(icon, false);
}

void Iconcontrol::IconBack() { Invoke(&Iconcontrol::IconDisplayButton, 5); }

void Iconcontrol::SendAppearButton() {
  if (SendOut_Bg) SendOut_Bg->SetActive(true);
  if (SendOut_Back) SendOut_Back->SetActive(true);
}

void Iconcontrol::SendDisplayButton() {
  if (SendOut_Bg) SendOut_Bg->SetActive(false);
  if (SendOut_Back) SendOut_Back->SetActive(false);
}

void Iconcontrol::Bind(engine::Handlers<Iconcontrol>& h) {
  h.Add("IconAppearButton", &Iconcontrol::IconAppearButton);
  h.Add("IconDisplayButton", &Iconcontrol::IconDisplayButton);
  h.Add("IconBack", &Iconcontrol::IconBack);
  h.Add("SendAppearButton", &Iconcontrol::SendAppearButton);
  h.Add("SendDisplayButton", &Iconcontrol::SendDisplayButton);
}

}  // namespace runtime
