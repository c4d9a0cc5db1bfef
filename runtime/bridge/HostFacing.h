#pragma once
// The scene objects and handlers a host messages by name, beyond what the
// runtime's own buttons and timers reach. A host depends on each of them, so
// they are documented and must stay where they are.

#include <string_view>

namespace runtime {

struct HostFacingHandler {
  std::string_view scene;  // the scene that holds the object
  std::string_view object;
  std::string_view method;
};

inline constexpr HostFacingHandler kHostFacingHandlers[] = {
    {"Loading", "LoadScene", "Model_url"},
    {"Studio", "U3dAppInteractive", "GetText"},
    {"Studio", "OutScene", "GetExit"},
    {"Studio", "VRPosition", "TVPosition_X"},
    {"Studio", "VRPosition", "TVPosition_Y"},
    {"Studio", "VRPosition", "TVtimePosition_X"},
    {"Studio", "VRPosition", "TVtimePosition_Y"},
    {"Studio", "VRPosition", "TVmarqueePosition_X"},
    {"Studio", "VRPosition", "TVmarqueePosition_Y"},
    {"Studio", "VRPosition", "VRTextPosition_X"},
    {"Studio", "VRPosition", "VRTextPosition_Y"},
    {"Studio", "VRPosition", "VR_model_Position_X"},
    {"Studio", "VRPosition", "VR_model_Position_Y"},
    {"Studio", "VRPosition", "VR_model_Position_Z"},
    {"Studio", "TVtime", "TVtimeTextColor"},
    {"Studio", "TVtime", "TVtimeTextFontSize"},
    {"Studio", "TVtime", "TVtimeTtextAlignment"},
    {"Studio", "MarqueeShowText", "MarqueeTtextAlignment"},
    {"Studio", "BarrageManage", "BarrageOn"},
    {"Studio", "BarrageManage", "BarrageHalfButton"},
    {"Studio", "BarrageManage", "BarrageFullscreenButton"},
    {"Studio", "Iconcontrol", "IconAppearButton"},
    {"Studio", "Iconcontrol", "IconDisplayButton"},
    {"Studio", "Iconcontrol", "IconBack"},
    {"Studio", "Iconcontrol", "SendAppearButton"},
    {"Studio", "Iconcontrol", "SendDisplayButton"},
    {"Studio", "Main Camera", "CameraSeat1"},
    {"Studio", "Main Camera", "CameraSeat2"},
    {"Studio", "Main Camera", "CameraSeat3"},
    {"Studio", "Main Camera", "CameraSeat4"},
    {"Studio", "Main Camera", "RandomCamera"},
    {"Studio", "HotspotPopUp", "VR_model_1True"},
    {"Studio", "HotspotPopUp", "VR_model_1False"},
    {"Studio", "HotspotPopUp", "VR_Icon_True"},
    {"Studio", "HotspotPopUp", "VR_Icon_False"},
    {"Studio", "Fireworks", "PlayFireStart"},
    {"Studio", "Fireworks", "FireworkCount"},
    {"Studio", "Fireworks", "PlayFirework"},
    {"Studio", "ColorLight", "PlayLight"},
    {"Studio", "ColorLight", "ChangeLightStart"},
    {"Studio", "LightStrip", "LightStrip"},
};

}  // namespace runtime
