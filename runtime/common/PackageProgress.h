#pragma once
// Hears how the loading scene's package downloads and unpacking move on, so a
// program can show it. Download calls come on the frame thread, unpacking
// calls on the unpacking threads; an implementation guards itself.

#include <cstddef>
#include <cstdint>
#include <string>

namespace runtime {

class PackageProgress {
 public:
  virtual ~PackageProgress() = default;
  // `total` 0: the server did not say how long the answer is.
  virtual void Downloading(const std::string& package, std::uint64_t received, std::uint64_t total) = 0;
  virtual void Unpacking(const std::string& package, std::size_t files, std::size_t total) = 0;
  // The download or the unpacking of `package` ended, however it ended.
  virtual void Ended(const std::string& package) = 0;
};

}  // namespace runtime
