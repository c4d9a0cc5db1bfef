#pragma once
// Unpacks a resource package archive into its version folder.
//
// The existence of a version folder means "installed", so the folder must
// never appear half filled: entries go into a sibling folder named
// <target> + kUnpackingSuffix, which is renamed into place only after every
// entry was written, and removed when anything fails. Entries whose names are
// empty, absolute or climb out of the folder are skipped; a file's parent
// folders are created as needed, so archives without directory entries work;
// a repeated name replaces the file an earlier entry wrote. The files of a
// large archive are written by a few threads side by side.
//
// Archives come from outside, so before anything is written the declared
// sizes must fit the limits (total, ratio to the archive's size, free space
// left on the device), and while writing no entry may grow past its declared
// size. An archive that holds no file to write installs nothing.

#include <runtime/common/Limits.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

inline constexpr char kUnpackingSuffix[] = ".unpacking";
// Large enough that each read and write costs little beside the inflating.
inline constexpr std::size_t kUnpackChunkBytes = 256 * 1024;
// Small archives may exceed the ratio up to this size: a few kilobytes of
// text compress far better than bundles do, and cost nothing.
inline constexpr std::uint64_t kRatioFreeBytes = std::uint64_t{1} << 20;

struct UnpackResult {
  bool ok = false;
  bool cancelled = false;
  std::string error;                 // why it failed; empty on success
  std::vector<std::string> skipped;  // entry names left out, in archive order
  std::size_t files = 0;             // file entries written
  std::uint64_t bytes = 0;           // bytes written
};

struct UnpackSource {
  std::string_view bytes;  // the archive in memory, or
  std::string file;        // an archive file (used when not empty)
};

// Told of the files written so far out of all the archive's files, from the
// threads that write them.
using UnpackProgress = std::function<void(std::size_t files, std::size_t total)>;

// `password` is used only when not empty. When `target` already exists by
// the time the entries are in (the same version installed meanwhile), it is
// kept and the new copy dropped. `cancel`, when given, is polled between
// chunks; once set the unpacking stops, leaves nothing and reports cancelled.
UnpackResult UnpackArchive(const UnpackSource& source, const std::string& target, const std::string& password,
                           const UnpackLimits& limits = {}, const std::atomic<bool>* cancel = nullptr);

// The two halves of UnpackArchive, for unpacking off the frame thread while
// the version folder still appears within a frame: Stage fills the staging
// folder (ok when every entry is in), Commit moves it into place.
UnpackResult StageArchive(const UnpackSource& source, const std::string& target, const std::string& password,
                          const UnpackLimits& limits = {}, const std::atomic<bool>* cancel = nullptr,
                          const UnpackProgress& progress = {});
void CommitArchive(const std::string& target, UnpackResult& staged);

inline UnpackResult UnpackArchive(std::string_view bytes, const std::string& target, const std::string& password,
                                  const UnpackLimits& limits = {}) {
  return UnpackArchive(UnpackSource{bytes, {}}, target, password, limits);
}

}  // namespace runtime
