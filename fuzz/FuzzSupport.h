#pragma once
// What the fuzz targets share: the input as text, a scratch folder that goes
// with the process, and a quiet runtime for the targets that need an engine.

#include <runtime/Runtime.h>

#include <platform/fs/FileSystem.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace fuzz {

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A fresh folder below $TMPDIR (or /tmp), deleted when the process ends.
// The name is never destroyed: the exit handler that deletes the folder runs
// after the destructors of statics made before it was registered.
inline const std::string& ScratchFolder() {
  static const std::string* folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    auto* pattern = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/vstudio-fuzz-XXXXXX");
    if (!::mkdtemp(pattern->data())) std::abort();
    std::atexit([] { platform::fs::DeleteRecursive(ScratchFolder(), nullptr); });
    return pattern;
  }();
  return *folder;
}

class NullHost : public runtime::HostActivity {
 public:
  void Call(const std::string&, const std::vector<std::string>&) override {}
};

// A runtime with no log sink, no first scene and an assets folder of its own
// in the scratch folder, made once for the process.
inline runtime::Runtime& QuietRuntime() {
  static std::unique_ptr<runtime::Runtime> rt = [] {
    runtime::RuntimeOptions options;
    options.assetsDir = ScratchFolder() + "/assets";
    options.dataDir = ScratchFolder() + "/data";
    options.config.backendUrl = "http://127.0.0.1:1";  // nothing listens there
    options.config.resourceUrl = options.config.backendUrl;
    options.logger = std::make_shared<platform::Logger>();
    options.host = std::make_shared<NullHost>();
    options.firstScene = "";
    platform::fs::CreateDirectories(options.assetsDir + "/scenes", nullptr);
    std::string error;
    auto made = runtime::Runtime::Create(std::move(options), &error);
    if (!made) std::abort();
    return made;
  }();
  return *rt;
}

}  // namespace fuzz
