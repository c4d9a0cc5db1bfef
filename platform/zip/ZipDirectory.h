#pragma once
// Packs a folder tree into a zip archive: a directory entry ("name/") for
// every folder, then its files, in name order, with paths relative to the
// folder and forward slashes.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

std::optional<std::string> ZipDirectory(const std::string& folder, std::string* error);

// The same with more files at the top of the archive, after the folder's own
// (name, bytes); a name the folder already has is refused.
std::optional<std::string> ZipDirectory(const std::string& folder,
                                        const std::vector<std::pair<std::string, std::string>>& extraFiles,
                                        std::string* error);

}  // namespace platform
