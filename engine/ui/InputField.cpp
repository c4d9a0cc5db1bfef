/*
 * Holds the text of a field, mirrors it to the text component and placeholder, and reports the end
 * of an edit. Focus follows the pointer dispatcher's selection: OnSelect takes it, while
 * OnDeselect, a submit or DeactivateInputField ends the edit. Each ending clears focused_ before
 * it reports, and the other paths test that flag, so a deselection set off by an ending does not
 * report a second time.
 */
#include <engine/ui/InputField.h>

#include <engine/core/Engine.h>
#include <engine/input/PointerDispatcher.h>
#include <engine/snapshot/SnapshotWriter.h>
#include <engine/ui/Utf16.h>

#include <algorithm>
#include <exception>

namespace engine {

void EndEditEvent::AddListener(Listener listener, const Component* owner) {
  // The flag records that an owner was given, because a destroyed owner and a missing one both
  // read as null later.
  listeners_.push_back({std::move(listener), owner != nullptr, owner});
}

void EndEditEvent::RemoveAllListeners() { listeners_.clear(); }

void EndEditEvent::Invoke(Engine& engine, const std::string& text) {
  // Copies: a handler may add listeners or change the bindings.
  std::vector<EventBinding> scene = bindings;
  for (auto& b : scene)
    if (b.object && !b.object->IsDestroyed())
      b.object->SendMessage(b.method, std::holds_alternative<std::monostate>(b.arg) ? Arg(text) : b.arg);
  // Done after the scene's bindings have run, since a handler there may have destroyed an owner.
  std::erase_if(listeners_, [](const Entry& e) { return e.owned && !e.owner; });
  std::vector<Entry> code = listeners_;
  for (auto& e : code) {
    // A listener called earlier in this loop may have destroyed the owner of this one.
    if (e.owned && !e.owner) continue;
    try {
      e.listener(text);
    } catch (const std::exception& ex) {
      engine.log().Error(std::string("End-of-edit listener failed: ") + ex.what());
    }
  }
}

void InputField::Fields(FieldVisitor& f) {
  f("text", text_);
  f("characterLimit", characterLimit);
  f("interactable", interactable);
  f("onEndEdit", onEndEdit.bindings);
  f.Reference("textComponent", Text::kTypeName, [this](GameObject* o) {
    textComponent = o->GetComponent<Text>();
    return textComponent.get() != nullptr;
  });
  f.Reference("placeholder", "graphic", [this](GameObject* o) {
    placeholder = o->GetComponent<Graphic>();
    return placeholder.get() != nullptr;
  });
}

void InputField::Awake() {
  // The text read through Fields has not passed SetText, so the limit is applied and the display
  // brought up to date here.
  text_ = Limited(std::move(text_));
  Show();
}

void InputField::OnDisable() { focused_ = false; }

std::string InputField::Limited(std::string text) const {
  if (characterLimit <= 0) return text;
  return Utf16Prefix(text, static_cast<std::size_t>(characterLimit));
}

void InputField::Show() {
  if (Text* t = textComponent.get()) t->SetText(text_);
  if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
}

void InputField::SetText(std::string text) {
  text_ = Limited(std::move(text));
  Show();
}

void InputField::ActivateInputField() {
  if (!interactable || !isActiveAndEnabled()) return;
  auto& pointers = engine().System<PointerDispatcher>();
  // The field can still be the selection without having focus, as after OnDisable; focus is then
  // set directly instead of through a change of selection.
  if (pointers.selected() == &gameObject())
    focused_ = true;
  else
    pointers.SetSelected(&gameObject());
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  auto& pointers = engine().System<PointerDispatcher>();
  // If this calls back into OnDeselect, the edit ends there and the second test of focused_ finds
  // nothing left to do.
  if (pointers.selected() == &gameObject()) pointers.SetSelected(nullptr);
  if (focused_) EndEdit();  // the selection was elsewhere, or is being changed right now
}

void InputField::OnSelect() {
  if (interactable) focused_ = true;
}

void InputField::OnDeselect() {
  if (focused_) EndEdit();
}

bool InputField::OnTextInput(const std::string& text, bool submit) {
  if (!focused_) return false;
  std::string typed = text;
  std::erase_if(typed, [](char c) { return c == '\n' || c == '\r'; });
  // Going through SetText cuts the joined text and refreshes the display: with a limit of 5, "abc"
  // and a typed "def" give "abcde".
  SetText(text_ + typed);
  if (submit) {
    // Focus goes before the report, so that a listener may focus a field again.
    focused_ = false;
    auto& pointers = engine().System<PointerDispatcher>();
    // With focused_ already false, an OnDeselect set off here reports nothing, and the one report
    // comes from the line below.
    if (pointers.selected() == &gameObject()) pointers.SetSelected(nullptr);
    onEndEdit.Invoke(engine(), text_);
  }
  return true;
}

void InputField::EndEdit() {
  // Cleared before the call, so a listener that deactivates this field does not end the same edit
  // again.
  focused_ = false;
  onEndEdit.Invoke(engine(), text_);
}

void InputField::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("kind", "inputField");
  w.Field("text", text_);
  w.Field("focused", focused_);
  w.Field("characterLimit", characterLimit);
  w.Field("interactable", interactable);
}

}  // namespace engine
