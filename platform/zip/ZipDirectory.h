#pragma once
// Packs a folder tree into a zip archive: a directory entry ("name/") for
// every folder, then its files, in name order, with paths relative to the
// folder and forward slashes.

#include <optional>
#include <string>

namespace platform {

std::optional<std::string> ZipDirectory(const std::string& folder, std::string* error);

}  // namespace platform
