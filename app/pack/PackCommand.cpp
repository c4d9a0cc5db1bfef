#include <app/pack/PackCommand.h>

#include <app/common/ErrorLine.h>

#include <platform/fs/FileSystem.h>
#include <platform/zip/ZipDirectory.h>

#include <iostream>

namespace app {

namespace {
constexpr char kHelp[] =
    "Usage: vstudio pack SOURCE_DIR ARCHIVE\n"
    "\n"
    "Packs the folder SOURCE_DIR (for example assets/packages/host) into the zip file ARCHIVE,\n"
    "with an entry for every folder, as the viewer unpacks resource packages.\n"
    "\n"
    "Options:\n"
    "  --help  show this help; also -h\n";
}  // namespace

int RunPack(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
  }
  for (const std::string& arg : args) {
    if (arg.starts_with("-")) {
      std::cerr << ErrorLine("vstudio pack", "unknown option '" + arg + "'; see 'vstudio pack --help'.");
      return 2;
    }
  }
  if (args.size() != 2) {
    std::cerr << ErrorLine("vstudio pack",
                           "give the source folder and the archive, SOURCE_DIR ARCHIVE; see 'vstudio pack --help'.");
    return 2;
  }
  const std::string& source = args[0];
  const std::string& archive = args[1];
  if (!platform::fs::DirectoryExists(source)) {
    std::cerr << ErrorLine(
        "vstudio pack", "the source folder '" + source + "' does not exist; give the folder that holds AssetBundles/.");
    return 1;
  }
  std::string error;
  auto bytes = platform::ZipDirectory(source, &error);
  if (!bytes) {
    std::cerr << ErrorLine("vstudio pack", "'" + source + "' could not be packed: " + error);
    return 1;
  }
  if (!platform::fs::WriteFile(archive, *bytes, &error)) {
    std::cerr << ErrorLine("vstudio pack", "the archive '" + archive + "' could not be written: " + error);
    return 1;
  }
  std::cout << "Packed '" << source << "' into '" << archive << "' (" << bytes->size() << " bytes).\n";
  return 0;
}

}  // namespace app
