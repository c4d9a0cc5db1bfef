/*
 * Turns a package source into an archive in memory and unpacks that into a version folder.
 * InstallPackage zips a given folder directly, while InstallDemoPackage asks a shared backend for
 * the archive; both end in Unpack, and the error text tells whether packing or unpacking failed.
 */
#include <tests/support/InstallPackage.h>

#include <backend/StudioBackend.h>
#include <runtime/bootstrap/PackageUnpacker.h>

#include <platform/zip/ZipDirectory.h>

#include <memory>

namespace testsupport {

namespace {

// The error pointer may be null; the result then still tells success from failure.
bool Unpack(const std::string& archive, const std::string& versionFolder, std::string* error) {
  const runtime::UnpackResult result = runtime::UnpackArchive(archive, versionFolder, "");
  if (!result.ok && error) *error = "unpacking failed: " + result.error;
  return result.ok;
}

}  // namespace

std::string DemoPackageSource(const std::string& kind) {
  return std::string(VSTUDIO_TEST_ASSETS) + "/packages/" + kind;
}

bool InstallPackage(const std::string& sourceDir, const std::string& versionFolder, std::string* error) {
  std::string why;
  auto archive = platform::ZipDirectory(sourceDir, &why);
  if (!archive) {
    if (error) *error = "packing failed: " + why;
    return false;
  }
  return Unpack(*archive, versionFolder, error);
}

bool InstallDemoPackage(const std::string& kind, const std::string& versionFolder, std::string* error) {
  // Loaded once per test program: the rooms make their videos, and the
  // archives are kept once built.
  static std::string loadError;
  // The initialiser runs once, on the first call. If loading fails, demo stays null for the rest
  // of the program and later calls report the same loadError without trying again.
  static const std::unique_ptr<backend::StudioBackend> demo = [] {
    auto b = std::make_unique<backend::StudioBackend>();
    b->SetArtFolder(VSTUDIO_TEST_ART);
    if (!b->LoadRoomsFile(std::string(VSTUDIO_TEST_ASSETS) + "/backend/rooms.json", &loadError)) b.reset();
    return b;
  }();
  if (!demo) {
    if (error) *error = loadError;
    return false;
  }
  std::string why;
  auto archive = demo->PackageArchive(kind + "/", &why);
  if (!archive) {
    if (error) *error = "packing failed: " + why;
    return false;
  }
  return Unpack(*archive, versionFolder, error);
}

}  // namespace testsupport
