#pragma once
// A minimal zip writer for test fixtures: stored (uncompressed) entries with
// exactly the given names, in the given order, duplicates and all, which
// libzip would refuse to produce. Names are flagged as UTF-8; a name ending
// in "/" is a directory. Sizes must stay below 4 GiB and the count below
// 65535 (no zip64).

#include <string>
#include <utility>
#include <vector>

namespace platform {

// Each entry is {name, data}.
std::string BuildRawZip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace platform
