#include <tests/support/InstallPackage.h>

#include <backend/StudioBackend.h>
#include <runtime/bootstrap/PackageUnpacker.h>

#include <platform/zip/ZipDirectory.h>

namespace testsupport {

std::string DemoPackageSource(const std::string& kind) { return std::string(VSTUDIO_TEST_ASSETS) + "/packages/" + kind; }

bool InstallPackage(const std::string& sourceDir, const std::string& versionFolder, std::string* error) {
  std::string why;
  auto archive = platform::ZipDirectory(sourceDir, &why);
  if (!archive) {
    if (error) *error = "packing failed: " + why;
    return false;
  }
  const runtime::UnpackResult result = runtime::UnpackArchive(*archive, versionFolder, "");
  if (!result.ok && error) *error = "unpacking failed: " + result.error;
  return result.ok;
}

bool InstallDemoPackage(const std::string& kind, const std::string& versionFolder, std::string* error) {
  backend::StudioBackend demo;
  demo.SetArtFolder(VSTUDIO_TEST_ART);
  std::string why;
  if (!demo.LoadRoomsFile(std::string(VSTUDIO_TEST_ASSETS) + "/backend/rooms.json", &why)) {
    if (error) *error = why;
    return false;
  }
  auto archive = demo.PackageArchive(kind + "/", &why);
  if (!archive) {
    if (error) *error = "packing failed: " + why;
    return false;
  }
  const runtime::UnpackResult result = runtime::UnpackArchive(*archive, versionFolder, "");
  if (!result.ok && error) *error = "unpacking failed: " + result.error;
  return result.ok;
}

}  // namespace testsupport
