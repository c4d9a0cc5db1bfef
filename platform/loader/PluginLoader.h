#pragma once
// The program's plugins: parts built as shared objects of their own and
// loaded on first use, so that a runtime that never plays a video or speaks
// never maps the large libraries behind them.
//
// A plugin NAME is the file NAME.so in the plugin folder: <libdir>/vstudio/
// plugins for an installed program (found from the program's or the host
// library's own place), the build tree's plugins/ for a program that has not
// been installed. It is loaded once and kept for the life of the process.

#include <string>

namespace platform {

// The plugin folder for the code now running.
std::string PluginDir();

// The address of the function `entry` in plugin `name` (lower-case letters,
// digits and "_"), or nullptr with the reason in *error. Safe from any thread.
void* PluginEntry(const std::string& name, const char* entry, std::string* error);

}  // namespace platform
