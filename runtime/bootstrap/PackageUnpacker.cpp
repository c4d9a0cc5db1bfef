#include <runtime/bootstrap/PackageUnpacker.h>

#include <platform/fs/FileSystem.h>
#include <platform/zip/ZipReader.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace runtime {

namespace {

namespace stdfs = std::filesystem;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Copies one entry into a new file at `path`, replacing any file there.
bool WriteEntry(platform::ZipReader& reader, std::size_t index, const std::string& path, std::string* error) {
  auto stream = reader.OpenEntry(index, error);
  if (!stream) return false;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    *error = "Cannot create the file '" + path + "': " + std::strerror(errno);
    return false;
  }
  char buffer[kUnpackChunkBytes];
  for (;;) {
    std::int64_t n = stream->Read(buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      *error = "Cannot read the entry for '" + path + "': " + stream->Error();
      return false;
    }
    if (std::fwrite(buffer, 1, static_cast<std::size_t>(n), file.get()) != static_cast<std::size_t>(n)) {
      *error = "Cannot write the file '" + path + "': " + std::strerror(errno);
      return false;
    }
  }
  if (std::fclose(file.release()) != 0) {
    *error = "Cannot finish the file '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

bool FillFolder(std::string_view bytes, const std::string& folder, const std::string& password, UnpackResult& result) {
  auto reader = platform::ZipReader::OpenMemory(bytes, password, &result.error);
  if (!reader) return false;
  for (std::size_t i = 0, n = reader->Count(); i < n; ++i) {
    const std::string name = reader->Entry(i).name;
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (relative.empty() || relative.front() == '/') {
      result.skipped.push_back(name);
      continue;
    }
    const std::string path = folder + "/" + relative;
    if (!platform::fs::IsInside(folder, path)) {
      result.skipped.push_back(name);
      continue;
    }
    if (relative.back() == '/') {
      if (!platform::fs::CreateDirectories(path, &result.error)) return false;
      continue;
    }
    // The parent lies inside the folder because the path does.
    const std::string parent = stdfs::path(path).parent_path().string();
    if (!platform::fs::CreateDirectories(parent, &result.error)) return false;
    if (!WriteEntry(*reader, i, path, &result.error)) return false;
    ++result.files;
  }
  return true;
}

}  // namespace

UnpackResult UnpackArchive(std::string_view bytes, const std::string& target, const std::string& password) {
  UnpackResult result;
  const std::string staging = target + kUnpackingSuffix;
  // A folder left by an earlier run that stopped half way holds nothing of use.
  if (!platform::fs::DeleteRecursive(staging, &result.error) ||
      !platform::fs::CreateDirectories(staging, &result.error)) {
    platform::fs::DeleteRecursive(staging);
    return result;
  }
  if (!FillFolder(bytes, staging, password, result)) {
    platform::fs::DeleteRecursive(staging);
    return result;
  }
  if (platform::fs::DirectoryExists(target)) {
    platform::fs::DeleteRecursive(staging);
    result.ok = true;
    return result;
  }
  std::error_code ec;
  stdfs::rename(staging, target, ec);
  if (ec) {
    result.error = "Cannot move the unpacked files to '" + target + "': " + ec.message();
    platform::fs::DeleteRecursive(staging);
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace runtime
