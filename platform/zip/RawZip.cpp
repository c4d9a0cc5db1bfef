#include <platform/zip/RawZip.h>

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

void Put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}

// The fields local and central headers share, from "version needed" to the
// extra field length.
void PutCommon(std::string& out, const std::string& name, std::uint32_t crc, std::uint32_t size) {
  Put16(out, kVersion);
  Put16(out, kUtf8Names);
  Put16(out, 0);  // stored
  Put16(out, 0);  // time 00:00:00
  Put16(out, kDosDate);
  Put32(out, crc);
  Put32(out, size);  // compressed
  Put32(out, size);  // uncompressed
  Put16(out, static_cast<std::uint16_t>(name.size()));
  Put16(out, 0);  // extra field length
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

    Put32(out, kLocalHeader);
    PutCommon(out, name, crc, size);
    out += name;
    out += data;

    Put32(central, kCentralHeader);
    Put16(central, kVersion);  // made by
    PutCommon(central, name, crc, size);
    Put16(central, 0);  // comment length
    Put16(central, 0);  // disk number
    Put16(central, 0);  // internal attributes
    Put32(central, !name.empty() && name.back() == '/' ? 0x10 : 0);  // MS-DOS directory attribute
    Put32(central, offset);
    central += name;
  }
  auto centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;

  Put32(out, kEndRecord);
  Put16(out, 0);  // this disk
  Put16(out, 0);  // disk with the central directory
  Put16(out, static_cast<std::uint16_t>(entries.size()));
  Put16(out, static_cast<std::uint16_t>(entries.size()));
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);  // comment length
  return out;
}

}  // namespace platform
