/*
 * Builds package paths and the download address by plain string joining, and checks names from the
 * backend before they go into a path. The builders check nothing themselves, so a caller must run
 * the checks first.
 */
#include <runtime/bootstrap/PackageFolders.h>

#include <algorithm>

namespace runtime {

namespace {

bool HoldsNoPathSyntax(std::string_view text) {
  // The explicit length 3 keeps the NUL in the set; read as a C string, the literal would end
  // before it.
  return text.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
         text.find("..") == std::string_view::npos;
}

}  // namespace

bool IsPlainPathPart(std::string_view name) { return !name.empty() && name != "." && HoldsNoPathSyntax(name); }

bool IsUsableVersion(std::string_view id, std::string_view updateDate) {
  if (!HoldsNoPathSyntax(id) || !HoldsNoPathSyntax(updateDate)) return false;
  // The joined name is checked again because "." and "." pass one by one but make ".." together.
  std::string name = std::string(id) + std::string(updateDate);
  return IsPlainPathPart(name);
}

std::string RoomFolder(std::string_view path, std::string_view studioId) {
  return std::string(path) + "/StreamingAssets/" + std::string(studioId);
}

std::string KindFolder(std::string_view path, std::string_view studioId, std::string_view kind) {
  std::string out(path);
  out += "/StreamingAssets/";
  out += studioId;
  out += kind;
  return out;
}

std::string VersionFolder(std::string_view kindFolder, std::string_view id, std::string_view updateDate) {
  std::string date(updateDate);
  std::replace(date.begin(), date.end(), ':', '-');
  return std::string(kindFolder) + std::string(id) + date;
}

std::string DownloadSource(std::string_view httpUrl, std::string_view packageId) {
  return std::string(httpUrl) + "/unreal/" + std::string(packageId) + "AssetBundles/Android/AssetBundles.zip";
}

}  // namespace runtime
