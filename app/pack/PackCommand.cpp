#include <app/pack/PackCommand.h>

#include <platform/fs/FileSystem.h>
#include <platform/zip/ZipDirectory.h>

#include <iostream>

namespace app {

namespace {
constexpr char kUsage[] =
    "usage: vstudio pack SOURCE_DIR ARCHIVE\n"
    "  Packs the folder SOURCE_DIR (for example assets/packages/host) into the zip file ARCHIVE,\n"
    "  with an entry for every folder, as the viewer unpacks resource packages.\n";
}  // namespace

int RunPack(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (args.size() != 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& source = args[0];
  const std::string& archive = args[1];
  if (!platform::fs::DirectoryExists(source)) {
    std::cerr << "vstudio pack: the source folder '" << source
              << "' does not exist; give the folder that holds AssetBundles/.\n";
    return 1;
  }
  std::string error;
  auto bytes = platform::ZipDirectory(source, &error);
  if (!bytes) {
    std::cerr << "vstudio pack: '" << source << "' could not be packed: " << error << "\n";
    return 1;
  }
  if (!platform::fs::WriteFile(archive, *bytes, &error)) {
    std::cerr << "vstudio pack: the archive '" << archive << "' could not be written: " << error << "\n";
    return 1;
  }
  std::cout << "Packed '" << source << "' into '" << archive << "' (" << bytes->size() << " bytes).\n";
  return 0;
}

}  // namespace app
