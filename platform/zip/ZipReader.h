#pragma once
// Reads a zip archive held in memory, entry by entry, on libzip.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct zip;
struct zip_file;

namespace platform {

struct ZipEntryInfo {
  std::string name;        // as stored, UTF-8; a trailing "/" marks a directory
  std::uint64_t size = 0;  // uncompressed, as the archive declares it
  std::uint64_t compressedSize = 0;
  bool isDirectory = false;
};

// One entry's data; valid only while the reader that opened it lives.
class ZipEntryStream {
 public:
  explicit ZipEntryStream(zip_file* file);
  ~ZipEntryStream();
  ZipEntryStream(const ZipEntryStream&) = delete;
  ZipEntryStream& operator=(const ZipEntryStream&) = delete;

  // Bytes read into buf, 0 at the end, -1 on error (see Error). A damaged
  // entry or a wrong password may only show at the end, as a checksum error.
  [[nodiscard]] std::int64_t Read(char* buf, std::size_t n);
  std::string Error() const;

 private:
  zip_file* file_;
  std::string error_;
};

class ZipReader {
 public:
  // The archive is read in place: `bytes` must outlive the reader and every
  // stream it opens. A password applies to every encrypted entry and is used
  // only when not empty. An empty buffer is an archive without entries.
  // Returns nullptr with a reason in *error (if given) when the bytes are not
  // a readable archive.
  static std::unique_ptr<ZipReader> OpenMemory(std::string_view bytes, const std::string& password, std::string* error);
  // The same for an archive file, read as it is needed, not held in memory.
  static std::unique_ptr<ZipReader> OpenFile(const std::string& path, const std::string& password, std::string* error);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  std::size_t Count() const;
  ZipEntryInfo Entry(std::size_t i) const;  // an empty record for an index past the end
  // nullptr with a reason in *error when the entry cannot be opened (bad
  // index, missing or wrong password, unsupported method).
  std::unique_ptr<ZipEntryStream> OpenEntry(std::size_t i, std::string* error);

 private:
  explicit ZipReader(zip* archive);
  zip* archive_;
};

}  // namespace platform
