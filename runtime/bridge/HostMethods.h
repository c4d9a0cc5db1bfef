#pragma once
// Outbound host method names and the fixed arguments that go with them. The
// names are the host's API and must not change.

namespace runtime {

inline constexpr char kUnityAndroidAwake[] = "UnityAndroidAwake";
inline constexpr char kUnityAppNotice[] = "UnityAppNotice";
inline constexpr char kUnityAndroidStart[] = "UnityAndroidStart";
inline constexpr char kUnityBtnOnClickAndroid[] = "UnityBtnOnClickAndroid";
inline constexpr char kUnityBtnStopOnClickAndroid[] = "UnityBtnStopOnClickAndroid";
inline constexpr char kUnityContinueOnClickAndroid[] = "UnityContinueOnClickAndroid";
inline constexpr char kUnityStopOnClickAndroid[] = "UnityStopOnClickAndroid";
inline constexpr char kUnityAppNewParagraph[] = "UnityAppNewParagraph";
inline constexpr char kUnity_Android_UpText[] = "Unity_Android_UpText";
inline constexpr char kUnity_Android_DownText[] = "Unity_Android_DownText";
inline constexpr char kUnity_Android_Share[] = "Unity_Android_Share";
inline constexpr char kUnityGetExitAndroid[] = "UnityGetExitAndroid";

// Every method above, for what must cover them all (the protocol reference).
inline constexpr const char* kHostMethods[] = {
    kUnityAndroidAwake,          kUnityAppNotice,
    kUnityAndroidStart,          kUnityBtnOnClickAndroid,
    kUnityBtnStopOnClickAndroid, kUnityContinueOnClickAndroid,
    kUnityStopOnClickAndroid,    kUnityAppNewParagraph,
    kUnity_Android_UpText,       kUnity_Android_DownText,
    kUnity_Android_Share,        kUnityGetExitAndroid,
};

// Argument of UnityAndroidAwake: the device may now pass its parameters.
inline constexpr char kAwakeArgument[] = "移动端可以传地址啦";
// Argument of UnityAndroidStart: the studio has loaded.
inline constexpr char kStudioLoadedArgument[] = "Unity加载成功";
// Argument of UnityAppNewParagraph: narration of a text has finished.
inline constexpr char kPlaybackFinishedArgument[] = "播放完成";

// Share targets passed with Unity_Android_Share.
inline constexpr char kShareWechat[] = "WX";
inline constexpr char kShareQQ[] = "QQ";
inline constexpr char kSharePYQ[] = "PYQ";

}  // namespace runtime
