/*
 * Update cuts the current time down to a whole second and formats it only when that second differs
 * from the last one formatted. In the frames between, the stored string is handed to the text
 * again.
 */
#include <runtime/widgets/View_BaseDisplayInfo.h>

#include <runtime/common/LocalTime.h>
#include <runtime/common/RuntimeContext.h>
#include <runtime/widgets/TextStyle.h>

namespace runtime {

void View_BaseDisplayInfo::Fields(engine::FieldVisitor& f) { f.Ref("TxtCurrentTime", TxtCurrentTime); }

void View_BaseDisplayInfo::Update() {
  if (!TxtCurrentTime) return;
  // 10:15:07.2 and 10:15:07.9 both become 10:15:07 and share one string.
  const auto second = std::chrono::floor<std::chrono::seconds>(Context(*this).Now());
  // Tested for difference, not for later, so a clock set back also refreshes the text. The initial
  // time_point::min makes the first frame format.
  if (second != shownSecond_) {
    shown_ = FormatLocalTime(second, "HH:mm:ss");
    shownSecond_ = second;
  }
  TxtCurrentTime->SetText(shown_);
}

void View_BaseDisplayInfo::TVtimeTextColor(const std::string& colour) { SetTextColor(TxtCurrentTime, colour); }

void View_BaseDisplayInfo::TVtimeTextFontSize(int size) { SetTextFontSize(TxtCurrentTime, size); }

void View_BaseDisplayInfo::TVtimeTtextAlignment(const std::string& word) {
  (void)SetTextAlignment(TxtCurrentTime, word);
}

void View_BaseDisplayInfo::Bind(engine::Handlers<View_BaseDisplayInfo>& h) {
  h.Add("TVtimeTextColor", &View_BaseDisplayInfo::TVtimeTextColor);
  h.Add("TVtimeTextFontSize", &View_BaseDisplayInfo::TVtimeTextFontSize);
  h.Add("TVtimeTtextAlignment", &View_BaseDisplayInfo::TVtimeTtextAlignment);
}

}  // namespace runtime
