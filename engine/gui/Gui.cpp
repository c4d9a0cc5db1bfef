#include <engine/gui/Gui.h>

#include <stdexcept>

namespace engine {

void Gui::Install(Engine& engine) {
  auto system = std::make_shared<Gui>(engine);
  engine.SetService<Gui>(system.get());
  engine.AddSystem(std::move(system));
}

Gui& Gui::Of(Engine& engine) {
  auto* gui = engine.Service<Gui>();
  // Every engine installs it; its absence is a programming error.
  if (!gui) throw std::logic_error("The engine has no immediate-mode GUI.");
  return *gui;
}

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
