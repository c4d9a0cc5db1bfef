#pragma once
// Appending little-endian integers to a byte string, as the zip, GIF and WAV
// formats store them.

#include <cstdint>
#include <string>

namespace platform {

inline void PutLe16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

inline void PutLe32(std::string& out, std::uint32_t v) {
  PutLe16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  PutLe16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace platform
