/*
 * Keeps one frame's list of GUI labels: BeforeGui empties it and lets Label add to it, AfterLate
 * closes it again, and AfterInput clears the hot control while the primary button is up.
 */
#include <engine/gui/Gui.h>

namespace engine {

void Gui::Install(Engine& engine) { engine.AddSystem(std::make_shared<Gui>(engine)); }

void Gui::Label(const GuiRect& rect, std::string text, const GuiStyle& style) {
  if (!inGui_) {
    engine_.log().Error("GUI labels can only be declared from OnGUI; the label '" + text + "' was dropped.");
    return;
  }
  labels_.push_back({rect, std::move(text), style});
}

void Gui::AfterInput() {
  if (!engine_.input().GetMouseButton(0)) hotControl_ = 0;
}

void Gui::BeforeGui() {
  labels_.clear();
  inGui_ = true;
}

void Gui::AfterLate() { inGui_ = false; }

}  // namespace engine
