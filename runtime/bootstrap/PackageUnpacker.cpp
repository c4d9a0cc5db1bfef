#include <runtime/bootstrap/PackageUnpacker.h>

#include <platform/fs/FileSystem.h>
#include <platform/zip/ZipReader.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace runtime {

namespace {

namespace stdfs = std::filesystem;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

constexpr char kCancelled[] = "The unpacking was cancelled.";

std::string MiB(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

bool IsCancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// One entry as it will be written: its path inside the folder, or skipped.
struct Planned {
  std::size_t index;
  std::string path;  // "" when skipped
  bool directory = false;
  std::uint64_t size = 0;
};

struct Unpacker {
  platform::ZipReader& reader;
  const std::string& folder;
  const UnpackLimits& limits;
  const std::atomic<bool>* cancel;
  UnpackResult& result;

  bool Fail(std::string why) {
    result.error = std::move(why);
    return false;
  }

  // Copies one entry into a new file at `path`, replacing any file there.
  bool WriteEntry(const Planned& p, const std::string& name, std::uint64_t allowedTotal) {
    std::string error;
    auto stream = reader.OpenEntry(p.index, &error);
    if (!stream) return Fail(error);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(p.path.c_str(), "wb"));
    if (!file) return Fail("Cannot create the file '" + p.path + "': " + std::strerror(errno));
    char buffer[kUnpackChunkBytes];
    std::uint64_t written = 0;
    for (;;) {
      if (IsCancelled(cancel)) return Fail(kCancelled);
      std::int64_t n = stream->Read(buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) return Fail("Cannot read the entry for '" + p.path + "': " + stream->Error());
      written += static_cast<std::uint64_t>(n);
      // The declared sizes passed the limits; data beyond them is a lie.
      if (written > p.size)
        return Fail("The archive entry '" + name + "' holds more data than the " + std::to_string(p.size) +
                    " bytes it declares; nothing was installed.");
      if (result.bytes + static_cast<std::uint64_t>(n) > allowedTotal)
        return Fail("The archive unpacks to more than " + MiB(allowedTotal) + "; nothing was installed.");
      if (std::fwrite(buffer, 1, static_cast<std::size_t>(n), file.get()) != static_cast<std::size_t>(n))
        return Fail("Cannot write the file '" + p.path + "': " + std::strerror(errno));
      result.bytes += static_cast<std::uint64_t>(n);
    }
    if (std::fclose(file.release()) != 0) return Fail("Cannot finish the file '" + p.path + "': " + std::strerror(errno));
    return true;
  }

  std::vector<Planned> Plan() {
    std::vector<Planned> plan;
    for (std::size_t i = 0, n = reader.Count(); i < n; ++i) {
      const platform::ZipEntryInfo info = reader.Entry(i);
      std::string relative = info.name;
      std::replace(relative.begin(), relative.end(), '\\', '/');
      Planned p{i, {}, false, info.size};
      const std::string path = folder + "/" + relative;
      if (relative.empty() || relative.front() == '/' || !platform::fs::IsInside(folder, path)) {
        result.skipped.push_back(info.name);
      } else {
        p.path = path;
        p.directory = relative.back() == '/';
      }
      plan.push_back(std::move(p));
    }
    return plan;
  }

  bool Run(std::uint64_t archiveBytes) {
    const std::vector<Planned> plan = Plan();
    std::uint64_t declared = 0;
    std::size_t fileCount = 0;
    for (const Planned& p : plan) {
      if (p.path.empty() || p.directory) continue;
      ++fileCount;
      declared += std::min<std::uint64_t>(p.size, limits.maxTotalBytes + 1);
    }
    if (fileCount == 0) return Fail("The archive holds no file to unpack; nothing was installed.");
    if (declared > limits.maxTotalBytes)
      return Fail("The archive would unpack to " + MiB(declared) + ", more than the limit of " +
                  MiB(limits.maxTotalBytes) + "; nothing was installed.");
    const std::uint64_t byRatio = std::max(kRatioFreeBytes, archiveBytes * limits.maxRatio);
    if (declared > byRatio)
      return Fail("The archive of " + std::to_string(archiveBytes) + " bytes would unpack to " + std::to_string(declared) +
                  " bytes, more than " + std::to_string(limits.maxRatio) +
                  " times its size; it is refused as a likely archive bomb and nothing was installed.");
    if (auto free = platform::fs::FreeBytes(folder); free && *free < declared + limits.keepFreeBytes)
      return Fail("Not enough free space to unpack: the package needs " + MiB(declared) + " and " +
                  MiB(limits.keepFreeBytes) + " must stay free, but only " + MiB(*free) +
                  " are left; nothing was installed.");

    const std::uint64_t allowed = std::min(declared, limits.maxTotalBytes);
    for (const Planned& p : plan) {
      if (p.path.empty()) continue;
      if (IsCancelled(cancel)) return Fail(kCancelled);
      if (p.directory) {
        if (!platform::fs::CreateDirectories(p.path, &result.error)) return false;
        continue;
      }
      // The parent lies inside the folder because the path does.
      const std::string parent = stdfs::path(p.path).parent_path().string();
      if (!platform::fs::CreateDirectories(parent, &result.error)) return false;
      if (!WriteEntry(p, reader.Entry(p.index).name, allowed)) return false;
      ++result.files;
    }
    return true;
  }
};

std::optional<std::uint64_t> SizeOf(const UnpackSource& source) {
  if (source.file.empty()) return source.bytes.size();
  std::error_code ec;
  auto size = stdfs::file_size(source.file, ec);
  if (ec) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

bool FillFolder(const UnpackSource& source, const std::string& folder, const std::string& password,
                const UnpackLimits& limits, const std::atomic<bool>* cancel, UnpackResult& result) {
  auto size = SizeOf(source);
  if (!size) {
    result.error = "Cannot read the archive file '" + source.file + "'.";
    return false;
  }
  auto reader = source.file.empty() ? platform::ZipReader::OpenMemory(source.bytes, password, &result.error)
                                    : platform::ZipReader::OpenFile(source.file, password, &result.error);
  if (!reader) return false;
  Unpacker unpacker{*reader, folder, limits, cancel, result};
  return unpacker.Run(*size);
}

}  // namespace

UnpackResult StageArchive(const UnpackSource& source, const std::string& target, const std::string& password,
                          const UnpackLimits& limits, const std::atomic<bool>* cancel) {
  UnpackResult result;
  const std::string staging = target + kUnpackingSuffix;
  // A folder left by an earlier run that stopped half way holds nothing of use.
  if (platform::fs::DeleteRecursive(staging, &result.error) && platform::fs::CreateDirectories(staging, &result.error) &&
      FillFolder(source, staging, password, limits, cancel, result)) {
    result.ok = true;
    return result;
  }
  platform::fs::DeleteRecursive(staging);
  result.cancelled = IsCancelled(cancel);
  return result;
}

void CommitArchive(const std::string& target, UnpackResult& staged) {
  if (!staged.ok) return;
  const std::string staging = target + kUnpackingSuffix;
  if (platform::fs::DirectoryExists(target)) {
    platform::fs::DeleteRecursive(staging);
    return;
  }
  std::error_code ec;
  stdfs::rename(staging, target, ec);
  if (ec) {
    staged.ok = false;
    staged.error = "Cannot move the unpacked files to '" + target + "': " + ec.message();
    platform::fs::DeleteRecursive(staging);
  }
}

UnpackResult UnpackArchive(const UnpackSource& source, const std::string& target, const std::string& password,
                           const UnpackLimits& limits, const std::atomic<bool>* cancel) {
  UnpackResult result = StageArchive(source, target, password, limits, cancel);
  CommitArchive(target, result);
  return result;
}

}  // namespace runtime
