#pragma once
// Where a resource package lives on the device and on the resource server.
// The layout is shared with the studio loader, which finds the bundles by the
// folders stored in the preferences.

#include <string>
#include <string_view>

namespace runtime {

// Kind folders below <path>/StreamingAssets/<studio id>.
inline constexpr char kSceneKindFolder[] = "/Scene/";
inline constexpr char kHostKindFolder[] = "/Host/";
inline constexpr char kActionKindFolder[] = "/Action/";

// A room id that can name the room's folder: one plain path part, not empty,
// not ".", holding no "/", "\\", ".." or NUL. The id comes from the backend,
// and the folders below it are deleted and rewritten.
bool IsPlainPathPart(std::string_view name);

// Whether a package record's id and update date can name its version folder:
// neither holds "/", "\\", ".." or NUL, and they are not both empty (the
// version folder would be the kind folder itself).
bool IsUsableVersion(std::string_view id, std::string_view updateDate);

// path + "/StreamingAssets/" + studioId: every folder the plan deletes or
// writes lies below it.
std::string RoomFolder(std::string_view path, std::string_view studioId);

// path + "/StreamingAssets/" + studioId + kind, e.g. ".../StreamingAssets/7/Scene/".
std::string KindFolder(std::string_view path, std::string_view studioId, std::string_view kind);

// The kind folder directly followed by the id and the update date, whose
// colons become hyphens (a colon is not allowed in Android file names).
std::string VersionFolder(std::string_view kindFolder, std::string_view id, std::string_view updateDate);

// A package archive being downloaded for a version folder lies beside it,
// in the kind folder, as version folder + kDownloadSuffix, and stays there
// after a failed transfer so that the next launch can continue it.
inline constexpr char kDownloadSuffix[] = ".download";

// httpUrl + "/unreal/" + packageId + "AssetBundles/Android/AssetBundles.zip";
// the package id carries its own trailing separator.
std::string DownloadSource(std::string_view httpUrl, std::string_view packageId);

}  // namespace runtime
