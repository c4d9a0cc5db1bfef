#include <platform/loader/PluginLoader.h>

#include <platform/fs/FileSystem.h>

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace platform {

std::string PluginDir() {
  namespace stdfs = std::filesystem;
  const std::vector<std::string> dirs = fs::CodeDirs();
  for (const stdfs::path dir : dirs) {
    for (const stdfs::path& candidate : {dir / VSTUDIO_PLUGINS_FROM_BIN, dir / VSTUDIO_PLUGINS_FROM_LIB}) {
      const stdfs::path normal = candidate.lexically_normal();
      if (fs::DirectoryExists(normal.string())) return normal.string();
    }
  }
  // Code is taken from the build tree only by a program that is still in it.
  std::error_code ec;
  const std::string build = stdfs::weakly_canonical(VSTUDIO_BUILD_DIR, ec).string();
  for (const std::string& dir : dirs)
    if (fs::IsInside(build, dir)) return (stdfs::path(build) / "plugins").string();
  return dirs.empty() ? std::string()
                      : (stdfs::path(dirs.back()) / VSTUDIO_PLUGINS_FROM_BIN).lexically_normal().string();
}

void* PluginEntry(const std::string& name, const char* entry, std::string* error) {
  static std::mutex mutex;
  static std::map<std::string, void*> loaded;  // never closed: their code may still be running
  // Plugins are our own files in our own folder; a name never leads elsewhere.
  if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
    if (error) *error = "the " + name + " plugin is not a plugin name";
    return nullptr;
  }
  std::lock_guard lock(mutex);
  void*& handle = loaded[name];
  if (!handle) {
    const std::string dir = PluginDir();
    const std::string path = dir + "/" + name + ".so";
    handle = dir.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dir.empty() ? "the program's folder is unknown" : dlerror();
      if (error) *error = "the " + name + " plugin cannot be loaded (" + (why ? why : path) + ")";
      loaded.erase(name);
      return nullptr;
    }
  }
  dlerror();
  void* address = dlsym(handle, entry);
  if (!address && error) *error = "the " + name + " plugin has no " + entry;
  return address;
}

}  // namespace platform
