#include <app/common/AssetsDir.h>

#include <platform/fs/FileSystem.h>

#include <filesystem>
#include <system_error>

namespace app {

std::string FindAssetsDir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::filesystem::path dir = exe.parent_path();
    for (const auto& candidate : {dir / "assets", dir.parent_path() / "share" / "vstudio" / "assets"}) {
      if (platform::fs::DirectoryExists((candidate / "scenes").string())) return candidate.string();
    }
  }
  return VSTUDIO_SOURCE_ASSETS;
}

}  // namespace app
