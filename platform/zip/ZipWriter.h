#pragma once
// Builds zip archives on libzip, entries in the order added. libzip stores
// names as given, including an empty name, backslashes, "../x" and "/abs";
// it refuses a name added twice (the write then fails). For archives libzip
// will not produce, see BuildRawZip.

#include <optional>
#include <string>
#include <vector>

struct zip;

namespace platform {

enum class ZipEncryption { Aes256, TraditionalPkware };

class ZipWriter {
 public:
  void AddDirectory(std::string name);  // a trailing "/" is added when missing
  void AddFile(std::string name, std::string bytes);
  // Encrypts every file entry written afterwards; an empty password turns
  // encryption off.
  void SetPassword(std::string password, ZipEncryption method = ZipEncryption::Aes256);

  // Replaces the file at path; on failure returns false with a reason.
  [[nodiscard]] bool WriteToFile(const std::string& path, std::string* error) const;
  [[nodiscard]] std::optional<std::string> WriteToMemory(std::string* error) const;

 private:
  struct Entry {
    std::string name;
    std::string bytes;
    bool directory;
  };
  bool AddEntries(zip* archive, std::string* error) const;

  std::vector<Entry> entries_;
  std::string password_;
  ZipEncryption method_ = ZipEncryption::Aes256;
};

}  // namespace platform
