// The replay command: a recorded run played again against its recorded answers.
//
// Sections:
//   - Recorded paths: PathMap, LaunchPath, WithLaunchPath
//   - Output settings and pacing: kOutputSettings, ThreadCpuSeconds, PaceTo
//   - Recorded network: ReplayHttp
//   - Recorded work and host: ReplayCompletions, ReplayHost
//   - Run helpers: ZoneOf, CallText, TempFolder, FirstDifference
//   - The replay: RunReplay
//   - The command: ReplayCommand

#include <app/replay/SessionReplay.h>

#include <app/common/ErrorLine.h>
#include <app/common/FlagParser.h>
#include <app/common/RuntimeSetup.h>
#include <app/common/StopSignal.h>
#include <app/demo/Timeline.h>
#include <app/host/InboundDispatcher.h>
#include <app/protocol/HostProtocol.h>
#include <app/settings/Settings.h>

#include <engine/core/Engine.h>
#include <engine/snapshot/SceneSnapshot.h>
#include <platform/fs/FileSystem.h>
#include <platform/json/Json.h>
#include <runtime/common/SceneNames.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace app {
namespace {

using nlohmann::json;
namespace stdfs = std::filesystem;

// ---- Recorded paths ----

// Recorded folders and their stand-ins in the replay's own data folder.
// Folders are compared normalised, component by component, so "/tmp/d2" and
// "/tmp/d/../x" are not inside "/tmp/d"; in text a folder counts only where
// no file name goes on after it.
class PathMap {
 public:
  // The recorded data folder: a path that starts there as written but leaves
  // it once normalised is refused, not given a stand-in.
  // (None when it is empty: a run without HOME and without a data folder.)
  PathMap(const std::string& recordedData, std::string replayedData) {
    pairs_.push_back(MakePair(recordedData, std::move(replayedData)));
  }

  void Add(const std::string& recorded, std::string replayed) {
    if (!recorded.empty()) pairs_.push_back(MakePair(recorded, std::move(replayed)));
  }

  // The stand-in of a recorded path inside a recorded folder (the innermost).
  std::optional<std::string> Map(const std::string& path) const {
    const stdfs::path normal = Normal(path);
    const Pair* best = nullptr;
    for (const Pair& p : pairs_)
      if (Inside(normal, p.folder) && (!best || Depth(p.folder) > Depth(best->folder))) best = &p;
    if (!best) return std::nullopt;
    const stdfs::path relative = normal.lexically_relative(best->folder);
    return relative == "." ? best->replayed : (stdfs::path(best->replayed) / relative).string();
  }

  bool LeavesDataFolder(const std::string& path) const {
    const Pair& data = pairs_.front();
    const stdfs::path written(path);
    const bool startsThere = Inside(written, data.folder) || Inside(written, stdfs::path(data.text));
    return startsThere && !Inside(Normal(path), data.folder);
  }
  const std::string& dataFolder() const { return pairs_.front().text; }

  std::string Forward(std::string_view text) const { return Replace(text, true); }
  std::string Back(std::string_view text) const { return Replace(text, false); }

 private:
  struct Pair {
    stdfs::path folder;  // normalised
    std::string text;    // as recorded
    std::string replayed;
  };

  static Pair MakePair(const std::string& recorded, std::string replayed) {
    std::string text = recorded;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return {recorded.empty() ? stdfs::path() : Normal(recorded), std::move(text), std::move(replayed)};
  }
  static stdfs::path Normal(const std::string& path) {
    stdfs::path normal = stdfs::path(path).lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
  }
  static std::size_t Depth(const stdfs::path& p) { return static_cast<std::size_t>(std::distance(p.begin(), p.end())); }
  static bool Inside(const stdfs::path& path, const stdfs::path& folder) {
    if (folder.empty()) return false;
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end();
  }
  static bool ContinuesName(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || u >= 0x80 || std::string_view("._-~+@%").find(c) != std::string_view::npos;
  }

  // One pass, the longest match first, so a stand-in is never mapped again.
  std::string Replace(std::string_view text, bool forward) const {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
      const Pair* best = nullptr;
      std::size_t length = 0;
      for (const Pair& p : pairs_) {
        const std::string& from = forward ? p.text : p.replayed;
        const std::size_t end = at + from.size();
        if (from.size() > length && text.compare(at, from.size(), from) == 0 &&
            (end == text.size() || !ContinuesName(text[end]))) {
          best = &p;
          length = from.size();
        }
      }
      if (best) {
        out += forward ? best->replayed : best->text;
        at += length;
      } else {
        out += text[at++];
      }
    }
    return out;
  }

  std::vector<Pair> pairs_;
};

// The install path of a launch line, if it names one.
std::optional<std::string> LaunchPath(const InboundMessage& m) {
  const auto* arg = std::get_if<std::string>(&m.arg);
  if (m.object != runtime::kLoadSceneObject || !arg) return std::nullopt;
  auto launch = platform::json::Parse(*arg);
  if (!launch || !launch->is_object()) return std::nullopt;
  auto p = launch->find("path");
  if (p == launch->end() || !p->is_string() || p->get<std::string>().empty()) return std::nullopt;
  return p->get<std::string>();
}

// The line with its launch's install path set to `path`.
std::string WithLaunchPath(const std::string& line, const std::string& path) {
  auto parsed = platform::json::Parse(line);
  if (!parsed || !parsed->is_object()) return line;
  auto arg = parsed->find("arg");
  if (arg == parsed->end()) return line;
  if (arg->is_object()) {
    (*arg)["path"] = path;
    return platform::json::Dump(*parsed);
  }
  if (!arg->is_string()) return line;
  auto launch = platform::json::Parse(arg->get<std::string>());
  if (!launch || !launch->is_object()) return line;
  (*launch)["path"] = path;
  *arg = platform::json::Dump(*launch);
  return platform::json::Dump(*parsed);
}

// ---- Output settings and pacing ----

// Settings that name files a run writes (or reads besides its own): a replay
// writes nowhere but in its own folder.
constexpr const char* kOutputSettings[] = {"audioOut", "record", "font", "render", "frames"};

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Sleeps until `due`, or until a stop signal comes first.
void PaceTo(std::chrono::steady_clock::time_point due) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
  if (left.count() > 0 && !WaitForStop(static_cast<int>(left.count()))) std::this_thread::sleep_until(due);
}

// ---- Recorded network ----

// The recorded answers in place of the network. A request gets the next
// unused answer recorded for the same method and location, in the frame that
// answer completed in; one the run cancelled stays open until the replay
// cancels it too. Where the requests part from the run's, a difference is
// noted: a request the recording holds no answer for (it fails as a
// transport error in the next frame), one made in another frame than the
// run's, and, at the end, answers the replay never asked for.
class ReplayHttp : public platform::HttpClient {
 public:
  ReplayHttp(const session::Session& s, engine::Engine& engine, std::function<void(const std::string&)> note)
      : folder_(s.folder), engine_(engine), note_(std::move(note)) {
    for (const session::Answer& a : s.answers) byKey_[Key(a.method, a.url)].push_back(&a);
  }

  std::shared_ptr<platform::HttpTransfer> Start(platform::HttpRequest request) override {
    auto transfer = NewTransfer(++started_);
    const long now = engine_.time().frameCount;
    const session::Answer* answer = nullptr;
    if (auto it = byKey_.find(Key(request.method, request.url)); it != byKey_.end() && !it->second.empty()) {
      answer = it->second.front();
      it->second.pop_front();
      if (answer->startFrame != now)
        Differ(fmt::format("{} {} is requested in frame {}, the run requested it in frame {}", request.method,
                           request.url, now, answer->startFrame));
    } else {
      Differ(fmt::format("the recording holds no answer for {} {}; it fails", request.method, request.url));
    }
    long due = now + 1;
    if (answer) due = answer->outcome == platform::HttpOutcome::Cancelled ? kNever : std::max(answer->frame, now + 1);
    pending_.push_back({transfer, std::move(request), answer, due});
    return transfer;
  }

  // The differences found so far, in order.
  const std::vector<std::string>& differences() const { return differences_; }
  // The run's requests up to frame `upTo` (none: all of them) that the replay
  // has not made, as differences.
  std::vector<std::string> Unmade(std::optional<long> upTo) const {
    std::vector<const session::Answer*> unmade;
    for (const auto& [key, answers] : byKey_)
      for (const session::Answer* a : answers)
        if (!upTo || a->startFrame <= *upTo) unmade.push_back(a);
    std::sort(unmade.begin(), unmade.end(), [](auto* x, auto* y) { return x->n < y->n; });
    std::vector<std::string> texts;
    for (const session::Answer* a : unmade)
      texts.push_back(fmt::format("the run's request {} ({} {} in frame {}) is not made by the replay", a->n, a->method,
                                  a->url, a->startFrame));
    return texts;
  }

  void Poll() override {
    const long now = engine_.time().frameCount;
    std::erase_if(pending_, [&](Pending& p) {
      if (p.due > now) return false;
      Finish(*p.transfer, Answer(p));
      return true;
    });
  }

  void Cancel(const std::shared_ptr<platform::HttpTransfer>& t) override {
    std::erase_if(pending_, [&](const Pending& p) { return p.transfer == t; });
    if (t && !t->Done()) {
      platform::HttpResponse cancelled;
      cancelled.outcome = platform::HttpOutcome::Cancelled;
      cancelled.error = "The request was aborted.";
      Finish(*t, std::move(cancelled));
    }
  }

  std::size_t Active() const override { return pending_.size(); }
  void WaitAll(long) override { Poll(); }
  void WaitForActivity(long) override {}

 private:
  struct Pending {
    std::shared_ptr<platform::HttpTransfer> transfer;
    platform::HttpRequest request;
    const session::Answer* answer;
    long due;
  };
  static constexpr long kNever = std::numeric_limits<long>::max();

  void Differ(std::string text) {
    note_(text);
    differences_.push_back(std::move(text));
  }

  // The replay runs with "***" for every secret, which a location carries
  // escaped; the recording wrote the mask as it is.
  static std::string Key(const std::string& method, std::string url) {
    static const std::string kEscapedMask = "%2A%2A%2A";
    for (std::size_t at = url.find(kEscapedMask); at != std::string::npos; at = url.find(kEscapedMask, at + 3))
      url.replace(at, kEscapedMask.size(), "***");
    return method + " " + url;
  }

  platform::HttpResponse Answer(const Pending& p) const {
    platform::HttpResponse r;
    if (!p.answer) {
      r.outcome = platform::HttpOutcome::TransportError;
      r.error = fmt::format("The recording holds no answer for {} {}.", p.request.method, p.request.url);
      return r;
    }
    const session::Answer& a = *p.answer;
    r.outcome = a.outcome;
    r.status = a.status;
    r.error = a.error;
    r.bodyBytes = a.bodyBytes;
    r.resumedFrom = a.resumedFrom;
    if (a.toFile && !p.request.bodyFile.empty()) {
      std::error_code ec;
      stdfs::create_directories(stdfs::path(p.request.bodyFile).parent_path(), ec);
      stdfs::copy_file(stdfs::path(folder_) / a.bodyFile, p.request.bodyFile, stdfs::copy_options::overwrite_existing,
                       ec);
      if (ec) {
        r.outcome = platform::HttpOutcome::TransportError;
        r.error = fmt::format("The recorded body could not be written to '{}': {}.", p.request.bodyFile, ec.message());
      }
    } else {
      r.body = a.body;
    }
    return r;
  }

  std::string folder_;
  engine::Engine& engine_;
  std::function<void(const std::string&)> note_;
  std::map<std::string, std::deque<const session::Answer*>> byKey_;
  std::vector<Pending> pending_;
  std::vector<std::string> differences_;
  std::uint64_t started_ = 0;
};

// ---- Recorded work and host ----

// Off-thread work arrives in the frames the recording saw it in: work done
// again (unpacking) is waited for there if it is not through yet; events
// (a video player's) come from the recording alone.
class ReplayCompletions : public engine::Completions {
 public:
  ReplayCompletions(const session::Session& s, engine::Engine& engine) : engine_(engine) {
    for (const session::Completion& c : s.completions) {
      if (c.event)
        events_[{c.kind, c.n}].push_back({c.frame, *c.event});
      else
        ended_[{c.kind, c.n}] = c.frame;
    }
  }

  bool Ended(std::string_view kind, std::uint64_t n, bool done, const std::function<void()>& waitDone) override {
    auto it = ended_.find({std::string(kind), n});
    if (it == ended_.end() || engine_.time().frameCount < it->second) return false;
    if (!done && waitDone) waitDone();
    return true;
  }

  std::optional<std::string> Next(std::string_view kind, std::uint64_t n, const Poll&) override {
    auto it = events_.find({std::string(kind), n});
    if (it == events_.end() || it->second.empty() || it->second.front().first > engine_.time().frameCount)
      return std::nullopt;
    std::string event = std::move(it->second.front().second);
    it->second.pop_front();
    return event;
  }

  bool replaying() const override { return true; }

 private:
  engine::Engine& engine_;
  std::map<std::pair<std::string, std::uint64_t>, long> ended_;
  std::map<std::pair<std::string, std::uint64_t>, std::deque<std::pair<long, std::string>>> events_;
};

class ReplayHost : public runtime::HostActivity {
 public:
  ReplayHost(Timeline& timeline, const PathMap& paths) : timeline_(timeline), paths_(paths) {}
  void Call(const std::string& method, const std::vector<std::string>& args) override {
    session::Call call{engine ? engine->time().frameCount : 0, method, {}};
    for (const std::string& a : args) call.args.push_back(paths_.Back(a));
    timeline_.RuntimeToHost(call.method, call.args);
    calls.push_back(std::move(call));
  }
  engine::Engine* engine = nullptr;
  std::vector<session::Call> calls;

 private:
  Timeline& timeline_;
  const PathMap& paths_;
};

// ---- Run helpers ----

// A POSIX zone of the recorded offset ("REC-8" is 8 hours east of UTC).
std::string ZoneOf(long offsetEast) {
  const long west = -offsetEast;
  const long a = west < 0 ? -west : west;
  std::string zone = fmt::format("REC{}{}", west < 0 ? "-" : "", a / 3600);
  if (a % 3600) zone += fmt::format(":{:02}", a % 3600 / 60);
  return zone;
}

std::string CallText(const session::Call& c) {
  std::string args;
  for (std::size_t i = 0; i < c.args.size(); ++i) args += (i ? ", " : "") + json(c.args[i]).dump();
  return fmt::format("{}({}) in frame {}", c.method, args, c.frame);
}

// A temporary data folder that goes with the replay.
struct TempFolder {
  std::string path = platform::fs::MakeTempDir("vstudio-replay-");
  ~TempFolder() {
    if (!path.empty()) platform::fs::DeleteRecursive(path);
  }
};

}  // namespace

std::string FirstDifference(const std::vector<session::Call>& recorded, const std::vector<session::Call>& replayed) {
  const std::size_t n = std::min(recorded.size(), replayed.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (recorded[i] == replayed[i]) continue;
    return fmt::format("host call {} differs: recorded {}, replayed {}", i + 1, CallText(recorded[i]),
                       CallText(replayed[i]));
  }
  if (recorded.size() > n)
    return fmt::format("host call {} is missing from the replay: recorded {}", n + 1, CallText(recorded[n]));
  if (replayed.size() > n)
    return fmt::format("host call {} was not recorded: replayed {}", n + 1, CallText(replayed[n]));
  return "";
}

// ---- The replay ----

ReplayResult RunReplay(const ReplayOptions& options) {
  ReplayResult result;
  std::string error;
  auto session = session::ReadSession(options.file, &error);
  if (!session) {
    result.message = error;
    return result;
  }
  const session::Session& s = *session;
  Settings base = DefaultSettings();
  base.assetsDir = options.assetsDir;
  nlohmann::json recordedSettings = s.header.settings;
  std::vector<std::string> dropped;
  for (const char* key : kOutputSettings) {
    if (recordedSettings.erase(key) > 0) dropped.push_back(key);
  }
  auto settings = SettingsFromJson(recordedSettings, &error, base);
  if (!settings) {
    result.message = fmt::format("The settings of '{}' cannot be used: {}", options.file, error);
    return result;
  }
  TempFolder data;
  if (data.path.empty()) {
    result.message = "No temporary data folder could be made for the replay.";
    return result;
  }
  PathMap paths(settings->dataDir, data.path);
  // Every launch's install path gets its place in the data folder before the
  // first frame: inside the recorded data folder where it was there, else a
  // stand-in of its own.
  int launches = 0;
  for (const session::Line& line : s.lines) {
    ParseOutcome parsed = ParseInboundLine(line.text);
    const auto* m = parsed.line ? std::get_if<InboundMessage>(&*parsed.line) : nullptr;
    const auto path = m ? LaunchPath(*m) : std::nullopt;
    if (!path) continue;
    if (paths.LeavesDataFolder(*path)) {
      result.message = fmt::format(
          "The session file '{}' cannot be replayed: line {}: its launch path '{}' leaves the recorded data folder "
          "'{}'.",
          options.file, line.number, *path, paths.dataFolder());
      return result;
    }
    auto inside = paths.Map(*path);
    paths.Add(*path, inside ? *inside : fmt::format("{}/launch-{}", data.path, ++launches));
  }
  settings->dataDir = data.path;
  settings->seed = s.header.seed;
  if (options.setTimeZone) {
    ::setenv("TZ", ZoneOf(s.header.utcOffset).c_str(), 1);
    ::tzset();
  }

  Timeline timeline(options.out);
  auto host = std::make_shared<ReplayHost>(timeline, paths);
  auto logger = options.logger ? options.logger : MakeStderrLogger(*settings);
  timeline.Note(fmt::format("replaying {}: {} frames, {} host calls, recorded by {} ({})", options.file, s.ticks.size(),
                            s.calls.size(), s.header.program, s.header.source));
  if (!s.ended)
    timeline.Note("the recording has no closing line (its run did not stop cleanly); replaying what it holds");
  if (!dropped.empty())
    timeline.Note(fmt::format("the recorded settings {} are not used: a replay writes nowhere but its own folder",
                              fmt::join(dropped, ", ")));
  auto rt = CreateRuntime(*settings, host, logger, &error);
  if (!rt) {
    result.message = error;
    return result;
  }
  engine::Engine& engine = rt->engine();
  host->engine = &engine;
  auto replayHttp = std::make_unique<ReplayHttp>(s, engine, [&](const std::string& t) { timeline.Note(t); });
  const ReplayHttp& http = *replayHttp;  // the engine's until the runtime goes
  engine.SetHttp(std::move(replayHttp));
  engine.SetCompletions(std::make_shared<ReplayCompletions>(s, engine));
  rt->context().wallClock = [&s, &engine] {
    // The now of the frame, else of the latest frame before it that asked.
    auto it = s.clocks.upper_bound(engine.time().frameCount);
    const std::int64_t ns = it == s.clocks.begin() ? 0 : std::prev(it)->second;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(ns)));
  };

  std::unique_ptr<FrameOutput> frames;
  if (options.frames.wanted()) {
    frames = FrameOutput::Open(engine, options.frames, platform::FramePacing::Paced, &error);
    if (!frames) {
      result.message = error;
      return result;
    }
  }

  InboundDispatcher dispatcher(*rt);
  // The run's queries are answered again, for the timeline alone: a query
  // changes nothing, and its answer is not part of the recording.
  dispatcher.SetReplySink([&](const std::string& reply) { timeline.RuntimeReply(reply); });
  auto dispatch = [&](const std::string& recorded) {
    ParseOutcome parsed = ParseInboundLine(recorded);
    std::string line = paths.Forward(recorded);
    if (parsed.line) {
      if (const auto* m = std::get_if<InboundMessage>(&*parsed.line)) {
        timeline.HostToRuntime(m->object, m->method, m->arg);
        // Set as a value: in the text it may stand escaped, or not at all.
        if (auto path = LaunchPath(*m)) line = WithLaunchPath(line, paths.Map(*path).value_or(data.path));
      } else if (ToEngineInput(*parsed.line)) {
        timeline.HostInput(recorded);  // as the demo shows its input steps
      } else if (std::holds_alternative<SceneQuery>(*parsed.line)) {
        timeline.HostQuery(recorded);
      }
    }
    return dispatcher.Dispatch(line) == InboundDispatcher::Outcome::Quit;
  };

  const long last = options.until ? std::min<long>(*options.until, static_cast<long>(s.ticks.size()))
                                  : static_cast<long>(s.ticks.size());
  std::size_t nextLine = 0;
  bool quit = false;
  const auto startedAt = std::chrono::steady_clock::now();
  for (long frame = 0;; ++frame) {
    timeline.SetTime(engine.time().realtimeSinceStartup);
    if (options.snapshot && *options.snapshot == frame) {
      result.snapshot = engine.System<engine::SceneSnapshot>().Write();
      timeline.Note(fmt::format("scene snapshot of frame {} taken", frame));
    }
    while (!quit && nextLine < s.lines.size() && s.lines[nextLine].frame <= frame)
      quit = dispatch(s.lines[nextLine++].text);
    if (quit || frame >= last || StopRequested()) break;
    const double dt = s.ticks[static_cast<std::size_t>(frame)];
    timeline.SetTime(engine.time().realtimeSinceStartup + dt);
    if (options.realtime) {
      if (dt >= 1)
        timeline.Note(fmt::format("frame {} lasts {:g} s; waiting (SIGINT or SIGTERM stops)", frame + 1, dt));
      PaceTo(startedAt + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(engine.time().realtimeSinceStartup + dt)));
      if (StopRequested()) break;
    }
    const double cpuBefore = ThreadCpuSeconds();
    rt->Tick(dt);
    result.costliestFrameSeconds = std::max(result.costliestFrameSeconds, ThreadCpuSeconds() - cpuBefore);
    result.frames = frame + 1;
    if (frames) frames->AfterFrame();
  }
  // A replay stopped by a signal is compared as far as it went.
  std::optional<long> upTo = options.until;
  if (StopRequested()) {
    upTo = result.frames;
    timeline.Note(fmt::format("stopped by a signal after frame {}; the host calls and requests are compared up to it",
                              result.frames));
  }
  frames.reset();
  std::vector<std::string> requests = http.differences();
  for (std::string& unmade : http.Unmade(upTo)) {
    timeline.Note(unmade);
    requests.push_back(std::move(unmade));
  }
  rt.reset();

  std::vector<session::Call> recorded;
  for (const session::Call& c : s.calls)
    if (!upTo || c.frame <= *upTo) recorded.push_back(c);
  result.calls = std::move(host->calls);
  // The host calls first, as a host saw them; the requests tell why.
  result.message = FirstDifference(recorded, result.calls);
  if (!requests.empty()) {
    std::string first = "requests differ: " + requests.front();
    if (requests.size() > 1) first += fmt::format(" (and {} more)", requests.size() - 1);
    result.message += (result.message.empty() ? "" : "; ") + first;
  }
  result.status = result.message.empty() ? 0 : 1;
  timeline.Note(result.status == 0 ? fmt::format("replay matches the recording: {} host calls in {} frames",
                                                 result.calls.size(), result.frames)
                                   : "replay differs: " + result.message);
  return result;
}

// ---- The command ----

int ReplayCommand(const std::vector<std::string>& args) {
  ReplayOptions options;
  std::string snapshotOut, speed, assets;
  constexpr long kLastFrame = std::numeric_limits<long>::max();
  FlagParser flags("vstudio replay");
  flags.AddInt("--until", "FRAME", "stop after this frame and compare the host calls up to it", &options.until, 0L,
               kLastFrame, "a frame number");
  flags.AddInt("--snapshot", "FRAME", "write the scene snapshot at the end of this frame (JSON, one line)",
               &options.snapshot, 0L, kLastFrame, "a frame number");
  flags.Add("--snapshot-out", "FILE", "where the snapshot goes; default: standard output, after the timeline",
            &snapshotOut);
  flags.Add("--speed", "fast|realtime", "fast (the default): frames back to back; realtime: at their recorded pace",
            &speed);
  flags.Add("--assets", "DIR", "program files; default: the installed ones, else the source tree's", &assets);
  bool engineLog = false;
  flags.AddSwitch("--engine-log", "also print the engine's log lines on standard error; default: none", &engineLog);
  FrameOutputFlags frameFlags(flags);
  // The session file is the one word that is neither a flag nor a flag's value.
  std::vector<std::string> words, rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("-", 0) != 0) {
      rest.push_back(a);
      continue;
    }
    words.push_back(a);
    const bool takesValue = a == "--until" || a == "--speed" || a == "--assets" || a == "--snapshot" ||
                            a == "--snapshot-out" || FrameOutputFlags::TakesValue(a);
    if (takesValue && i + 1 < args.size()) words.push_back(args[++i]);
  }
  if (!flags.Parse(words)) {
    PrintError("vstudio replay", flags.error());
    return 2;
  }
  if (flags.helpRequested()) {
    std::fputs(flags
                   .Help("vstudio replay FILE [options]",
                         "Runs the runtime on the frames of a session file (made with 'vstudio run --record\n"
                         "FILE' or 'vstudio demo --record FILE') with the recorded answers in place of the\n"
                         "network, prints the host calls as they come and compares them with the recorded\n"
                         "ones. Exits 0 when they match call for call and frame for frame and the requests\n"
                         "are the run's, 1 with the first difference otherwise, 2 when the file cannot be\n"
                         "replayed.")
                   .c_str(),
               stdout);
    return 0;
  }
  if (rest.size() != 1) {
    std::fprintf(stderr, "vstudio replay: give one session file; see 'vstudio replay --help'.\n");
    return 2;
  }
  options.file = rest[0];
  options.assetsDir = assets;
  if (std::string error; !frameFlags.Read(&options.frames, &error)) {
    PrintError("vstudio replay", error);
    return 2;
  }
  if (!speed.empty() && speed != "fast" && speed != "realtime") {
    std::fprintf(stderr, "vstudio replay: --speed is fast or realtime; got '%s'.\n", speed.c_str());
    return 2;
  }
  options.realtime = speed == "realtime";
  // The timeline is what a replay shows; the log repeats the run's own lines.
  if (!engineLog) options.logger = std::make_shared<platform::Logger>();
  InstallStopSignals();
  ReplayResult result = RunReplay(options);
  if (result.status != 0) PrintError("vstudio replay", result.message);
  if (options.snapshot) {
    if (!result.snapshot) {
      std::fprintf(stderr, "vstudio replay: the replay ended at frame %ld, before frame %ld of the snapshot.\n",
                   result.frames, *options.snapshot);
      return 2;
    }
    if (snapshotOut.empty()) {
      std::printf("%s\n", result.snapshot->c_str());
    } else if (std::string why; !platform::fs::WriteFile(snapshotOut, *result.snapshot + "\n", &why)) {
      std::fprintf(stderr, "vstudio replay: the snapshot cannot be written to '%s': %s\n", snapshotOut.c_str(),
                   why.c_str());
      return 2;
    }
  }
  return result.status;
}

}  // namespace app
