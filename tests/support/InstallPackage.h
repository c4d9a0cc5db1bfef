#pragma once
// Installs a demo resource package the way a device ends up with it: the
// source folder is packed as `vstudio pack` packs it, and the archive is
// unpacked into a version folder by the loading scene's own unpacker.

#include <string>

namespace testsupport {

// assets/packages/<kind> ("studio", "host", "action").
std::string DemoPackageSource(const std::string& kind);

// Packs `sourceDir` and unpacks the archive into `versionFolder` (created).
// False with the reason in *error.
bool InstallPackage(const std::string& sourceDir, const std::string& versionFolder, std::string* error = nullptr);

// The demo package of `kind` as the demo backend serves it for room 1001
// (assets/backend/rooms.json: the source folder with the build's generated
// models and icons), unpacked into `versionFolder`.
bool InstallDemoPackage(const std::string& kind, const std::string& versionFolder, std::string* error = nullptr);

}  // namespace testsupport
