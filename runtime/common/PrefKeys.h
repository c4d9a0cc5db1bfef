#pragma once
// Every preference key the viewer reads or writes. The values persist across
// runs, so renaming one loses what earlier runs stored.

#include <string>
#include <string_view>

namespace runtime {

inline constexpr char kTokenKey[] = "tokenKey";
inline constexpr char kTokenLabel[] = "tokenLabel";
inline constexpr char kUserId[] = "userId";
inline constexpr char kStudioId[] = "studioId";
inline constexpr char kFabulous[] = "fabulous";
inline constexpr char kComment[] = "comment";
inline constexpr char kBarrage[] = "barrage";
inline constexpr char kWechat[] = "Wechat";
inline constexpr char kQQ[] = "QQ";
inline constexpr char kPYQ[] = "PYQ";
inline constexpr char kStationLogo[] = "stationLogo";
inline constexpr char kUserName[] = "userName";
inline constexpr char kName[] = "name";
inline constexpr char kStudioType[] = "studioType";
inline constexpr char kHostSoundVO[] = "hostSoundVO";
inline constexpr char kScene[] = "scene";  // read but never written

// Values of kStudioType.
inline constexpr char kStudioType3D[] = "3D背景";
inline constexpr char kStudioType2D[] = "2D背景";

// Package folders are stored per room entry, keyed by Global::studio_id.
inline std::string StudioUrlKey(std::string_view studioId) { return "studio_url" + std::string(studioId); }
inline std::string HostUrlKey(std::string_view studioId) { return "host_url" + std::string(studioId); }
inline std::string ActionUrlKey(std::string_view studioId) { return "action_url" + std::string(studioId); }

}  // namespace runtime
