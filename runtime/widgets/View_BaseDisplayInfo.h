#pragma once
// The on-screen clock: the device's local time of day as "HH:mm:ss",
// rewritten every frame, with the shared text-style commands.

#include <engine/core/Component.h>
#include <engine/ui/Ui.h>

#include <chrono>
#include <string>

namespace runtime {

class View_BaseDisplayInfo : public engine::Component {
  VSTUDIO_COMPONENT(View_BaseDisplayInfo)
 public:
  static void Bind(engine::Handlers<View_BaseDisplayInfo>& h);
  void Fields(engine::FieldVisitor& f) override;
  void Update() override;

  void TVtimeTextColor(const std::string& colour);
  void TVtimeTextFontSize(int size);
  void TVtimeTtextAlignment(const std::string& word);

  engine::Text* TxtCurrentTime = nullptr;

 private:
  // The text changes once a second; it is made once a second.
  std::chrono::system_clock::time_point shownSecond_ = std::chrono::system_clock::time_point::min();
  std::string shown_;
};

}  // namespace runtime
