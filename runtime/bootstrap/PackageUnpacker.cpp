/*
 * Unpacks a zip archive into a staging folder beside the target and renames it into place once it
 * is complete, so the target name does not appear over half-written files. Staging plans the
 * entries, holds their declared sizes against the limits, the archive's size and the free space,
 * creates the folders and only then writes the files, on several threads for larger archives. The
 * threads share byte and file counters and a failure flag; the first failure sets the error and
 * stops the others. Staging must come before the commit, which does nothing for a failed result.
 */
#include <runtime/bootstrap/PackageUnpacker.h>

#include <platform/fs/FileSystem.h>
#include <platform/zip/ZipReader.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace runtime {

namespace {

namespace stdfs = std::filesystem;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

constexpr char kCancelled[] = "The unpacking was cancelled.";

// Rounds up, so 1 byte reads as 1 MiB and 1048577 bytes as 2 MiB.
std::string MiB(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

// A null pointer means the run cannot be cancelled. Relaxed order is enough because only the
// flag's own value matters here.
bool IsCancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// One entry as it will be written: its path inside the folder, or skipped.
struct Planned {
  // Position in the archive; it is the same in every reader opened on that archive, so a worker
  // can use it with its own handle.
  std::size_t index;
  std::string path;  // "" when skipped
  bool directory = false;
  std::uint64_t size = 0;
};

// Opens the archive once more, for a worker of its own (libzip handles are
// not shared between threads).
using OpenReader = std::function<std::unique_ptr<platform::ZipReader>(std::string* error)>;

// Files are written by up to this many threads at once; an archive smaller
// than kParallelBytes is not worth a thread.
constexpr std::size_t kMaxWorkers = 4;
constexpr std::uint64_t kParallelBytes = std::uint64_t{4} << 20;

// Serves a single Run, as the counters and the failure flag are not reset. The members up to
// `result` are references or pointers, so what they refer to must outlive the object, including
// the threads that Run starts.
struct Unpacker {
  platform::ZipReader& reader;
  const OpenReader& open;
  const std::string& folder;
  const UnpackLimits& limits;
  const std::atomic<bool>* cancel;
  const UnpackProgress& progress;
  UnpackResult& result;

  Unpacker(platform::ZipReader& reader, const OpenReader& open, const std::string& folder, const UnpackLimits& limits,
           const std::atomic<bool>* cancel, const UnpackProgress& progress, UnpackResult& result)
      : reader(reader),
        open(open),
        folder(folder),
        limits(limits),
        cancel(cancel),
        progress(progress),
        result(result) {}

  // Shared by the workers: the first failure stops the others.
  std::mutex mutex;
  std::atomic<bool> failed{false};
  std::atomic<std::uint64_t> written{0};
  std::atomic<std::size_t> files{0};
  std::size_t fileCount = 0;

  bool Fail(std::string why) {
    std::lock_guard lock(mutex);
    // The exchange lets only the first caller store its text; later failures are dropped. The
    // result is false in either case, so a caller can fail and return in one statement.
    if (!failed.exchange(true)) result.error = std::move(why);
    return false;
  }
  bool Stopped() const { return failed.load(std::memory_order_relaxed) || IsCancelled(cancel); }

  // Copies one entry into a new file at `path`, replacing any file there.
  bool WriteEntry(platform::ZipReader& from, const Planned& p, std::uint64_t allowedTotal, std::vector<char>& buffer) {
    std::string error;
    auto stream = from.OpenEntry(p.index, &error);
    if (!stream) return Fail(error);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(p.path.c_str(), "wb"));
    if (!file) return Fail("Cannot create the file '" + p.path + "': " + std::strerror(errno));
    std::uint64_t entryBytes = 0;
    for (;;) {
      // Both flags are tested before each chunk, so a large entry need not be read to its end
      // after a stop. When another worker failed, this one leaves without an error of its own.
      if (IsCancelled(cancel)) return Fail(kCancelled);
      if (failed.load(std::memory_order_relaxed)) return false;
      std::int64_t n = stream->Read(buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) return Fail("Cannot read the entry for '" + p.path + "': " + stream->Error());
      const auto got = static_cast<std::uint64_t>(n);
      entryBytes += got;
      // The declared sizes passed the limits; data beyond them is a lie.
      if (entryBytes > p.size)
        return Fail("The archive entry '" + from.Entry(p.index).name + "' holds more data than the " +
                    std::to_string(p.size) + " bytes it declares; nothing was installed.");
      // fetch_add returns the sum before the addition, so `got` is added once more to get the new
      // total over all workers: with 90 written, 20 more and 100 allowed, 110 fails. Counting
      // before the write keeps the excess off the disk.
      if (written.fetch_add(got) + got > allowedTotal)
        return Fail("The archive unpacks to more than " + MiB(allowedTotal) + "; nothing was installed.");
      if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), file.get()) != static_cast<std::size_t>(n))
        return Fail("Cannot write the file '" + p.path + "': " + std::strerror(errno));
    }
    // Closed by hand instead of by the deleter because fclose flushes the last buffered bytes, and
    // a full disk may show only in its result.
    if (std::fclose(file.release()) != 0)
      return Fail("Cannot finish the file '" + p.path + "': " + std::strerror(errno));
    const std::size_t done = files.fetch_add(1) + 1;
    // Called on the thread that wrote the file, outside the mutex. The callback must therefore
    // bear calls from several threads at once, and the counts may reach it out of order.
    if (progress) progress(done, fileCount);
    return true;
  }

  // Writes its share of the files, in archive order.
  void Work(platform::ZipReader& from, const std::vector<const Planned*>& share, std::uint64_t allowedTotal) {
    std::vector<char> buffer(kUnpackChunkBytes);
    for (const Planned* p : share)
      if (Stopped() || !WriteEntry(from, *p, allowedTotal, buffer)) return;
  }

  std::vector<Planned> Plan() {
    std::vector<Planned> plan;
    for (std::size_t i = 0, n = reader.Count(); i < n; ++i) {
      const platform::ZipEntryInfo info = reader.Entry(i);
      std::string relative = info.name;
      // Done before the path check, so that "..\x" is judged as "../x". A trailing backslash then
      // also marks a folder entry.
      std::replace(relative.begin(), relative.end(), '\\', '/');
      Planned p{i, {}, false, info.size};
      const std::string path = folder + "/" + relative;
      if (relative.empty() || relative.front() == '/' || !platform::fs::IsInside(folder, path)) {
        // A skipped entry does not fail the run. It stays in the plan with an empty path, which
        // the later loops pass over, and is reported by its name in the archive.
        result.skipped.push_back(info.name);
      } else {
        p.path = path;
        p.directory = relative.back() == '/';
      }
      plan.push_back(std::move(p));
    }
    return plan;
  }

  // The files split into shares of about equal size. Entries that name the
  // same file stay in one share, in archive order, so the later one wins.
  static std::vector<std::vector<const Planned*>> Shares(const std::vector<const Planned*>& filesInOrder,
                                                         std::size_t count) {
    std::vector<std::vector<const Planned*>> shares(count);
    std::vector<std::uint64_t> load(count, 0);
    // The keys are views into the plan's paths, so the plan must stay unchanged while the shares
    // are made.
    std::map<std::string_view, std::size_t> shareOf;
    for (const Planned* p : filesInOrder) {
      auto [at, added] = shareOf.try_emplace(p->path, 0);
      // A new path goes to the share with the least load so far. Sizes 5, 3 and 1 over two shares:
      // 5 goes to the first (load 6), 3 to the second (load 4), and 1 to the second again (load
      // 6).
      if (added) at->second = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
      shares[at->second].push_back(p);
      // The extra 1 stands for the file itself; without it a run of empty files would all land in
      // the same share.
      load[at->second] += p->size + 1;
    }
    return shares;
  }

  bool Run(std::uint64_t archiveBytes) {
    const std::vector<Planned> plan = Plan();
    std::uint64_t declared = 0;
    // Points into `plan`, which is const and so keeps its elements in place until the threads are
    // done.
    std::vector<const Planned*> fileEntries;
    for (const Planned& p : plan) {
      if (p.path.empty() || p.directory) continue;
      fileEntries.push_back(&p);
      // Each size is capped at one more than the limit, so one absurd value cannot wrap the sum
      // round to a small one, yet still exceeds the limit by itself: with a limit of 100, a
      // declared 1000 adds 101.
      declared += std::min<std::uint64_t>(p.size, limits.maxTotalBytes + 1);
    }
    fileCount = fileEntries.size();
    if (fileEntries.empty()) return Fail("The archive holds no file to unpack; nothing was installed.");
    if (declared > limits.maxTotalBytes)
      return Fail("The archive would unpack to " + MiB(declared) + ", more than the limit of " +
                  MiB(limits.maxTotalBytes) + "; nothing was installed.");
    // The larger bound applies, so a small package that compresses very well is not refused for
    // its ratio as long as it unpacks to no more than kRatioFreeBytes.
    const std::uint64_t byRatio = std::max(kRatioFreeBytes, archiveBytes * limits.maxRatio);
    if (declared > byRatio)
      return Fail("The archive of " + std::to_string(archiveBytes) + " bytes would unpack to " +
                  std::to_string(declared) + " bytes, more than " + std::to_string(limits.maxRatio) +
                  " times its size; it is refused as a likely archive bomb and nothing was installed.");
    // If the free space cannot be found out, this check is passed over and a full disk shows later
    // as a write error.
    if (auto free = platform::fs::FreeBytes(folder); free && *free < declared + limits.keepFreeBytes)
      return Fail("Not enough free space to unpack: the package needs " + MiB(declared) + " and " +
                  MiB(limits.keepFreeBytes) + " must stay free, but only " + MiB(*free) +
                  " are left; nothing was installed.");

    // Every folder first, so the files can go in any order. A parent lies
    // inside the folder because the path does.
    std::set<std::string> made;
    for (const Planned& p : plan) {
      if (p.path.empty()) continue;
      if (IsCancelled(cancel)) return Fail(kCancelled);
      const std::string dir = p.directory ? p.path : stdfs::path(p.path).parent_path().string();
      // Many files share a parent, so each folder is created only the first time it comes up.
      if (!made.insert(dir).second) continue;
      std::string error;
      if (!platform::fs::CreateDirectories(dir, &error)) return Fail(error);
    }

    const std::uint64_t allowed = std::min(declared, limits.maxTotalBytes);
    // hardware_concurrency may return 0, which the clamp raises to 1. Eight cores and three files
    // give min(4, 3) = 3 workers; the file list is not empty here, so the upper bound is at least
    // 1.
    const std::size_t workers = declared < kParallelBytes
                                    ? 1
                                    : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1,
                                                              std::min(kMaxWorkers, fileEntries.size()));
    auto shares = Shares(fileEntries, workers);
    std::vector<std::thread> threads;
    // Share 0 is left to the calling thread, which uses the reader that is already open. The
    // others refer to their share in `shares`, so that vector must not change before the join.
    for (std::size_t w = 1; w < shares.size(); ++w) {
      threads.emplace_back([this, &share = shares[w], allowed] {
        std::string error;
        auto own = open(&error);
        if (!own) {
          Fail(error);
          return;
        }
        Work(*own, share, allowed);
      });
    }
    Work(reader, shares[0], allowed);
    // The threads use this object and the local shares, so they must end before Run returns; the
    // totals are final only after this.
    for (std::thread& t : threads) t.join();
    result.bytes = written.load();
    result.files = files.load();
    // A cancel seen between two files ends Work without an error, so it is turned into a failure
    // here; otherwise a partly filled folder would count as complete. A cancel that arrives after
    // the last file fails the run too.
    if (IsCancelled(cancel) && !failed) Fail(kCancelled);
    return !failed;
  }
};

std::optional<std::uint64_t> SizeOf(const UnpackSource& source) {
  // An empty file name selects the bytes in memory; only the size of a file can fail to be read.
  if (source.file.empty()) return source.bytes.size();
  std::error_code ec;
  auto size = stdfs::file_size(source.file, ec);
  if (ec) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

bool FillFolder(const UnpackSource& source, const std::string& folder, const std::string& password,
                const UnpackLimits& limits, const std::atomic<bool>* cancel, const UnpackProgress& progress,
                UnpackResult& result) {
  auto size = SizeOf(source);
  if (!size) {
    result.error = "Cannot read the archive file '" + source.file + "'.";
    return false;
  }
  // Used here for the first reader and again on the worker threads. Its references stay valid
  // because Run joins those threads before it returns.
  const OpenReader open = [&](std::string* error) {
    return source.file.empty() ? platform::ZipReader::OpenMemory(source.bytes, password, error)
                               : platform::ZipReader::OpenFile(source.file, password, error);
  };
  auto reader = open(&result.error);
  if (!reader) return false;
  Unpacker unpacker(*reader, open, folder, limits, cancel, progress, result);
  return unpacker.Run(*size);
}

}  // namespace

// On success the staging folder is left for CommitArchive to move; on failure it is deleted again
// and the error stays in the result.
UnpackResult StageArchive(const UnpackSource& source, const std::string& target, const std::string& password,
                          const UnpackLimits& limits, const std::atomic<bool>* cancel, const UnpackProgress& progress) {
  UnpackResult result;
  // Staging lies in the target's own parent folder, so the commit can be a rename and need not
  // copy the files.
  const std::string staging = target + kUnpackingSuffix;
  // A folder left by an earlier run that stopped half way holds nothing of use.
  if (platform::fs::DeleteRecursive(staging, &result.error) &&
      platform::fs::CreateDirectories(staging, &result.error) &&
      FillFolder(source, staging, password, limits, cancel, progress, result)) {
    result.ok = true;
    return result;
  }
  platform::fs::DeleteRecursive(staging);
  // Taken from the flag and not from the error, so a run that failed for another reason while the
  // flag was set is also marked as cancelled.
  result.cancelled = IsCancelled(cancel);
  return result;
}

void CommitArchive(const std::string& target, UnpackResult& staged) {
  if (!staged.ok) return;
  const std::string staging = target + kUnpackingSuffix;
  // A target that already exists wins: the staged copy is dropped and the result stays ok, since
  // the package is in place.
  if (platform::fs::DirectoryExists(target)) {
    platform::fs::DeleteRecursive(staging);
    return;
  }
  std::error_code ec;
  stdfs::rename(staging, target, ec);
  if (ec) {
    // A failed rename turns the earlier success into a failure, so the caller must look at `ok`
    // again after the commit.
    staged.ok = false;
    staged.error = "Cannot move the unpacked files to '" + target + "': " + ec.message();
    platform::fs::DeleteRecursive(staging);
  }
}

UnpackResult UnpackArchive(const UnpackSource& source, const std::string& target, const std::string& password,
                           const UnpackLimits& limits, const std::atomic<bool>* cancel) {
  UnpackResult result = StageArchive(source, target, password, limits, cancel);
  // After a failed staging this returns at once and leaves the first error as it is.
  CommitArchive(target, result);
  return result;
}

}  // namespace runtime
