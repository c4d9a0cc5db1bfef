#include <platform/zip/RawZip.h>

#include <platform/bytes/LittleEndian.h>

#include <cstdint>

#include <zlib.h>

namespace platform {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndRecord = 0x06054b50;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kUtf8Names = 0x0800;
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01, the earliest DOS date


// The fields local and central headers share, from "version needed" to the
// extra field length.
void PutCommon(std::string& out, const std::string& name, std::uint32_t crc, std::uint32_t size) {
  PutLe16(out, kVersion);
  PutLe16(out, kUtf8Names);
  PutLe16(out, 0);  // stored
  PutLe16(out, 0);  // time 00:00:00
  PutLe16(out, kDosDate);
  PutLe32(out, crc);
  PutLe32(out, size);  // compressed
  PutLe32(out, size);  // uncompressed
  PutLe16(out, static_cast<std::uint16_t>(name.size()));
  PutLe16(out, 0);  // extra field length
}

}  // namespace

std::string BuildRawZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  std::string central;
  for (const auto& [name, data] : entries) {
    auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    auto size = static_cast<std::uint32_t>(data.size());
    auto offset = static_cast<std::uint32_t>(out.size());

    PutLe32(out, kLocalHeader);
    PutCommon(out, name, crc, size);
    out += name;
    out += data;

    PutLe32(central, kCentralHeader);
    PutLe16(central, kVersion);  // made by
    PutCommon(central, name, crc, size);
    PutLe16(central, 0);  // comment length
    PutLe16(central, 0);  // disk number
    PutLe16(central, 0);  // internal attributes
    PutLe32(central, !name.empty() && name.back() == '/' ? 0x10 : 0);  // MS-DOS directory attribute
    PutLe32(central, offset);
    central += name;
  }
  auto centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;

  PutLe32(out, kEndRecord);
  PutLe16(out, 0);  // this disk
  PutLe16(out, 0);  // disk with the central directory
  PutLe16(out, static_cast<std::uint16_t>(entries.size()));
  PutLe16(out, static_cast<std::uint16_t>(entries.size()));
  PutLe32(out, static_cast<std::uint32_t>(central.size()));
  PutLe32(out, centralOffset);
  PutLe16(out, 0);  // comment length
  return out;
}

}  // namespace platform
