/*
 * Runs the viewer in real time for a host program until a signal, a quit line, the end of input or
 * a broken output stops it. The host writer is built first and may be wrapped by the recorder and
 * then by the preview, and the runtime gets the outermost layer. The driver is given keepGoing,
 * which looks for a reason to stop, and feed, which finishes the previous frame's output and then
 * dispatches the waiting input lines. After the loop the parts are taken down in a set order, also
 * when a frame throws.
 */
#include <app/run/RunCommand.h>

#include <app/common/ErrorLine.h>
#include <app/common/FrameOutput.h>
#include <app/common/ProgressLine.h>
#include <app/common/RuntimeSetup.h>
#include <app/common/StopSignal.h>
#include <app/host/InboundDispatcher.h>
#include <app/host/JsonLinesHost.h>
#include <app/preview/Preview.h>
#include <app/protocol/LineReader.h>
#include <app/replay/SessionRecorder.h>
#include <app/settings/Settings.h>

#include <engine/core/RealtimeDriver.h>
#include <platform/json/Json.h>

#include <csignal>
#include <cstdio>

#include <fmt/format.h>
#include <unistd.h>

namespace app {

int RunCommand(const std::vector<std::string>& args) {
  SettingsResult parsed = ParseSettings(args);
  // Help is tested first because a help request comes back with neither settings nor an error; the
  // next test would take it for a failure with an empty message.
  if (parsed.helpRequested) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (!parsed.settings) {
    PrintError("vstudio run", parsed.error);
    return 2;
  }
  if (!parsed.rest.empty()) {
    PrintError("vstudio run", fmt::format("unexpected argument '{}'; see 'vstudio run --help'.", parsed.rest[0]));
    return 2;
  }
  const Settings& settings = *parsed.settings;

  InstallStopSignals();
  auto progress = ProgressLine::ForTerminal(stderr, settings);
  auto logger = MakeStderrLogger(settings, progress);
  std::shared_ptr<runtime::HostActivity> host = std::make_shared<JsonLinesHost>(STDOUT_FILENO, logger.get());
  // Keeps the innermost host in reach under its own type, since `host` is replaced below by the
  // recorder's and the preview's layers.
  auto* lines = static_cast<JsonLinesHost*>(host.get());
  std::string error;
  std::unique_ptr<SessionRecorder> recorder;
  if (!settings.recordFile.empty()) {
    recorder = SessionRecorder::Create(settings.recordFile, "run", settings, &error);
    if (!recorder) {
      logger->Error("vstudio run: " + error);
      return 1;
    }
    host = recorder->WrapHost(host);
  }
  std::unique_ptr<Preview> preview;
  if (settings.previewPort >= 0) {
    preview = Preview::Start(settings.previewPort, AssetsDirOf(settings), &error);
    if (!preview) {
      logger->Error("vstudio run: " + error);
      return 1;
    }
    logger->AddSink(preview->LogSink());
    host = preview->Tee(host);
  }
  // Declared before rt because locals are destroyed in reverse order, on the early returns below
  // as well.
  std::unique_ptr<PackageProgressLine> packageProgress;  // outlives the runtime
  auto rt = CreateRuntime(settings, host, logger, &error);
  if (!rt) {
    logger->Error("vstudio run: " + error);
    return 1;
  }
  if (progress) {
    packageProgress = std::make_unique<PackageProgressLine>(progress);
    rt->context().packageProgress = packageProgress.get();
  }
  if (recorder) recorder->Attach(*rt);
  // A runtime on the clock never waits for its encoder: late frames are dropped.
  std::unique_ptr<FrameOutput> frames;
  if (const auto options = FrameOutputOptions::Of(settings); options.wanted()) {
    frames = FrameOutput::Open(rt->engine(), options, platform::FramePacing::Realtime, &error);
    if (!frames) {
      logger->Error("vstudio run: " + error);
      return 1;
    }
    if (progress) frames->onFrameTaken = RenderProgress(progress, options);
  }
  logger->Info("vstudio run: settings " + platform::json::Dump(ToJson(settings, true)) + ", assets " +
               rt->engine().assetsDir());
  if (preview) logger->Info("vstudio run: preview on " + preview->Address());

  std::string stopReason;
  bool failed = false;
  {
    const auto maxLine = static_cast<size_t>(settings.inputLineMax);
    LineReader reader(STDIN_FILENO, maxLine);
    InboundDispatcher dispatcher(*rt);
    // Replies go straight to the innermost host and so do not pass through the recorder's or the
    // preview's layer.
    dispatcher.SetReplySink([lines](const std::string& line) { lines->WriteLine(line); });
    if (recorder) dispatcher.onLine = [&](std::string_view line) { recorder->Inbound(line); };
    if (recorder && preview) preview->onLine = dispatcher.onLine;
    bool quit = false;
    // The first true condition names the reason, so a signal is reported ahead of a quit line that
    // came with it. The loop goes on while the reason is empty.
    auto keepGoing = [&] {
      if (StopRequested()) {
        stopReason = StopSignalNumber() == SIGINT ? "SIGINT" : "SIGTERM";
      } else if (quit) {
        stopReason = "quit requested";
      } else if (reader.Closed()) {
        stopReason = "end of standard input";
      } else if (lines->Broken()) {
        stopReason = "standard output closed";
      }
      return stopReason.empty();
    };
    auto feed = [&] {
      // The frame before ends here: nothing has touched its state since its tick.
      if (frames) frames->AfterFrame();
      for (const InputLine& line : reader.TakeLines()) {
        if (quit) break;  // nothing after a quit line counts
        if (line.tooLong > 0) {
          dispatcher.RejectTooLong(line.tooLong, maxLine);
          continue;
        }
        if (preview) preview->Inbound(line.text);
        // A Quit outcome takes effect twice: the next pass drops the rest of this batch, and
        // keepGoing then ends the loop.
        quit = dispatcher.Dispatch(line.text) == InboundDispatcher::Outcome::Quit;
      }
      if (preview && !quit) preview->BetweenFrames(*rt);
    };
    engine::RealtimeDriver driver(rt->engine(), settings.fps);
    // An exception is caught here so that the ordered teardown below still runs and the reason is
    // logged; the exit status is then 1.
    try {
      driver.Run(keepGoing, feed);
    } catch (const std::exception& e) {
      stopReason = fmt::format("failed: {}", e.what());
      failed = true;
    }
    // The last frame has no feed after it, so its output is taken here.
    if (frames) frames->AfterFrame();
  }
  if (progress) progress->Finish();
  logger->Info("vstudio run: stopping (" + stopReason + ")");
  frames.reset();    // the files are complete before the runtime goes
  preview.reset();   // no page request reaches a runtime that is going
  rt.reset();        // closes the preference store before the process ends
  recorder.reset();  // after the runtime: its last host calls are in
  logger->Info("vstudio run: stopped");
  return failed ? 1 : 0;
}

}  // namespace app
