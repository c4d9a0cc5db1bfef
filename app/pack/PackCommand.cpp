/*
 * Reads the words of the pack command, zips the source folder together with the requested art and
 * writes the archive. Usage is checked in full before the file system is looked at, and a mistake
 * there gives status 2. After that the source folder is checked, the art collected, the zip built
 * in memory and the file written; the first step to fail prints its reason and gives status 1.
 */
#include <app/pack/PackCommand.h>

#include <app/common/AssetsDir.h>
#include <app/common/ErrorLine.h>
#include <backend/StudioBackend.h>

#include <platform/fs/FileSystem.h>
#include <platform/zip/ZipDirectory.h>

#include <nlohmann/json.hpp>

#include <iostream>
#include <optional>

namespace app {

namespace {
constexpr char kHelp[] =
    "Usage: vstudio pack SOURCE_DIR ARCHIVE [--art ENTRY=FILE]... [--art-folder DIR]\n"
    "\n"
    "Packs the folder SOURCE_DIR (for example assets/packages/host) into the zip file ARCHIVE,\n"
    "with an entry for every folder, as the viewer unpacks resource packages.\n"
    "\n"
    "Options:\n"
    "  --art ENTRY=FILE  add the generated FILE (a file or a folder of them, below the art folder)\n"
    "                    as ENTRY of the archive, as the demo backend's packages carry their models\n"
    "                    and icons: a studio with its set and its buttons' pictures is\n"
    "                      --art AssetBundles/studio.glb=models/studio_a.glb --art icons=icons\n"
    "                    and a presenter --art AssetBundles/presenter.glb=models/presenter.glb\n"
    "  --art-folder DIR  where the generated art is (default: the installed art, or the build's)\n"
    "  --help            show this help; also -h\n";

constexpr char kCommand[] = "vstudio pack";

// The sentence ends in a semicolon because the hint follows it: "--art needs a value; see 'vstudio
// pack --help'."
int Mistake(const std::string& sentence) {
  PrintError(kCommand, sentence + " see 'vstudio pack --help'.");
  return 2;
}
}  // namespace

int RunPack(const std::vector<std::string>& args) {
  // A pass of its own, so help wins wherever it stands, even after a faulty option or in the place
  // of an option's value.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
  }
  std::vector<std::string> paths;
  nlohmann::json art = nlohmann::json::object();
  std::optional<std::string> artFolder;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word != "--art" && word != "--art-folder") {
      if (word.starts_with("-")) return Mistake("unknown option '" + word + "';");
      paths.push_back(word);
      continue;
    }
    if (i + 1 == args.size()) return Mistake(word + " needs a value;");
    // Stepping i here consumes the value, so it is not looked at as an option or a path, even if
    // it starts with a dash.
    const std::string& value = args[++i];
    if (word == "--art-folder") {
      // Given more than once, the last folder counts.
      artFolder = value;
      continue;
    }
    const auto equals = value.find('=');
    // Both sides must be there: "=a" has its sign at 0, and in "a=" the sign at 1 is the last of 2
    // characters. Only the first sign splits, so "a=b=c" names entry "a" and file "b=c".
    if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
      return Mistake("--art takes ENTRY=FILE, not '" + value + "';");
    const std::string entry = value.substr(0, equals);
    // Without this check a second value would silently replace the first.
    if (art.contains(entry)) return Mistake("the archive entry '" + entry + "' is given twice;");
    art[entry] = value.substr(equals + 1);
  }
  if (paths.size() != 2) return Mistake("give the source folder and the archive, SOURCE_DIR ARCHIVE;");
  const std::string& source = paths[0];
  const std::string& archive = paths[1];
  if (!platform::fs::DirectoryExists(source)) {
    PrintError(kCommand,
               "the source folder '" + source + "' does not exist; give the folder that holds AssetBundles/.");
    return 1;
  }
  std::string error;
  std::vector<std::pair<std::string, std::string>> extras;
  // The art folder is looked up only when some --art was given, so plain packing works without one
  // and --art-folder alone changes nothing.
  if (!art.empty() &&
      !backend::AddArt(art, artFolder ? *artFolder : FindArtDir(FindAssetsDir()), source, extras, &error)) {
    PrintError(kCommand, error);
    return 1;
  }
  // The whole archive is in memory before the target is opened for writing, so a failure here
  // leaves an existing archive as it was.
  auto bytes = platform::ZipDirectory(source, extras, &error);
  if (!bytes) {
    PrintError(kCommand, "'" + source + "' could not be packed: " + error);
    return 1;
  }
  if (!platform::fs::WriteFile(archive, *bytes, &error)) {
    PrintError(kCommand, "the archive '" + archive + "' could not be written: " + error);
    return 1;
  }
  std::cout << "Packed '" << source << "'";
  // Counts what AddArt put in the list, which need not equal the number of --art options.
  if (!extras.empty()) std::cout << " with " << extras.size() << " art files";
  std::cout << " into '" << archive << "' (" << bytes->size() << " bytes).\n";
  return 0;
}

}  // namespace app
