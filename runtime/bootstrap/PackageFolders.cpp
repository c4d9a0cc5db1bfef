#include <runtime/bootstrap/PackageFolders.h>

#include <algorithm>

namespace runtime {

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
