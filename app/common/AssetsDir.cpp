#include <app/common/AssetsDir.h>

#include <platform/fs/FileSystem.h>

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace app {

namespace {
namespace fs = std::filesystem;

bool IsBelow(const fs::path& dir, const fs::path& root) {
  fs::path rel = dir.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}
}  // namespace

std::string FindAssetsDir() {
  std::error_code ec;
  // The folder of the code running this (libvstudio.so inside a host), then the program's.
  std::vector<fs::path> dirs;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FindAssetsDir), &info) != 0 && info.dli_fname && info.dli_fname[0] == '/') {
    fs::path module = fs::weakly_canonical(info.dli_fname, ec);
    if (!ec) dirs.push_back(module.parent_path());
  }
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) dirs.push_back(exe.parent_path());

  for (const fs::path& dir : dirs) {
    for (const fs::path& candidate : {dir / "assets", dir / VSTUDIO_ASSETS_FROM_BIN, dir / VSTUDIO_ASSETS_FROM_LIB}) {
      fs::path normal = candidate.lexically_normal();
      if (platform::fs::DirectoryExists((normal / "scenes").string())) return normal.string();
    }
  }
  // Only a build that has not been installed uses the source tree's files; an
  // installed copy must never quietly depend on where it was built.
  fs::path build = fs::weakly_canonical(VSTUDIO_BUILD_DIR, ec);
  for (const fs::path& dir : dirs)
    if (IsBelow(dir, build)) return VSTUDIO_SOURCE_ASSETS;
  // Named in the error the caller gives: where the installed files belong.
  return dirs.empty() ? std::string(VSTUDIO_SOURCE_ASSETS)
                      : (dirs.back() / VSTUDIO_ASSETS_FROM_BIN).lexically_normal().string();
}

}  // namespace app
