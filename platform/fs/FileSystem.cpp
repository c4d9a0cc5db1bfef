/*
 * Wraps std::filesystem and POSIX calls into helpers that report failure through their return
 * value, passing an error_code so that the filesystem queries do not throw. Writing goes through a
 * uniquely named sibling file that is renamed over the target, after the parent folders have been
 * made. Reading comes in two forms, one limited to regular files and one that drains any
 * descriptor. Path containment is decided on normalised components alone, while the free-space and
 * code-folder queries ask the system.
 */
#include <platform/fs/FileSystem.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

namespace platform::fs {

namespace stdfs = std::filesystem;

namespace {

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// Reads errno when called, so call it straight after the failing system call, before close or
// unlink can change the value.
std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string RandomSuffix() {
  // One generator per thread, seeded on first use, so concurrent writers need no lock.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::ostringstream s;
  s << std::hex << rng();
  return s.str();
}

// write may accept fewer bytes than asked, so the view shrinks by what was taken until it is
// empty. A signal's EINTR is retried; on another error errno is left for the caller to report.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Components of the normalised path without "." and empty parts; the root
// "/" is kept as its own first component so absolute and relative differ.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  for (const auto& part : stdfs::path(path).lexically_normal()) {
    std::string s = part.string();
    if (s.empty() || s == ".") continue;
    parts.push_back(std::move(s));
  }
  return parts;
}

}  // namespace

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return stdfs::is_directory(path, ec);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return stdfs::is_regular_file(path, ec);
}

bool CreateDirectories(const std::string& path, std::string* error) {
  std::error_code ec;
  if (stdfs::is_directory(path, ec)) return true;
  stdfs::create_directories(path, ec);
  if (ec) {
    SetError(error, "Could not create folder " + path + ": " + ec.message());
    return false;
  }
  if (!stdfs::is_directory(path, ec)) {
    SetError(error, "Could not create folder " + path + ": a file of that name is in the way");
    return false;
  }
  return true;
}

bool DeleteRecursive(const std::string& path, std::string* error) {
  std::error_code ec;
  stdfs::remove_all(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    SetError(error, "Could not delete " + path + ": " + ec.message());
    return false;
  }
  return true;
}

bool WriteFile(const std::string& path, std::string_view bytes, std::string* error) {
  stdfs::path target(path);
  // Empty for "" and for a path ending in "/", neither of which names a file.
  if (target.filename().empty()) {
    SetError(error, "Could not write " + path + ": not a file name");
    return false;
  }
  if (target.has_parent_path() && !CreateDirectories(target.parent_path().string(), error)) return false;

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = path + ".tmp-" + RandomSuffix();
    // O_EXCL makes an existing name fail with EEXIST instead of overwriting that file; only this
    // error earns another suffix, up to 8 tries.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetError(error, ErrnoText("Could not create", temp));
    return false;
  }
  bool ok = WriteAll(fd, bytes);
  std::string failure = ok ? "" : ErrnoText("Could not write", temp);
  // close can report a delayed write error, so it counts as a failure too, but an earlier write
  // error keeps its message.
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = ErrnoText("Could not write", temp);
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    failure = ErrnoText("Could not replace", path);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    SetError(error, failure);
  }
  return ok;
}

std::optional<std::string> ReadFile(const std::string& path) {
  // Turns away folders and pipes; ReadStream takes the latter.
  if (!FileExists(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

std::optional<std::string> ReadStream(const std::string& path, ReadError* error) {
  auto fail = [&](bool opened) -> std::optional<std::string> {
    if (error != nullptr) *error = {std::error_code(errno, std::generic_category()), opened};
    return std::nullopt;
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(false);
  std::string content;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may overwrite errno, which fail() reads, so the cause is saved across it.
      int reason = errno;
      ::close(fd);
      errno = reason;
      return fail(true);
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

// Compares whole components, so "/database" is not inside "/data", and "/data/../etc" becomes "/",
// "etc" and differs at the second part. A root of "." has no components and matches any prefix,
// which leaves the absolute check to refuse "/etc" and the last loop to refuse "../x".
bool IsInside(const std::string& root, const std::string& path) {
  if (root.empty() || path.empty()) return false;
  auto rootParts = Components(root);
  auto pathParts = Components(path);
  if (stdfs::path(root).is_absolute() != stdfs::path(path).is_absolute()) return false;
  if (pathParts.size() < rootParts.size()) return false;
  for (size_t i = 0; i < rootParts.size(); ++i) {
    if (rootParts[i] != pathParts[i]) return false;
  }
  // Only leading ".." survive normalisation; below a relative root they climb out.
  for (size_t i = rootParts.size(); i < pathParts.size(); ++i) {
    if (pathParts[i] == "..") return false;
  }
  return true;
}

std::optional<std::uint64_t> FreeBytes(const std::string& path) {
  std::error_code ec;
  stdfs::path p = stdfs::absolute(path.empty() ? stdfs::path(".") : stdfs::path(path), ec);
  if (ec) return std::nullopt;
  // Climbs to the nearest existing folder: for "/data/new/x" with only "/data" present, two steps.
  // The root is its own parent, which ends the loop.
  while (!stdfs::exists(p, ec)) {
    if (p == p.parent_path()) return std::nullopt;
    p = p.parent_path();
  }
  auto info = stdfs::space(p, ec);
  if (ec) return std::nullopt;
  return static_cast<std::uint64_t>(info.available);
}

std::string MakeTempDir(const std::string& prefix) {
  std::error_code ec;
  stdfs::path base = stdfs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string name = prefix;
  // A slash would point into a subfolder that may not exist, so "a/b" becomes "a_b".
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  std::string pattern = (base / (name + "XXXXXX")).string();
  // mkdtemp overwrites the X's in place and needs a writable, null-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return {};
  return std::string(buffer.data());
}

std::vector<std::string> CodeDirs() {
  std::vector<std::string> dirs;
  std::error_code ec;
  Dl_info info{};
  // Looks up the module containing this very function. A name that is not absolute is skipped,
  // since it would be resolved against the current folder. When the code is linked into the
  // program itself, both lookups can add the same folder.
  if (dladdr(reinterpret_cast<void*>(&CodeDirs), &info) != 0 && info.dli_fname && info.dli_fname[0] == '/') {
    stdfs::path module = stdfs::weakly_canonical(info.dli_fname, ec);
    if (!ec) dirs.push_back(module.parent_path().string());
  }
  stdfs::path exe = stdfs::read_symlink("/proc/self/exe", ec);
  if (!ec) dirs.push_back(exe.parent_path().string());
  return dirs;
}

}  // namespace platform::fs
