/*
 * Picks the largest unit that the count reaches and prints it with one decimal, dropping a ".0":
 * 1536 gives "1.5 KiB" and 65536 gives "64 KiB". Counts below 1024 are printed as whole bytes.
 */
#pragma once
// A byte count for messages: "64 MiB", "1.5 MiB", "48 KiB", "100 bytes".

#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace platform {

inline std::string ByteSize(std::uint64_t bytes) {
  auto scaled = [](std::uint64_t b, int shift, const char* unit) {
    std::string n = fmt::format("{:.1f}", static_cast<double>(b) / static_cast<double>(std::uint64_t{1} << shift));
    if (n.size() > 2 && n.compare(n.size() - 2, 2, ".0") == 0) n.resize(n.size() - 2);
    return n + " " + unit;
  };
  if (bytes >= (std::uint64_t{1} << 30)) return scaled(bytes, 30, "GiB");
  if (bytes >= (std::uint64_t{1} << 20)) return scaled(bytes, 20, "MiB");
  if (bytes >= (std::uint64_t{1} << 10)) return scaled(bytes, 10, "KiB");
  return std::to_string(bytes) + " bytes";
}

}  // namespace platform
