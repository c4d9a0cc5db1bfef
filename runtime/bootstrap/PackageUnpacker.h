#pragma once
// Unpacks a resource package archive held in memory into its version folder.
//
// The existence of a version folder means "installed", so the folder must
// never appear half filled: entries go into a sibling folder named
// <target> + kUnpackingSuffix, which is renamed into place only after every
// entry was written, and removed when anything fails. Entries whose names are
// empty, absolute or climb out of the folder are skipped; a file's parent
// folders are created as needed, so archives without directory entries work.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

inline constexpr char kUnpackingSuffix[] = ".unpacking";
inline constexpr std::size_t kUnpackChunkBytes = 2048;

struct UnpackResult {
  bool ok = false;
  std::string error;                 // why it failed; empty on success
  std::vector<std::string> skipped;  // entry names left out, in archive order
  std::size_t files = 0;             // file entries written
};

// `password` is used only when not empty. When `target` already exists by
// the time the entries are in (the same version installed meanwhile), it is
// kept and the new copy dropped.
UnpackResult UnpackArchive(std::string_view bytes, const std::string& target, const std::string& password);

}  // namespace runtime
