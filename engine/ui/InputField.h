#pragma once
// A single-line text input field. A press on it gives it focus (through the
// pointer dispatcher's selection); typed text goes to the focused field; an
// edit ends on submit or when the field loses focus, and each edit reports
// its end once. Text set from code reports nothing.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/Weak.h>
#include <engine/input/PointerEvents.h>
#include <engine/ui/Ui.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {

// The end-of-edit event: the scene's bindings first, then listeners added in code.
class EndEditEvent {
 public:
  using Listener = std::function<void(const std::string& text)>;
  // With an owner, the listener is dropped once the owner is destroyed.
  void AddListener(Listener listener, const Component* owner = nullptr);
  void RemoveAllListeners();  // the scene's bindings stay
  void Invoke(Engine& engine, const std::string& text);

  std::vector<EventBinding> bindings;  // a binding without an argument of its own gets the text

 private:
  struct Entry {
    Listener listener;
    bool owned;
    Weak<const Component> owner;
  };
  std::vector<Entry> listeners_;
};

class InputField : public Component, public SelectHandler, public TextInputHandler, public SnapshotSource {
  VSTUDIO_COMPONENT(InputField)
 public:
  void Fields(FieldVisitor& f) override;
  const char* SnapshotGroup() const override { return "ui"; }
  void WriteSnapshot(SnapshotWriter& w) const override;
  void Awake() override;
  void OnDisable() override;  // drops focus without ending the edit

  const std::string& text() const { return text_; }
  void SetText(std::string text);  // cut to the character limit; reports nothing
  bool isFocused() const { return focused_; }
  void ActivateInputField();    // takes focus (selects the field)
  void DeactivateInputField();  // gives focus up, which ends the edit

  int characterLimit = 0;  // in UTF-16 code units; 0 or less: none
  bool interactable = true;
  Weak<Text> textComponent;   // shows the text
  Weak<Graphic> placeholder;  // enabled while the text is empty
  EndEditEvent onEndEdit;

  void OnSelect() override;
  void OnDeselect() override;
  // Appends the text (line breaks dropped: the field has one line) up to the
  // limit, then ends the edit when `submit` is set.
  bool OnTextInput(const std::string& text, bool submit) override;

 private:
  std::string Limited(std::string text) const;
  void Show();
  void EndEdit();

  std::string text_;
  bool focused_ = false;
};

}  // namespace engine
