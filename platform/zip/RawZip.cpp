/*
 * Builds zip archives byte by byte in a string, using zlib only for checksums and deflate. Both
 * builders lay out local headers with their data, then the central directory, then the end record.
 * Offsets and sizes come from the lengths of the strings built so far, so the order of the appends
 * matters. PutCommon writes the fields that must agree between an entry's two headers.
 */
#include <platform/zip/RawZip.h>

#include <platform/bytes/LittleEndian.h>

#include <cstdint>

#include <zlib.h>

namespace platform {

namespace {

// Signatures are written low byte first, so this one appears in the archive as 50 4B 03 04,
// starting with "PK".
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndRecord = 0x06054b50;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kUtf8Names = 0x0800;
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01, the earliest DOS date

// The fields local and central headers share, from "version needed" to the
// extra field length.
void PutCommon(std::string& out, const std::string& name, std::uint32_t crc, std::uint32_t size,
               std::uint16_t method = 0, std::uint32_t unpacked = 0) {
  PutLe16(out, kVersion);
  PutLe16(out, kUtf8Names);
  PutLe16(out, method);  // 0 stored, 8 deflated
  PutLe16(out, 0);       // time 00:00:00
  PutLe16(out, kDosDate);
  PutLe32(out, crc);
  PutLe32(out, size);                           // compressed
  // A stored entry has equal sizes, so `unpacked` counts only for a compressed one.
  PutLe32(out, method == 0 ? size : unpacked);  // uncompressed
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
    // Taken before the local header is appended, because the directory must point at that header's
    // first byte.
    auto offset = static_cast<std::uint32_t>(out.size());

    PutLe32(out, kLocalHeader);
    PutCommon(out, name, crc, size);
    out += name;
    out += data;

    PutLe32(central, kCentralHeader);
    PutLe16(central, kVersion);  // made by
    PutCommon(central, name, crc, size);
    PutLe16(central, 0);                                               // comment length
    PutLe16(central, 0);                                               // disk number
    PutLe16(central, 0);                                               // internal attributes
    PutLe32(central, !name.empty() && name.back() == '/' ? 0x10 : 0);  // MS-DOS directory attribute
    PutLe32(central, offset);
    central += name;
  }
  // One entry "a" with 3 bytes takes 30 + 1 + 3 = 34 bytes, so its directory starts at 34. That
  // directory is 46 + 1 = 47 bytes, and the end record's 22 bring the archive to 103.
  auto centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;

  PutLe32(out, kEndRecord);
  PutLe16(out, 0);  // this disk
  PutLe16(out, 0);  // disk with the central directory
  // The count appears twice: entries on this disk and entries in total, equal for a single-disk
  // archive.
  PutLe16(out, static_cast<std::uint16_t>(entries.size()));
  PutLe16(out, static_cast<std::uint16_t>(entries.size()));
  PutLe32(out, static_cast<std::uint32_t>(central.size()));
  PutLe32(out, centralOffset);
  PutLe16(out, 0);  // comment length
  return out;
}

// Deflates a single MiB once and repeats the result, so the work and memory follow the packed
// size. With `unpackedMiB` 0 the entry holds only the end of the deflate stream.
std::string BuildZeroBomb(const std::string& name, std::uint32_t unpackedMiB, std::uint64_t declaredBytes) {
  constexpr uInt kBlock = 1u << 20;
  const std::string zeros(kBlock, '\0');
  // One MiB of zeros deflated and flushed to a byte boundary with a fresh
  // dictionary: the block can be repeated as often as wanted.
  z_stream z{};
  // Negative window bits give raw deflate without the zlib header and checksum, the form zip
  // entries use.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string block(deflateBound(&z, kBlock) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
  z.avail_in = kBlock;
  z.next_out = reinterpret_cast<Bytef*>(block.data());
  z.avail_out = static_cast<uInt>(block.size());
  deflate(&z, Z_FULL_FLUSH);
  block.resize(block.size() - z.avail_out);
  // All input is used up, so finishing yields only the closing part of the stream. It must follow
  // the last repeated block, once.
  std::string tail(64, '\0');
  z.next_out = reinterpret_cast<Bytef*>(tail.data());
  z.avail_out = static_cast<uInt>(tail.size());
  deflate(&z, Z_FINISH);
  tail.resize(tail.size() - z.avail_out);
  deflateEnd(&z);

  std::string data;
  data.reserve(block.size() * unpackedMiB + tail.size());
  uLong crc = crc32(0L, Z_NULL, 0);
  const uLong blockCrc = crc32(0L, reinterpret_cast<const Bytef*>(zeros.data()), kBlock);
  for (std::uint32_t i = 0; i < unpackedMiB; ++i) {
    data += block;
    // Derives the checksum of the joined data from the two checksums and the second length,
    // without going through the zeros again.
    crc = crc32_combine(crc, blockCrc, kBlock);
  }
  data += tail;
  const std::uint64_t truth = std::uint64_t{unpackedMiB} << 20;
  const auto unpacked = static_cast<std::uint32_t>(declaredBytes != 0 ? declaredBytes : truth);
  const auto size = static_cast<std::uint32_t>(data.size());

  std::string out;
  PutLe32(out, kLocalHeader);
  // The checksum covers the real zeros even when the declared size differs.
  PutCommon(out, name, static_cast<std::uint32_t>(crc), size, 8, unpacked);
  out += name;
  out += data;
  const auto centralOffset = static_cast<std::uint32_t>(out.size());
  std::string central;
  PutLe32(central, kCentralHeader);
  PutLe16(central, kVersion);
  PutCommon(central, name, static_cast<std::uint32_t>(crc), size, 8, unpacked);
  PutLe16(central, 0);  // comment length
  PutLe16(central, 0);  // disk number
  PutLe16(central, 0);  // internal attributes
  PutLe32(central, 0);
  PutLe32(central, 0);  // offset of the local header
  central += name;
  out += central;
  PutLe32(out, kEndRecord);
  PutLe16(out, 0);
  PutLe16(out, 0);
  PutLe16(out, 1);
  PutLe16(out, 1);
  PutLe32(out, static_cast<std::uint32_t>(central.size()));
  PutLe32(out, centralOffset);
  PutLe16(out, 0);
  return out;
}

}  // namespace platform
