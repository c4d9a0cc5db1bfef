#pragma once
// Names of the scene objects that other parts find by name. They come from the
// scene files and the package templates, so both sides must agree on them.

namespace runtime {

inline constexpr char kLoadingSceneName[] = "Loading";
inline constexpr char kStudioSceneName[] = "Studio";

inline constexpr char kStudioModelObject[] = "VR_scene_4(Clone)";
inline constexpr char kPresenterObject[] = "VR_model_1(Clone)";
inline constexpr char kActionEffectObject[] = "Particle System(Clone)";
inline constexpr char kSpeechTextObject[] = "SpeechText";
inline constexpr char kVRShowTextObject[] = "VRShowText";
inline constexpr char kMarqueeShowTextObject[] = "MarqueeShowText";
inline constexpr char kTVObject[] = "TV";
inline constexpr char kRotationChartObject[] = "RotationChart";
inline constexpr char kImageControl1Object[] = "ImageControl1";
inline constexpr char kAVProVideoObject[] = "AVProVideo";
inline constexpr char kBarrageManageObject[] = "BarrageManage";
inline constexpr char kFabulousButtonObject[] = "FabulousButton";

// Objects carrying the two controllers the host sends messages to.
inline constexpr char kLoadSceneObject[] = "LoadScene";
inline constexpr char kU3dAppInteractiveObject[] = "U3dAppInteractive";

}  // namespace runtime
