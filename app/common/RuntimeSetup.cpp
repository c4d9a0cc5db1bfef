/*
 * Turns settings into a logger, a runtime config and finally a runtime. CreateRuntime checks the
 * backend, assets folder, first scene and data folder in that order, and the first problem ends it
 * with nullptr and a sentence for the user. Limits that reach beyond the new runtime are set only
 * once those checks pass, and audio recording starts last because it needs the created engine.
 */
#include <app/common/RuntimeSetup.h>

#include <app/common/AssetsDir.h>
#include <engine/media/AudioSystem.h>
#include <platform/fs/FileSystem.h>
#include <platform/json/Json.h>
#include <runtime/common/SceneNames.h>

#include <fmt/format.h>

namespace app {

std::shared_ptr<platform::Logger> MakeStderrLogger(const std::string& logFormat) {
  // All settings but the format stay at their defaults, the level and time included.
  Settings settings;
  settings.logFormat = logFormat;
  return MakeStderrLogger(settings);
}

std::shared_ptr<platform::Logger> MakeStderrLogger(const Settings& settings, std::shared_ptr<ProgressLine> progress) {
  auto logger = std::make_shared<platform::Logger>();
  if (settings.logFormat == "json") {
    // JSON goes straight to stderr even when a progress line is passed; the text sink is wrapped,
    // or left as it is when there is no line.
    logger->AddSink(std::make_shared<platform::JsonStderrSink>(stderr, settings.logTime));
  } else {
    logger->AddSink(AroundProgress(std::make_shared<platform::StderrSink>(stderr, settings.logTime), progress));
  }
  // A level other than error or debug ends up as Info, a misspelt one too.
  logger->SetLevel(settings.logLevel == "error"   ? platform::LogLevel::Error
                   : settings.logLevel == "debug" ? platform::LogLevel::Debug
                                                  : platform::LogLevel::Info);
  return logger;
}

runtime::RuntimeConfig ToRuntimeConfig(const Settings& settings) {
  runtime::RuntimeConfig config;
  config.backendUrl = settings.backendUrl;
  config.resourceUrl = settings.ResourceUrlOrDefault();
  config.speechUrl = settings.speechUrl;
  config.speechCuid = settings.speechCuid;
  config.speechToken = settings.speechToken;
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  // The product is 64 bits wide: 4096 gives 4294967296 bytes, one more than 32 bits can hold.
  config.net.packageBytes = static_cast<std::uint64_t>(settings.maxPackageMB) * kMiB;
  config.net.stallSeconds = settings.stallSeconds;
  config.barrage.packed = settings.barrageLayout == "packed";
  config.barrage.maxWaitSeconds = settings.barrageMaxWait;
  config.barrage.maxLines = settings.barrageMaxLines;
  config.unpack.maxTotalBytes = static_cast<std::uint64_t>(settings.maxUnpackedMB) * kMiB;
  // A plain ratio, so unlike its neighbours it is not scaled to bytes.
  config.unpack.maxRatio = static_cast<std::uint64_t>(settings.maxUnpackRatio);
  config.unpack.keepFreeBytes = static_cast<std::uint64_t>(settings.keepFreeMB) * kMiB;
  return config;
}

std::string AssetsDirOf(const Settings& settings) {
  return settings.assetsDir.empty() ? FindAssetsDir() : settings.assetsDir;
}

std::unique_ptr<runtime::Runtime> CreateRuntime(const Settings& settings, std::shared_ptr<runtime::HostActivity> host,
                                                std::shared_ptr<platform::Logger> logger, std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<runtime::Runtime> {
    // Callers may pass a null `error` and learn of the failure from the nullptr alone.
    if (error) *error = std::move(why);
    return nullptr;
  };
  // Only the loading scene talks to the backend before anything else; a
  // sample scene runs without one.
  if (settings.backendUrl.empty() && settings.firstScene == runtime::kLoadingSceneName) {
    return fail("No backend is set; pass --backend URL, set VSTUDIO_BACKEND or give the 'backend' setting.");
  }
  std::string assets = AssetsDirOf(settings);
  if (!platform::fs::DirectoryExists(assets + "/scenes")) {
    return fail(
        fmt::format("The assets folder '{}' has no scenes/ folder; pass --assets DIR or set VSTUDIO_ASSETS.", assets));
  }
  if (!platform::fs::FileExists(assets + "/scenes/" + settings.firstScene + ".json")) {
    return fail(fmt::format("The assets folder '{}' has no scene '{}' (scenes/{}.json); see 'vstudio run --help'.",
                            assets, settings.firstScene, settings.firstScene));
  }
  // Only a file in the folder's place is refused; a path where nothing exists yet gets past this
  // check.
  if (platform::fs::FileExists(settings.dataDir)) {
    return fail(fmt::format("The data folder '{}' is a file; pass --data-dir with a folder.", settings.dataDir));
  }
  // The limits hold for the whole process: JSON is read in every layer.
  platform::json::SetMaxDepth(static_cast<size_t>(settings.jsonMaxDepth));
  // Done before the logger is moved into the options below, after which this pointer is empty.
  if (logger) logger->SetMaxTextBytes(static_cast<size_t>(settings.logLineMax));
  runtime::RuntimeOptions options;
  // The messages above are done with `assets`, so it can be moved; nothing below may read it.
  options.assetsDir = std::move(assets);
  options.dataDir = settings.dataDir;
  options.config = ToRuntimeConfig(settings);
  options.fontFile = settings.fontFile;
  options.screenWidth = settings.screenWidth;
  options.screenHeight = settings.screenHeight;
  options.randomSeed = settings.seed;
  options.firstScene = settings.firstScene;
  options.logger = std::move(logger);
  options.host = std::move(host);
  std::string why;
  auto rt = runtime::Runtime::Create(std::move(options), &why);
  if (!rt) return fail(why);
  // A recording that cannot start fails the whole call: `rt` is destroyed on return, while the
  // JSON depth and the logger's text limit set above stay in force.
  if (!settings.audioOut.empty() && !rt->engine().System<engine::AudioSystem>().RecordTo(settings.audioOut, &why))
    return fail(why + " Pass --audio-out with a file that can be written.");
  return rt;
}

}  // namespace app
