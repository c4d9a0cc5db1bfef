/*
 * Packs a folder from disk into a zip archive returned as a string. ZipDirectory checks the
 * folder, lets AddTree queue its contents in a ZipWriter, adds the extra files and has the writer
 * produce the bytes. File contents are held in memory until then.
 */
#include <platform/zip/ZipDirectory.h>

#include <platform/fs/FileSystem.h>
#include <platform/zip/ZipWriter.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace platform {

namespace {
// `prefix` is empty or ends in "/". A folder with a.txt and sub/b.txt gives "a.txt", "sub/",
// "sub/b.txt". Entries that are neither folders nor regular files are left out.
bool AddTree(ZipWriter& w, const std::filesystem::path& dir, const std::string& prefix, std::string* error) {
  std::error_code ec;
  std::vector<std::filesystem::directory_entry> entries;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    entries.push_back(*it);
  // A failed step also ends the loop, so the error is checked here.
  if (ec) {
    if (error) *error = "Cannot list '" + dir.string() + "': " + ec.message();
    return false;
  }
  // Directory iteration has no set order; sorting makes the entry order repeatable.
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.path().filename() < b.path().filename(); });
  for (auto& e : entries) {
    std::string name = prefix + e.path().filename().string();
    if (e.is_directory(ec)) {
      w.AddDirectory(name + "/");
      if (!AddTree(w, e.path(), name + "/", error)) return false;
    } else if (e.is_regular_file(ec)) {
      auto bytes = fs::ReadFile(e.path().string());
      if (!bytes) {
        if (error) *error = "Cannot read '" + e.path().string() + "'.";
        return false;
      }
      w.AddFile(name, std::move(*bytes));
    }
  }
  return true;
}
}  // namespace

std::optional<std::string> ZipDirectory(const std::string& folder, std::string* error) {
  return ZipDirectory(folder, {}, error);
}

std::optional<std::string> ZipDirectory(const std::string& folder,
                                        const std::vector<std::pair<std::string, std::string>>& extraFiles,
                                        std::string* error) {
  if (!fs::DirectoryExists(folder)) {
    if (error) *error = "The folder '" + folder + "' does not exist.";
    return std::nullopt;
  }
  ZipWriter w;
  if (!AddTree(w, folder, "", error)) return std::nullopt;
  for (const auto& [name, bytes] : extraFiles) {
    if (std::filesystem::exists(std::filesystem::path(folder) / name)) {
      if (error) *error = "The folder '" + folder + "' already holds '" + name + "'.";
      return std::nullopt;
    }
    w.AddFile(name, bytes);
  }
  return w.WriteToMemory(error);
}

}  // namespace platform
