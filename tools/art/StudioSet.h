#pragma once
// The studio set of the 3D rooms: floor, a back wall with a large screen in
// a frame, a news desk, lights on stands, a truss, plants and a studio
// camera. Metres, +y up; the studio camera looks at it along +z from about
// (0, 1.6, -7) and the presenter stands at (0, 0, 2), behind the desk.

#include <optional>
#include <string>

namespace art {

enum class StudioPalette { kBlue, kWarm };

// The picture on the big screen (ScreenPicture.h), 16:9 like the screen.
inline constexpr int kScreenPictureWidth = 1024;
inline constexpr int kScreenPictureHeight = 576;

std::optional<std::string> StudioSetGlb(StudioPalette palette, std::string* error);

}  // namespace art
