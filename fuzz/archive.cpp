// A package archive through the unpacker, into a scratch version folder that
// must end up either complete or absent, never beside the staging folder.

#include <fuzz/FuzzSupport.h>

#include <runtime/bootstrap/PackageUnpacker.h>

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kind = fuzz::ScratchFolder() + "/device/Scene/";
  const std::string target = kind + "1";
  runtime::UnpackResult result = runtime::UnpackArchive(fuzz::Text(data, size), target, "");
  std::error_code ec;
  if (std::filesystem::exists(target + runtime::kUnpackingSuffix, ec)) std::abort();
  if (!result.ok && std::filesystem::exists(target, ec)) std::abort();
  // Nothing may land beside the version folder.
  for (const auto& entry : std::filesystem::directory_iterator(kind, ec))
    if (entry.path().filename() != "1") std::abort();
  platform::fs::DeleteRecursive(kind, nullptr);
  return 0;
}
