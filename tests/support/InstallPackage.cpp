#include <tests/support/InstallPackage.h>

#include <platform/fs/FileSystem.h>
#include <platform/zip/ZipDirectory.h>
#include <platform/zip/ZipReader.h>

namespace testsupport {

std::string DemoPackageSource(const std::string& kind) { return std::string(VSTUDIO_TEST_ASSETS) + "/packages/" + kind; }

bool UnpackArchive(std::string_view archive, const std::string& folder, std::string* error) {
  std::string why;
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  auto reader = platform::ZipReader::OpenMemory(archive, "", &why);
  if (!reader) return fail("the archive does not open: " + why);
  if (!platform::fs::CreateDirectories(folder, &why)) return fail(why);
  for (std::size_t i = 0; i < reader->Count(); ++i) {
    platform::ZipEntryInfo entry = reader->Entry(i);
    std::string path = folder + "/" + entry.name;
    if (entry.isDirectory) {
      if (!platform::fs::CreateDirectories(path, &why)) return fail(why);
      continue;
    }
    auto stream = reader->OpenEntry(i, &why);
    if (!stream) return fail(why);
    std::string bytes;
    char buf[4096];
    for (;;) {
      std::int64_t n = stream->Read(buf, sizeof buf);
      if (n < 0) return fail(stream->Error());
      if (n == 0) break;
      bytes.append(buf, static_cast<std::size_t>(n));
    }
    if (!platform::fs::WriteFile(path, bytes, &why)) return fail(why);
  }
  return true;
}

bool InstallPackage(const std::string& sourceDir, const std::string& versionFolder, std::string* error) {
  std::string why;
  auto archive = platform::ZipDirectory(sourceDir, &why);
  if (!archive) {
    if (error) *error = "packing failed: " + why;
    return false;
  }
  return UnpackArchive(*archive, versionFolder, error);
}

}  // namespace testsupport
