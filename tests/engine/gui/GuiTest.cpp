/*
 * Runs the GUI system through whole engine frames and reads its state back. A component issues two
 * labels from OnGUI, which the frame loop calls, so the label list is looked at only after a frame
 * has run. The hot control is set by hand between frames and checked against a mouse button that
 * is queued as pressed, then as released.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/gui/Gui.h>

using namespace engine;

namespace {

class HoverLabel : public Component {
  VSTUDIO_COMPONENT(HoverLabel)
 public:
  void OnGUI() override {
    GuiStyle style;
    style.fontSize = 30;
    style.textColor = Color(1, 0, 0, 1);
    style.alignment = TextAnchor::MiddleCenter;
    engine().System<Gui>().Label({10, 20, 100, 50}, "This is a Cube\xEF\xBC\x81", style);
    // No style is passed, so this label carries the default one, whose font size the test expects
    // to be 14.
    engine().System<Gui>().Label({0, 0, 1, 1}, "second");
  }
};

TEST(Gui, LabelsAreTheListOfTheLatestGuiStepOnly) {
  testsupport::EngineHarness h;
  auto* label = h.engine().CreateObject("Cube")->AddComponent<HoverLabel>();
  Gui& gui = h.engine().System<Gui>();
  h.driver().Frames(2);
  ASSERT_EQ(gui.labels().size(), 2u);  // not piling up across frames
  const GuiLabel& l = gui.labels()[0];
  EXPECT_EQ(l.rect, (GuiRect{10, 20, 100, 50}));
  EXPECT_EQ(l.text, "This is a Cube\xEF\xBC\x81");
  EXPECT_EQ(l.style.fontSize, 30);
  EXPECT_EQ(l.style.textColor, Color(1, 0, 0, 1));
  EXPECT_EQ(l.style.alignment, TextAnchor::MiddleCenter);
  EXPECT_EQ(gui.labels()[1].style.fontSize, 14);

  label->SetEnabled(false);
  h.driver().Frame();
  EXPECT_TRUE(gui.labels().empty());

  gui.Label({0, 0, 1, 1}, "outside");  // not from OnGUI
  EXPECT_TRUE(gui.labels().empty());
  EXPECT_TRUE(h.log().ContainsSubstring("the label 'outside' was dropped")) << h.log().Joined();
}

TEST(Gui, HotControlHoldsWhileThePointerPresses) {
  testsupport::EngineHarness h;
  Gui& gui = h.engine().System<Gui>();
  auto button = [&](bool down) {
    InputEvent e(std::in_place_type<MouseInput>);
    std::get<MouseInput>(e).button = 0;
    std::get<MouseInput>(e).down = down;
    h.engine().input().Queue(e);
  };
  EXPECT_EQ(gui.hotControl(), 0);
  button(true);
  h.driver().Frame();
  // A frame has already taken in the press, so the button counts as held when the control is set.
  gui.SetHotControl(7);
  h.driver().Frames(2);
  EXPECT_EQ(gui.hotControl(), 7);
  button(false);
  h.driver().Frame();
  EXPECT_EQ(gui.hotControl(), 0);
}

}  // namespace
