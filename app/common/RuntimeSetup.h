#pragma once
// Turns run settings into a runtime: the piece `vstudio run`, the demo and the
// C API share, so all three check the same things and say the same.

#include <app/common/ProgressLine.h>
#include <app/settings/Settings.h>

#include <platform/log/Logger.h>
#include <runtime/Runtime.h>

#include <memory>
#include <string>

namespace app {

// A logger writing to standard error as text lines or JSON lines ("json").
[[nodiscard]] std::shared_ptr<platform::Logger> MakeStderrLogger(const std::string& logFormat);
// The same in the settings' format, level and stamps; with `progress` its
// lines are written around that progress line.
[[nodiscard]] std::shared_ptr<platform::Logger> MakeStderrLogger(const Settings& settings,
                                                                 std::shared_ptr<ProgressLine> progress = nullptr);

[[nodiscard]] runtime::RuntimeConfig ToRuntimeConfig(const Settings& settings);

// The assets folder the settings name, or the one found beside the program.
[[nodiscard]] std::string AssetsDirOf(const Settings& settings);

// nullptr with one sentence in *error when the settings cannot work: no
// backend, no scenes in the assets folder, a data folder that cannot be made.
// Applies the settings' limits to the logger and to JSON reading.
[[nodiscard]] std::unique_ptr<runtime::Runtime> CreateRuntime(const Settings& settings,
                                                              std::shared_ptr<runtime::HostActivity> host,
                                                              std::shared_ptr<platform::Logger> logger,
                                                              std::string* error);

}  // namespace app
