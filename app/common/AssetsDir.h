#pragma once
// Where the program's read-only files (scenes/, demo/, backend/, packages/)
// are when no --assets folder is given.

#include <string>

namespace app {

// An installed copy: "assets" beside the program (or beside libvstudio.so in
// a host), else <prefix>/share/vstudio/assets for <prefix>/bin/vstudio and
// <prefix>/lib/libvstudio.so. A program still in its build tree falls back to
// the source tree's files; an installed one names where its files should be.
[[nodiscard]] std::string FindAssetsDir();

// The generated models and icons the demo packages carry: <assets>/art where
// the program files are installed, the build's art folder for a program still
// in its build tree.
[[nodiscard]] std::string FindArtDir(const std::string& assetsDir);

}  // namespace app
