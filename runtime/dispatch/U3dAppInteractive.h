#pragma once
// The host command dispatcher: turns each item of a command list (GetText)
// into scene object messages to the widgets and the presenter, following the
// rows of CommandRow.h, which alone tie command codes to objects and handlers.

#include <runtime/dispatch/CommandRow.h>
#include <runtime/dispatch/Item.h>

#include <engine/core/Component.h>

#include <optional>
#include <string>

namespace runtime {

class U3dAppInteractive : public engine::Component {
  VSTUDIO_COMPONENT(U3dAppInteractive)
 public:
  static void Bind(engine::Handlers<U3dAppInteractive>& h);
  void Awake() override;  // reads the studio type, once
  void Start() override;  // logs the window and screen sizes

  void GetText(const std::string& json);

  std::string type;  // "studioType" when the component was created

 private:
  // Handles one item; false (error logged) when the list must stop here.
  bool Route(const Item& item);
  // The message of one step of the item's row; false on a bad value or a missing object.
  bool Step(const CommandStep& step, const std::string& code, const Item& item);
  bool Send(const char* object, const char* message, const engine::Arg& arg);
};

}  // namespace runtime
