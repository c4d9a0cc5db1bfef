#include <app/common/AssetsDir.h>

#include <platform/fs/FileSystem.h>

#include <filesystem>
#include <system_error>

namespace app {

namespace {

// Only a build that has not been installed uses the source and build trees'
// files; an installed copy must never quietly depend on where it was built.
bool RunsFromBuildTree(const std::vector<std::string>& codeDirs) {
  std::error_code ec;
  const std::string build = std::filesystem::weakly_canonical(VSTUDIO_BUILD_DIR, ec).string();
  for (const std::string& dir : codeDirs)
    if (platform::fs::IsInside(build, dir)) return true;
  return false;
}

}  // namespace

std::string FindAssetsDir() {
  namespace fs = std::filesystem;
  const std::vector<std::string> dirs = platform::fs::CodeDirs();
  for (const fs::path dir : dirs) {
    for (const fs::path& candidate : {dir / "assets", dir / VSTUDIO_ASSETS_FROM_BIN, dir / VSTUDIO_ASSETS_FROM_LIB}) {
      fs::path normal = candidate.lexically_normal();
      if (platform::fs::DirectoryExists((normal / "scenes").string())) return normal.string();
    }
  }
  if (RunsFromBuildTree(dirs)) return VSTUDIO_SOURCE_ASSETS;
  // Named in the error the caller gives: where the installed files belong.
  return dirs.empty() ? std::string(VSTUDIO_SOURCE_ASSETS)
                      : (fs::path(dirs.back()) / VSTUDIO_ASSETS_FROM_BIN).lexically_normal().string();
}

std::string FindArtDir(const std::string& assetsDir) {
  const std::string installed = (std::filesystem::path(assetsDir) / "art").lexically_normal().string();
  if (platform::fs::DirectoryExists(installed)) return installed;
  return RunsFromBuildTree(platform::fs::CodeDirs()) ? std::string(VSTUDIO_ART_DIR) : installed;
}

}  // namespace app
