// The demo command: a scripted run of the studio, frame by frame.
//
// Sections:
//   - Data folder: DataFolder
//   - The loop: DemoLoop, Run, Linger, Frame
//   - Sending: TimedOut, Send, SendInput, Show
//   - Phases: Advance, Enter
//   - Running: RunDemo
//   - The command: DemoCommand

#include <app/demo/DemoCommand.h>

#include <engine/media/VideoWorker.h>
#include <engine/task/BackgroundJob.h>

#include <app/backend/BackendSetup.h>
#include <app/common/AssetsDir.h>
#include <app/common/ErrorLine.h>
#include <app/common/FlagParser.h>
#include <app/common/LogFlags.h>
#include <app/common/ProgressLine.h>
#include <app/common/RuntimeSetup.h>
#include <app/common/StopSignal.h>
#include <app/demo/DemoScript.h>
#include <app/demo/ScriptedHost.h>
#include <app/demo/Timeline.h>
#include <app/host/InboundDispatcher.h>
#include <app/preview/Preview.h>
#include <app/protocol/HostProtocol.h>
#include <app/replay/SessionRecorder.h>

#include <backend/Simulator.h>
#include <backend/StudioBackend.h>
#include <engine/media/VideoWorker.h>
#include <engine/task/BackgroundJob.h>
#include <platform/fs/FileSystem.h>
#include <runtime/bridge/HostMethods.h>
#include <runtime/camera/PresenterMouth.h>
#include <runtime/common/SceneNames.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <fmt/format.h>

namespace app {
namespace {

// ---- Data folder ----

constexpr double kFrameSeconds = 1.0 / 60.0;
// Milliseconds, given to each of the three waits in Frame.
constexpr long kIoWaitMs = 20;
constexpr char kLaunchMethod[] = "Model_url";
// Frame times are sums of 1/60; without slack a step at 3 s would wait a frame.
constexpr double kTimeSlack = 1e-6;

// A temporary data folder goes with the demo; one the user named stays.
class DataFolder {
 public:
  // Sets temporary_ only when a folder was really made here, so the destructor can delete neither
  // a folder the user named nor an empty path.
  bool Prepare(const std::string& requested, std::string* error) {
    if (requested.empty()) {
      path_ = platform::fs::MakeTempDir("vstudio-demo-");
      temporary_ = !path_.empty();
      if (path_.empty()) *error = "No temporary data folder could be made; pass --data-dir DIR.";
      return temporary_;
    }
    path_ = requested;
    std::string why;
    if (!platform::fs::CreateDirectories(path_, &why)) {
      *error = fmt::format("The data folder '{}' cannot be created: {}", path_, why);
      return false;
    }
    return true;
  }
  ~DataFolder() {
    if (temporary_) platform::fs::DeleteRecursive(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool temporary_ = false;
};

// {:g} drops trailing zeros: 3.0 gives "3 s" and 2.50 gives "2.5 s".
std::string SecondsText(double seconds) { return fmt::format("{:g} s", seconds); }

// ---- The loop ----

class DemoLoop {
 public:
  // The loop owns none of these objects; RunDemo keeps them alive until the loop is finished.
  // recorder and preview may be null and afterFrame may be empty, and each is tested before use.
  DemoLoop(runtime::Runtime& rt, ScriptedHost& host, Timeline& timeline, const DemoScript& script, std::string dataDir,
           SessionRecorder* recorder, Preview* preview, std::function<void()> afterFrame)
      : rt_(rt),
        host_(host),
        timeline_(timeline),
        script_(script),
        dataDir_(std::move(dataDir)),
        recorder_(recorder),
        preview_(preview),
        afterFrame_(std::move(afterFrame)) {}

  // Empty on success, else why the demo failed.
  std::string Run() {
    // Advance comes before Frame, so whatever a step sends is already in place when that frame
    // ticks. Reaching Done returns at once, without one more frame.
    for (;;) {
      if (StopRequested()) return fmt::format("interrupted by {}", StopSignalNumber() == SIGINT ? "SIGINT" : "SIGTERM");
      timeline_.SetTime(Now());
      if (std::string failure = Advance(); !failure.empty()) return failure;
      if (phase_ == Phase::Done) return "";
      Frame();
    }
  }

  // After the script, with a preview: frames go on until a stop signal.
  void Linger() {
    while (!StopRequested()) {
      timeline_.SetTime(Now());
      Frame();
    }
  }

 private:
  // Entered in this order, with no way back. Awake, Start and Exit each wait for a host call under
  // a timeout, while Play works through the steps by their times.
  enum class Phase { Awake, Start, Play, Exit, Done };

  // Runtime clock taken from the number of frames ticked: 90 frames make 1.5 s, however long they
  // really took.
  double Now() const { return static_cast<double>(frames_) * kFrameSeconds; }

  void Frame() {
    if (preview_) {
      // In real time, so a person can watch; transfers go on between frames.
      preview_->BetweenFrames(rt_);
      // The real-time clock starts at the first frame, so setup does not count. Each later frame
      // is due at a fixed distance from that start (frame 60 one second after it), so after a slow
      // frame the next sleeps are shorter and the run catches up instead of drifting.
      if (frames_ == 0) startedAt_ = std::chrono::steady_clock::now();
      std::this_thread::sleep_until(startedAt_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                     std::chrono::duration<double>(Now())));
    } else {
      // Runtime time moves only in Tick, so waiting here lets transfers, background jobs and video
      // work progress without using up script time or a phase's timeout.
      rt_.engine().http().WaitForActivity(kIoWaitMs);
      engine::WaitForBackgroundWork(kIoWaitMs);
      engine::WaitForVideoWork(kIoWaitMs);
    }
    // What happens inside the tick is stamped with the frame's end: host calls of the first frame
    // show 1/60 s, while messages sent before it show 0.
    timeline_.SetTime(static_cast<double>(frames_ + 1) * kFrameSeconds);
    rt_.Tick(kFrameSeconds);
    ++frames_;
    if (afterFrame_) afterFrame_();
  }

  // ---- Sending ----

  std::string TimedOut(double limit, const char* what) const {
    return fmt::format("timed out after {} waiting for {}", SecondsText(limit), what);
  }

  // Sends one host message; false when no object took it.
  bool Send(const std::string& object, const std::string& method, const engine::Arg& arg) {
    // The timeline and the recorder get the message before the runtime does, so it stands ahead of
    // any host call it causes while SendArg runs. It is noted even when delivery then fails.
    timeline_.HostToRuntime(object, method, arg);
    if (recorder_) recorder_->Inbound(FormatInboundMessage(object, method, arg));
    engine::MessageStatus status = rt_.SendArg(object, method, arg);
    if (status == engine::MessageStatus::ObjectNotFound) {
      timeline_.Note(fmt::format("not delivered: no active object is named '{}'", object));
    } else if (status != engine::MessageStatus::Delivered) {
      timeline_.Note(fmt::format("not delivered: '{}' has no usable {} (see the log)", object, method));
    }
    return status == engine::MessageStatus::Delivered;
  }

  // An input line for the next frame, as a host would send it.
  void SendInput(const std::string& line) {
    timeline_.HostInput(line);
    if (recorder_) recorder_->Inbound(line);
    // ParseStep has already put this line through the same two calls, so a script with a line that
    // fails here does not get as far as the loop.
    ParseOutcome parsed = ParseInboundLine(line);
    if (auto event = parsed.line ? ToEngineInput(*parsed.line) : std::nullopt) rt_.engine().input().Queue(*event);
  }

  // Where an object stands (and how far a presenter's mouth is open), or
  // that it is not shown.
  void Show(const std::string& name) {
    engine::GameObject* o = rt_.engine().Find(name);
    if (!o) {
      timeline_.State(name, "not active");
      return;
    }
    auto v = [](const engine::Vec3& p) { return fmt::format("({:.2f}, {:.2f}, {:.2f})", p.x, p.y, p.z); };
    std::string state =
        fmt::format("active, position {}, rotation {}", v(o->transform().position()), v(o->transform().eulerAngles()));
    if (auto* mouth = o->GetComponent<runtime::PresenterMouth>())
      state += fmt::format(", mouth open {:.2f}", mouth->mouthOpen());
    timeline_.State(name, state);
  }

  // ---- Phases ----

  // One step of the script's state machine before the next frame.
  std::string Advance() {
    // Returns an empty string to go on, or the reason that ends Run. The switch runs once per
    // frame, so a phase entered here is first examined one frame later.
    double now = Now();
    switch (phase_) {
      case Phase::Awake:
        // In each waiting phase the call is looked for before the limit, so one that arrives in
        // the last frame still counts. This phase starts at 0, so `now` is compared directly.
        if (host_.Count(runtime::kUnityAndroidAwake) > 0) {
          // The result is not checked: a launch message that is not delivered leaves a note in the
          // timeline, and the Start phase then runs into its timeout.
          Send(runtime::kLoadSceneObject, kLaunchMethod, LaunchText(script_, dataDir_));
          Enter(Phase::Start);
        } else if (now > script_.awakeTimeout) {
          return TimedOut(script_.awakeTimeout, runtime::kUnityAndroidAwake);
        }
        break;
      case Phase::Start:
        if (host_.Count(runtime::kUnityAndroidStart) > 0) {
          timeline_.Note(fmt::format("studio started: {} steps, then exit at +{}", script_.steps.size(),
                                     SecondsText(script_.exit.at)));
          Enter(Phase::Play);
        } else if (now - phaseStart_ > script_.startTimeout) {
          return TimedOut(script_.startTimeout, runtime::kUnityAndroidStart);
        }
        break;
      case Phase::Play:
        // Step times count from the start of Play. ParseScript sorted the steps, so looking at the
        // next one is enough, and all that are due go out in the same frame. A step at 0.02 is not
        // due one frame in (0.0167 s) but goes out on the second (0.0333 s).
        while (nextStep_ < script_.steps.size() && now - phaseStart_ + kTimeSlack >= script_.steps[nextStep_].at) {
          const DemoStep& step = script_.steps[nextStep_++];
          // ParseStep fills one kind of step only, so a non-empty input or show tells which it is;
          // what remains is a message.
          if (!step.input.empty()) {
            SendInput(step.input);
          } else if (!step.show.empty()) {
            Show(step.show);
          } else {
            // An undelivered step is noted and the script goes on; only the exit press fails the
            // demo for that.
            Send(step.object, step.method, step.arg);
          }
        }
        // Needs every step sent first, so an exit at the same time as the last step follows it
        // within one frame.
        if (nextStep_ == script_.steps.size() && now - phaseStart_ + kTimeSlack >= script_.exit.at) {
          // Counted before the press, because the call may come while Send is still running and
          // earlier steps may have caused one already. With one call heard before, the Exit phase
          // waits for the second.
          exitCallsBefore_ = host_.Count(runtime::kUnityGetExitAndroid);
          if (!Send(script_.exit.object, script_.exit.method, script_.exit.arg)) {
            return fmt::format("the exit press ({} to '{}') was not delivered", script_.exit.method,
                               script_.exit.object);
          }
          Enter(Phase::Exit);
        }
        break;
      case Phase::Exit:
        if (host_.Count(runtime::kUnityGetExitAndroid) > exitCallsBefore_) {
          Enter(Phase::Done);
        } else if (now - phaseStart_ > script_.exitTimeout) {
          return TimedOut(script_.exitTimeout, runtime::kUnityGetExitAndroid);
        }
        break;
      case Phase::Done: break;
    }
    return "";
  }

  // Restarting phaseStart_ gives each phase its full time limit, whatever the phases before it
  // used.
  void Enter(Phase phase) {
    phase_ = phase;
    phaseStart_ = Now();
  }

  runtime::Runtime& rt_;
  ScriptedHost& host_;
  Timeline& timeline_;
  const DemoScript& script_;
  std::string dataDir_;
  SessionRecorder* recorder_;
  Preview* preview_;
  std::function<void()> afterFrame_;
  // Set at frame 0 and used only with a preview.
  std::chrono::steady_clock::time_point startedAt_;
  // Frames ticked so far; the script's times and timeouts all derive from it.
  long frames_ = 0;
  Phase phase_ = Phase::Awake;
  double phaseStart_ = 0;
  // Index of the first step not yet sent.
  size_t nextStep_ = 0;
  size_t exitCallsBefore_ = 0;
};

}  // namespace

// ---- Running ----

DemoResult RunDemo(const DemoOptions& options) {
  // Builds the parts in the order they depend on each other, runs the loop, then takes them down
  // by hand. An early return leaves that to the destructors, which run in reverse order of
  // declaration, so the order of the locals matters.
  DemoResult result;
  auto fail = [&](std::string reason) {
    result.reason = std::move(reason);
    return result;
  };
  try {
    // Settings are laid in layers: defaults and the assets folder, then the script's own settings,
    // then the data folder, backend and audio file from the options, which replace what the script
    // said about them.
    Settings settings = DefaultSettings();
    settings.assetsDir = options.assetsDir;
    // Resolved first, because the default script and rooms files are looked up inside this folder.
    std::string assets = AssetsDirOf(settings);
    settings.assetsDir = assets;
    std::string scriptFile = options.scriptFile.empty() ? assets + "/demo/script.json" : options.scriptFile;
    std::string error;
    auto script = ReadDemoScript(scriptFile, &error);
    if (!script) return fail(error);

    if (auto scripted = SettingsFromJson(script->settings, &error, settings)) {
      settings = *scripted;
    } else {
      return fail(fmt::format("Demo script '{}' has settings that cannot be used: {}", scriptFile, error));
    }
    // Declared before the runtime and the backend, so on every way out a temporary folder is
    // deleted after both are gone.
    DataFolder data;
    if (!data.Prepare(options.dataDir, &error)) return fail(error);
    settings.dataDir = data.path();

    backend::Simulator sim;
    // Keeps the built-in backend's content alive during the run. It stays null with --backend,
    // which is also how the clock setup below tells the two cases apart.
    std::shared_ptr<void> studio;
    if (!options.backendUrl.empty()) {
      // Goes through the settings reader instead of being assigned, so a value it refuses ends the
      // demo here with its message.
      auto withBackend = SettingsFromJson(nlohmann::json{{"backend", options.backendUrl}}, &error, settings);
      if (!withBackend) return fail(error);
      settings = *withBackend;
    } else {
      std::string rooms = options.roomsFile.empty() ? DefaultRoomsFile(assets) : options.roomsFile;
      studio = InstallDemoBackend(sim, rooms, FindArtDir(assets), &error);
      if (!studio) return fail(error);
      // Port 0 asks the system for a free port, so BaseUrl has to be read after Start. The content
      // is installed before, so it is in place for the first request.
      if (!sim.Start(0)) return fail("The built-in backend cannot listen on 127.0.0.1.");
      settings.backendUrl = sim.BaseUrl();
      // The built-in backend also speaks, so the demo narrates.
      settings.speechUrl = sim.BaseUrl();
      settings.speechCuid = kDemoSpeechCuid;
      settings.speechToken = kDemoSpeechToken;
    }
    settings.audioOut = options.audioOut;

    Timeline timeline(options.out);
    timeline.SetProgressLine(options.progress);
    auto host = std::make_shared<ScriptedHost>(timeline);
    auto logger = options.logger ? options.logger : MakeStderrLogger("text");
    std::unique_ptr<Preview> preview;
    std::shared_ptr<platform::LogSink> previewLog;
    // Set up before the first timeline note, so the preview's page gets the run from its
    // beginning.
    if (options.previewPort >= 0) {
      preview = Preview::Start(options.previewPort, assets, &error);
      if (!preview) return fail(error);
      previewLog = preview->LogSink();
      logger->AddSink(previewLog);
      timeline.SetListener([p = preview.get()](const std::string& direction, const std::string& what,
                                               const std::string& detail) { p->Timeline(direction, what, detail); });
      timeline.Note("preview on " + preview->Address());
    }
    timeline.Note(fmt::format("program files {}", assets));
    timeline.Note(fmt::format("backend {}, data folder {}{}", settings.backendUrl, data.path(),
                              options.dataDir.empty() ? " (removed afterwards)" : ""));
    std::unique_ptr<SessionRecorder> recorder;
    std::shared_ptr<runtime::HostActivity> runtimeHost = host;
    if (!options.recordFile.empty()) {
      recorder = SessionRecorder::Create(options.recordFile, "demo", settings, &error);
      if (!recorder) return fail(error);
      // The runtime now calls the host through the recorder's wrapper, while the loop goes on
      // counting calls on `host` itself.
      runtimeHost = recorder->WrapHost(host);
      timeline.Note("recording the session to " + options.recordFile);
    }
    std::unique_ptr<PackageProgressLine> packageProgress;  // outlives the runtime
    auto rt = CreateRuntime(settings, runtimeHost, logger, &error);
    if (!rt) return fail(error);
    if (options.progress) {
      packageProgress = std::make_unique<PackageProgressLine>(options.progress);
      rt->context().packageProgress = packageProgress.get();
    }
    // The demo runs faster than real time; its local times follow the runtime clock.
    const auto startedAt = std::chrono::system_clock::now();
    // When the runtime clock stands at 90 s this gives startedAt plus 90 s, even if only a few
    // seconds have really passed. It refers to the engine, so it must not be called after the
    // runtime is gone.
    rt->context().wallClock = [startedAt, &engine = rt->engine()] {
      return startedAt + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::duration<double>(engine.time().realtimeSinceStartup));
    };
    if (recorder) recorder->Attach(*rt);  // after the demo's clock, which it records
    // Declared after the runtime, so on an early return it is closed before the engine it was
    // opened on.
    std::unique_ptr<FrameOutput> frames;
    if (options.frames.wanted()) {
      // Back to back, the encoder sets the pace and no frame is lost.
      frames = FrameOutput::Open(rt->engine(), options.frames, platform::FramePacing::Paced, &error);
      if (!frames) return fail(error);
      if (options.progress) frames->onFrameTaken = RenderProgress(options.progress, options.frames);
      if (!options.frames.video.empty()) timeline.Note("rendering the frames to " + options.frames.video);
      if (!options.frames.framesDir.empty()) timeline.Note("rendering the frames into " + options.frames.framesDir);
    }
    // The steps keep their placeholder until now because the built-in backend's port is known only
    // once it has started; the loop must not send them before this.
    FillBackend(*script, settings.backendUrl);
    // Lines coming from the preview do not pass through Send or SendInput, so they reach the
    // recording this way.
    if (recorder && preview) preview->onLine = [r = recorder.get()](std::string_view line) { r->Inbound(line); };
    // The built-in backend's comment times follow the same clock, so the
    // live audience's comments fall into the runtime's live windows.
    auto clockMs = std::make_shared<std::atomic<long long>>(0);
    // Copies the runtime's time into an atomic number that the backend can read from another
    // thread without touching the runtime. Both lambdas share ownership of the number, so it lives
    // as long as either of them.
    auto publishClock = [clockMs, &ctx = rt->context()] {
      *clockMs = std::chrono::duration_cast<std::chrono::milliseconds>(ctx.Now().time_since_epoch()).count();
    };
    // Without this first call the audience would read 0, the start of 1970, until the first frame
    // had ended.
    publishClock();
    if (studio)
      InstalledStudio(studio).audience().SetClock(
          [clockMs] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(clockMs->load())); });
    // Called after each tick, in Linger too, so a preview that stays open keeps the audience's
    // clock moving.
    auto afterFrame = [&frames, publishClock] {
      if (frames) frames->AfterFrame();
      publishClock();
    };
    DemoLoop loop(*rt, *host, timeline, *script, data.path(), recorder.get(), preview.get(), afterFrame);
    result.reason = loop.Run();
    result.ok = result.reason.empty();
    // Taken before Linger, so the result and the count in the note below cover the script and not
    // what a viewer does afterwards.
    result.calls = host->Calls();
    if (result.ok && !options.audioOut.empty()) timeline.Note(fmt::format("audio recorded in {}", options.audioOut));
    if (result.ok) {
      timeline.Note(fmt::format("done: the script completed and {} was heard; {} host calls",
                                runtime::kUnityGetExitAndroid, result.calls.size()));
    }
    // A failed demo does not stay open; its reason is reported straight away.
    if (preview && result.ok) {
      timeline.Note("the preview stays open; stop with Ctrl-C");
      loop.Linger();
    }
    if (options.progress) options.progress->Finish();
    // From here the order matters. The frame output goes before the engine it was opened on, the
    // listener and log sink before the preview they point to, and the runtime before the recorder
    // that wraps its host. The backend stops last, once its client is gone.
    frames.reset();
    timeline.SetListener(nullptr);
    // The logger may belong to the caller and outlive this run, so it must not keep a sink of a
    // closed preview.
    if (previewLog) logger->RemoveSink(previewLog);
    preview.reset();
    rt.reset();
    recorder.reset();
    sim.Stop();
  } catch (const std::exception& e) {
    // The exception may come from the teardown, after ok was already set to true.
    result.ok = false;
    result.reason = fmt::format("the demo failed: {}", e.what());
  }
  return result;
}

// ---- The command ----

int DemoCommand(const std::vector<std::string>& args) {
  DemoOptions options;
  FlagParser flags("vstudio demo");
  flags.Add("--script", "FILE", "script to play; default: ASSETS/demo/script.json", &options.scriptFile);
  flags.Add("--data-dir", "DIR", "data folder to use and keep; default: a fresh temporary one", &options.dataDir);
  flags.Add("--rooms", "FILE", "rooms of the built-in backend; default: ASSETS/backend/rooms.json", &options.roomsFile);
  flags.Add("--backend", "URL", "play against this backend instead of the built-in one", &options.backendUrl);
  flags.Add("--audio-out", "FILE", "record what the viewer plays into this WAV file", &options.audioOut);
  flags.Add("--assets", "DIR", "program files; default: the installed ones, else the source tree's",
            &options.assetsDir);
  flags.Add("--record", "FILE", "write a session recording of the run to FILE (see 'vstudio replay')",
            &options.recordFile);
  FrameOutputFlags frameFlags(flags);
  LogFlags logFlags(flags);
  // Optional, because 0 is a valid value (a free port) and cannot also mean that the flag was left
  // out; in that case previewPort keeps its -1.
  std::optional<int> previewPort;
  flags.AddInt("--preview", "PORT",
               "serve the live preview on 127.0.0.1:PORT (0: a free port) and play in real time; "
               "the preview stays open after the script until Ctrl-C",
               &previewPort, 0, 65535, "a port number");
  if (!flags.Parse(args)) {
    PrintError("vstudio demo", flags.error());
    return 2;
  }
  if (previewPort) options.previewPort = *previewPort;
  // With --help the values of the frame and log flags are not examined, so a bad one does not hide
  // the help text.
  if (std::string error; !flags.helpRequested() && !frameFlags.Read(&options.frames, &error)) {
    PrintError("vstudio demo", error);
    return 2;
  }
  Settings logSettings;
  if (std::string error; !flags.helpRequested() && !logFlags.Read(&logSettings, &error)) {
    PrintError("vstudio demo", error);
    return 2;
  }
  options.progress = ProgressLine::ForTerminal(stderr, logSettings);
  options.logger = MakeStderrLogger(logSettings, options.progress);
  if (flags.helpRequested()) {
    std::fputs(flags
                   .Help("vstudio demo [options]",
                         "Starts the built-in backend with the demo room on a free loopback port, runs\n"
                         "the runtime with a scripted host and prints the timeline of every message.\n"
                         "Exits 0 when the script completed and the exit reached the host.")
                   .c_str(),
               stdout);
    return 0;
  }
  // Installed only once the arguments are accepted. From here Ctrl-C no longer ends the process at
  // once but is seen by the loop between frames.
  InstallStopSignals();
  DemoResult result = RunDemo(options);
  // A stop signal during the script counts as a failure and gives 1. One that ends Linger gives 0,
  // because ok was set before it.
  if (!result.ok) {
    PrintError("vstudio demo", result.reason);
    return 1;
  }
  return 0;
}

}  // namespace app
