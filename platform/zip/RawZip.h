#pragma once
// A minimal zip writer for test fixtures: stored (uncompressed) entries with
// exactly the given names, in the given order, duplicates and all, which
// libzip would refuse to produce. Names are flagged as UTF-8; a name ending
// in "/" is a directory. Sizes must stay below 4 GiB and the count below
// 65535 (no zip64).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Each entry is {name, data}.
std::string BuildRawZip(const std::vector<std::pair<std::string, std::string>>& entries);

// An archive bomb: one deflated entry of `unpackedMiB` MiB of zeros in about
// a thousandth of that, built without ever holding the zeros. The entry
// declares `declaredBytes` as its uncompressed size (the truth when 0), so it
// can lie about it. Below 4 GiB.
std::string BuildZeroBomb(const std::string& name, std::uint32_t unpackedMiB, std::uint64_t declaredBytes = 0);

}  // namespace platform
