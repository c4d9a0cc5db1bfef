#pragma once
// The vstudio program: one binary, a subcommand per job.

#include <string>
#include <vector>

namespace app {

inline constexpr char kVersion[] = VSTUDIO_VERSION;  // the project version of the build

// `args` are the words after the program name. Returns the exit status.
int Main(const std::vector<std::string>& args);

// What the program can do: the subcommands, a line each.
[[nodiscard]] std::string OverviewText();

}  // namespace app
