/*
 * Drives an input field with queued touches and text and checks when an edit ends and what is
 * reported. A tap or a call gives the field focus, typed text then goes to it, and submitting or
 * losing focus ends the edit. Each end is recorded twice, by a Sink bound in the scene and by a
 * listener added in code, so both routes can be compared. Input is queued first and takes effect
 * in the frame that follows.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>
#include <engine/input/PointerDispatcher.h>
#include <engine/ui/InputField.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Keeps every reported text in order, so tests can check the number of reports as well as their
// content.
class Sink : public Component {
  VSTUDIO_COMPONENT(Sink)
 public:
  // The scene's onEndEdit entry names its method as the string "Take"; this is what ties that name
  // to the function.
  static void Bind(Handlers<Sink>& h) { h.Add("Take", &Sink::Take); }
  void Take(const std::string& text) { taken.push_back(text); }
  std::vector<std::string> taken;
};

// Screen 1000 x 1000: the field at (500, 500), another button at (200, 500).
constexpr const char* kForm = R"({"name": "Form", "objects": [
  {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}], "children": [
    {"name": "Comment", "rect": {"sizeDelta": [300, 60]}, "components": [{"type": "Image"}, {"type": "Sink"},
      {"type": "InputField", "characterLimit": 5, "textComponent": "Canvas/Comment/Text",
       "placeholder": "Canvas/Comment/Placeholder", "onEndEdit": [{"target": "Canvas/Comment", "method": "Take"}]}],
     "children": [
      {"name": "Text", "rect": {}, "components": [{"type": "Text", "raycastTarget": false}]},
      {"name": "Placeholder", "rect": {}, "components": [{"type": "Text", "text": "说点什么"}]}]},
    {"name": "Other", "rect": {"anchoredPosition": [-300, 0]}, "components": [{"type": "Image"}, {"type": "Button"}]}
  ]}]})";

// Loads the form anew for each test, so the recorded reports start empty.
class InputFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.engine().SetScreenSize(1000, 1000);
    // The scene uses Sink, so the type has to be registered before loading.
    h.engine().registry().Register<Sink>();
    h.WriteScene("Form", kForm);
    ASSERT_TRUE(h.engine().scenes().LoadScene("Form")) << h.log().Joined();
    h.driver().Frame();
    GameObject* comment = h.engine().Find("Canvas/Comment");
    field = comment->GetComponent<InputField>();
    sink = comment->GetComponent<Sink>();
    shown = h.engine().Find("Canvas/Comment/Text")->GetComponent<Text>();
    placeholder = h.engine().Find("Canvas/Comment/Placeholder")->GetComponent<Text>();
    field->onEndEdit.AddListener([this](const std::string& text) { fromCode.push_back(text); });
  }
  // Press and release go into separate frames, so the tap is seen as two steps of one touch.
  void Tap(Vec2 at) {
    h.engine().input().Queue(TouchInput{{TouchReport{0, at, {}, TouchPhase::Began}}});
    h.driver().Frame();
    h.engine().input().Queue(TouchInput{{TouchReport{0, at, {}, TouchPhase::Ended}}});
    h.driver().Frame();
  }
  // Without submit the edit stays open, and a later call adds to the text already there.
  void Type(std::string text, bool submit) {
    h.engine().input().Queue(TextInput{std::move(text), submit});
    h.driver().Frame();
  }
  using Texts = std::vector<std::string>;
  // The field is 300 x 60 around its centre, covering x 350 to 650 and y 470 to 530, so the other
  // two points miss it.
  const Vec2 kField{500, 500}, kOther{200, 500}, kNothing{900, 900};

  testsupport::EngineHarness h;
  InputField* field = nullptr;
  Sink* sink = nullptr;
  Text* shown = nullptr;
  Text* placeholder = nullptr;
  Texts fromCode;
};

TEST_F(InputFieldTest, SubmitEndsTheEditOnceWithTheTypedTextCutToTheLimit) {
  EXPECT_TRUE(placeholder->enabled());
  Type("lost", true);  // nothing has focus
  EXPECT_NE(h.log().Joined().find("Typed text was dropped: no input field has focus."), std::string::npos);
  EXPECT_EQ(field->text(), "");

  Tap(kField);
  EXPECT_TRUE(field->isFocused());
  Type("ab", false);
  EXPECT_EQ(field->text(), "ab");
  EXPECT_EQ(shown->text(), "ab");
  EXPECT_FALSE(placeholder->enabled());
  EXPECT_TRUE(sink->taken.empty());

  // The limit counts UTF-16 units: the emoji takes two, so "de" is cut.
  Type("c\xF0\x9F\x98\x80\nde", true);
  // "ab" was there already: with "c" that is 3 units, and the emoji brings it to 5. The line break
  // is dropped and uses up none of the limit.
  EXPECT_EQ(field->text(), "abc\xF0\x9F\x98\x80");
  EXPECT_FALSE(field->isFocused());
  // One report holding the text after the cut, not the text as typed.
  EXPECT_EQ(sink->taken, Texts{field->text()});
  EXPECT_EQ(fromCode, Texts{field->text()});
  Tap(kOther);  // the edit has ended already
  h.driver().Frames(3);
  EXPECT_EQ(sink->taken.size(), 1u);
  EXPECT_EQ(fromCode.size(), 1u);
}

// The limit is 5: each typed text would fit with its line breaks kept.
TEST_F(InputFieldTest, LineBreaksTypedIntoTheOneLineFieldAreDroppedWithinTheLimit) {
  struct Case {
    const char* typed;
    const char* text;
  };
  const Case cases[] = {{"a\nb", "ab"}, {"\r\nab\r", "ab"}, {"a\n\n\nb", "ab"}, {"\n", ""}};
  // One tap serves all cases: neither SetText nor typing without submit takes the focus away.
  Tap(kField);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    field->SetText("");
    Type(c.typed, false);
    EXPECT_EQ(field->text(), c.text);
    EXPECT_EQ(shown->text(), c.text);
  }
  Type("c\r\n", true);
  // The last case left the field empty, so only "c" remains; a single report shows that the cases
  // above sent none.
  EXPECT_EQ(sink->taken, Texts{"c"});
}

TEST_F(InputFieldTest, LosingFocusEndsTheEditOnceAndCodeSetsTextSilently) {
  field->SetText("hello world");  // from code: cut to the limit, no report
  EXPECT_EQ(field->text(), "hello");
  EXPECT_EQ(shown->text(), "hello");
  h.driver().Frame();

  struct Case {
    const char* name;
    // Each case pairs a way to gain focus with a way to lose it.
    std::function<void()> focus, leave;
  };
  const Case cases[] = {
      {"tap another control", [&] { Tap(kField); }, [&] { Tap(kOther); }},
      {"tap on nothing", [&] { Tap(kField); }, [&] { Tap(kNothing); }},
      {"from code", [&] { field->ActivateInputField(); }, [&] { field->DeactivateInputField(); }},
      {"selection from code", [&] { field->ActivateInputField(); },
       [&] { h.engine().System<PointerDispatcher>().SetSelected(h.engine().Find("Other")); }},
  };
  // The recorded lists are not cleared between cases, so the expected count grows by one for each
  // finished edit.
  std::size_t expected = 0;
  for (const Case& c : cases) {
    c.focus();
    EXPECT_TRUE(field->isFocused()) << c.name;
    // Gaining focus reports nothing.
    EXPECT_EQ(sink->taken.size(), expected) << c.name;
    c.leave();
    EXPECT_FALSE(field->isFocused()) << c.name;
    ++expected;
    EXPECT_EQ(sink->taken.size(), expected) << c.name;
    EXPECT_EQ(fromCode.size(), expected) << c.name;
    // Two more attempts to take focus from a field that has none must not add a report.
    Tap(kNothing);
    field->DeactivateInputField();
    EXPECT_EQ(sink->taken.size(), expected) << c.name;
  }
  // Nothing was typed in any case, so an edit that changes nothing is still reported.
  EXPECT_EQ(sink->taken.back(), "hello");
}

TEST_F(InputFieldTest, ListenersThatClearTheFieldOrDieAndFieldsThatTakeNoInput) {
  // A listener clearing the field (as a comment box does) starts no new report.
  field->onEndEdit.AddListener([this](const std::string&) { field->SetText(""); });
  GameObject* owner = h.engine().CreateObject("Owner");
  auto* ownerSink = owner->AddComponent<Sink>();
  int ownedCalls = 0;
  // The last argument ties the listener to the component, so the listener ends along with its
  // owner.
  field->onEndEdit.AddListener([&](const std::string&) { ++ownedCalls; }, ownerSink);
  Tap(kField);
  Type("hi", true);
  EXPECT_EQ(sink->taken, Texts{"hi"});
  EXPECT_EQ(field->text(), "");
  // Clearing the text from inside a listener brings the placeholder back, just as an empty field
  // shows it at the start.
  EXPECT_TRUE(placeholder->enabled());
  EXPECT_EQ(ownedCalls, 1);

  h.engine().Destroy(owner);
  h.driver().Frame();
  Tap(kField);
  Type("", true);
  // Submitting an empty field counts as an end of edit and reports the empty text.
  EXPECT_EQ(sink->taken, (Texts{"hi", ""}));
  EXPECT_EQ(ownedCalls, 1);  // its owner is gone

  // A field that is not interactable takes no focus and no text.
  field->interactable = false;
  Tap(kField);
  EXPECT_FALSE(field->isFocused());
  Type("x", true);
  EXPECT_EQ(field->text(), "");
  // Still the two earlier reports: the refused text caused none.
  EXPECT_EQ(sink->taken.size(), 2u);

  // Disabling a focused field drops its focus without a report.
  field->interactable = true;
  field->ActivateInputField();
  field->SetEnabled(false);
  EXPECT_FALSE(field->isFocused());
  Tap(kOther);
  // The tap elsewhere comes after the focus is gone, so it has no edit left to end.
  EXPECT_EQ(sink->taken.size(), 2u);
}

}  // namespace
