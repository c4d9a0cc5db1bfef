#pragma once
// Messages that one subsystem sends to another's scene objects (the
// dispatcher's rows, the presenter and the narration to each other, the
// studio to the presenter), declared once for the receiver's bind and every
// sender; see engine/core/Message.h. They are protocol words as well: hosts
// and scene files may send the same names, so they must not change. A
// subsystem's messages to itself are declared in that subsystem.

#include <engine/core/Message.h>

#include <optional>
#include <string>

namespace runtime {

// PresenterAnimation, on kPresenterObject.
inline constexpr engine::Message<std::optional<std::string>> kAfterSceneInit{"AfterSceneInit"};  // the package folder
inline constexpr engine::Message<std::string> kModelEventType{"ModelEventType"};                 // an event word
inline constexpr engine::Message<> kStopAnimator{"StopAnimator"};
inline constexpr engine::Message<> kStartAnimator{"StartAnimator"};
inline constexpr engine::Message<> kStartAgain{"StartAgain"};
inline constexpr engine::Message<> kStartAgain2{"StartAgain2"};

// SpeechToolsText, on kSpeechTextObject.
inline constexpr engine::Message<std::string> kAcceptSpeakText{"AcceptSpeakText"};
inline constexpr engine::Message<> kPauseCurrentSpeak{"PauseCurrentSpeak"};
inline constexpr engine::Message<> kStartCurrentSpeak{"StartCurrentSpeak"};

// The video view, on kAVProVideoObject.
inline constexpr engine::Message<std::string> kPlayVide{"PlayVide"};
inline constexpr engine::Message<std::string> kVideoEventType{"VideoEventType"};
inline constexpr engine::Message<std::string> kVideoIsMute{"VideoIsMute"};

// ModeControl, on kImageControl1Object.
inline constexpr engine::Message<std::optional<std::string>> kResourceMode1{"ResourceMode1"};
inline constexpr engine::Message<std::string> kImageEventType_1{"ImageEventType_1"};

// RotationChartScript, on kRotationChartObject.
inline constexpr engine::Message<std::string> kRoationImage{"RoationImage"};
inline constexpr engine::Message<std::string> kRotationEventType{"RotationEventType"};

// VRtext, on kVRShowTextObject.
inline constexpr engine::Message<std::string> kVRTextColor{"VRTextColor"};
inline constexpr engine::Message<int> kVRTextFontSize{"VRTextFontSize"};
inline constexpr engine::Message<std::string> kVRTtextAlignment{"VRTtextAlignment"};

// LatestNewsText, on kMarqueeShowTextObject.
inline constexpr engine::Message<std::string> kMarqueeTextLate{"MarqueeTextLate"};
inline constexpr engine::Message<std::string> kMarqueeTextColor{"MarqueeTextColor"};
inline constexpr engine::Message<int> kMarqueeTextFontSize{"MarqueeTextFontSize"};

// TBScript, on kTVObject.
inline constexpr engine::Message<std::string> kTBShow{"TBShow"};
inline constexpr engine::Message<std::string> kTBShowTextColor{"TBShowTextColor"};
inline constexpr engine::Message<int> kTBShowTextFontSize{"TBShowTextFontSize"};
inline constexpr engine::Message<std::string> kTBShowTtextAlignment{"TBShowTtextAlignment"};
inline constexpr engine::Message<std::string> kTB_Invoke{"TB_Invoke"};
inline constexpr engine::Message<float> kTBAnimationStart{"TBAnimationStart"};

}  // namespace runtime
