#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>
#include <engine/ui/Ui.h>

using namespace engine;

namespace {

class Exit : public Component {
  VSTUDIO_COMPONENT(Exit)
 public:
  static void Bind(Handlers<Exit>& h) {
    h.Add("GetExit", &Exit::GetExit);
    h.Add("Share", &Exit::Share);
  }
  void GetExit() { ++exits; }
  void Share(int n) { shared = n; }
  int exits = 0, shared = 0;
};

constexpr const char* kScene = R"({"name": "Ui", "objects": [
  {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}], "children": [
    {"name": "Bar", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "sizeDelta": [0, 40], "anchoredPosition": [0, 10]},
     "components": [{"type": "Slider", "value": 3}]},
    {"name": "Title", "rect": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0, 1], "sizeDelta": [10, 30]},
     "components": [{"type": "Text", "text": "ab演播", "fontSize": 20, "alignment": "MiddleLeft"},
                    {"type": "ContentSizeFitter"}]},
    {"name": "Out", "rect": {}, "components": [{"type": "Exit"},
      {"type": "Button", "onClick": [{"target": "Canvas/Out", "method": "GetExit"}, {"target": "Canvas/Out", "method": "Share", "arg": 2}]}]}
  ]}]})";

}  // namespace

TEST(Ui, OverlayRectanglesButtonsSlidersAndFitters) {
  testsupport::EngineHarness h;
  h.engine().SetScreenSize(1920, 1080);
  h.engine().registry().Register<Exit>();
  h.WriteScene("Ui", kScene);
  ASSERT_TRUE(h.engine().scenes().LoadScene("Ui")) << h.log().Joined();
  h.driver().Frame();

  auto* canvas = static_cast<RectTransform*>(&h.engine().Find("Canvas")->transform());
  EXPECT_FLOAT_EQ(canvas->position().x, 960);
  EXPECT_FLOAT_EQ(canvas->rect().width, 1920);

  GameObject* bar = h.engine().Find("Canvas/Bar");
  auto* barRect = static_cast<RectTransform*>(&bar->transform());
  EXPECT_FLOAT_EQ(barRect->rect().width, 1920);
  EXPECT_FLOAT_EQ(barRect->position().y, 10);  // bottom edge of the screen plus 10
  auto* slider = bar->GetComponent<Slider>();
  EXPECT_FLOAT_EQ(slider->value(), 1);  // clamped from the file's 3
  slider->SetValue(-2);
  EXPECT_FLOAT_EQ(slider->value(), 0);

  auto* title = h.engine().Find("Title")->GetComponent<Text>();
  EXPECT_EQ(title->alignment, TextAnchor::MiddleLeft);
  EXPECT_FLOAT_EQ(title->preferredWidth(), 2 * 10 + 2 * 20);
  EXPECT_FLOAT_EQ(static_cast<RectTransform*>(&title->transform())->rect().width, 60);
  title->SetText("abcd");
  h.engine().Find("Title")->GetComponent<ContentSizeFitter>()->Fit();
  EXPECT_FLOAT_EQ(static_cast<RectTransform*>(&title->transform())->rect().width, 40);
  EXPECT_FLOAT_EQ(title->transform().position().x, 960);  // pivot at its left edge, anchored mid-top

  GameObject* out = h.engine().Find("Out");
  auto* button = out->GetComponent<Button>();
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(out->GetComponent<Exit>()->exits, 1);
  EXPECT_EQ(out->GetComponent<Exit>()->shared, 2);
  button->interactable = false;
  EXPECT_FALSE(button->Click());
  EXPECT_EQ(out->GetComponent<Exit>()->exits, 1);
}
