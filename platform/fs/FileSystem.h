#pragma once
// File helpers over std::filesystem. Nothing here throws; failures come back
// as false / nullopt / "" with the reason in *error when asked for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform::fs {

bool DirectoryExists(const std::string& path);
bool FileExists(const std::string& path);  // a regular file (or a link to one)

bool CreateDirectories(const std::string& path, std::string* error = nullptr);  // true if it already exists
bool DeleteRecursive(const std::string& path, std::string* error = nullptr);    // a missing path is success

// Creates or replaces the file, creating missing parent folders. The bytes go
// to a temporary file beside it first, so a reader sees the old file or the
// whole new one, never a part.
bool WriteFile(const std::string& path, std::string_view bytes, std::string* error = nullptr);
std::optional<std::string> ReadFile(const std::string& path);

// Why ReadStream failed: the system's error, and whether the file had opened.
struct ReadError {
  std::error_code code;
  bool opened = false;
};
// Reads to its end whatever opens for reading, a pipe too (a file a person
// names, as in `--config <(...)`); a failure says why.
std::optional<std::string> ReadStream(const std::string& path, ReadError* error = nullptr);

// Lexical: true when `path` equals `root` or lies below it once "." and ".."
// are resolved. A relative path is never inside an absolute root, nor the
// reverse. Does not look at the disk, so links are not followed.
bool IsInside(const std::string& root, const std::string& path);

// Bytes an unprivileged writer may still use on the file system that holds
// `path`, or would hold it (the nearest existing folder above counts).
// nullopt when it cannot be told.
std::optional<std::uint64_t> FreeBytes(const std::string& path);

// A new, empty folder under the system temporary folder, named prefix + a
// random suffix. "" on failure.
std::string MakeTempDir(const std::string& prefix);

// The folders of the code now running, canonical: the shared object that
// holds this library (libvstudio.so inside a host), then the program's. Those
// that cannot be told are left out.
std::vector<std::string> CodeDirs();

}  // namespace platform::fs
