#include <app/replay/SessionRecorder.h>

#include <app/Program.h>

#include <engine/core/Engine.h>

#include <ctime>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace app {

using json = nlohmann::ordered_json;

// What the taps share: the file, the masker and the frame they are in.
struct SessionRecorder::Core {
  std::unique_ptr<session::SessionWriter> writer;
  session::Masker masker;
  engine::Engine* engine = nullptr;  // while the runtime lives
  long lastFrame = 0;
  long calls = 0;
  long clockFrame = -1;
  std::chrono::system_clock::time_point clock;

  long Frame() const { return engine ? engine->time().frameCount : lastFrame; }
  void Event(const json& body, std::optional<long> frame = std::nullopt) {
    json line{{"f", frame.value_or(Frame())}};
    for (const auto& [key, value] : body.items()) line[key] = value;
    writer->Write(line);
  }
};

namespace {

using Core = SessionRecorder::Core;

class TapHost : public runtime::HostActivity {
 public:
  TapHost(std::shared_ptr<Core> core, std::shared_ptr<runtime::HostActivity> inner)
      : core_(std::move(core)), inner_(std::move(inner)) {}
  void Call(const std::string& method, const std::vector<std::string>& args) override {
    json masked = json::array();
    for (const std::string& a : args) masked.push_back(core_->masker.Mask(a));
    core_->Event({{"call", method}, {"args", std::move(masked)}});
    ++core_->calls;
    inner_->Call(method, args);
  }

 private:
  std::shared_ptr<Core> core_;
  std::shared_ptr<runtime::HostActivity> inner_;
};

// The real network, watched: every answer is written down with the first
// frame that can see it. The engine polls first thing in each frame, so the
// first poll of a frame also notes where the frame begins and how long it
// lasts; a driver may poll again between frames, and what ends then is seen
// from the next frame on.
class RecordingHttp : public platform::HttpClient {
 public:
  RecordingHttp(std::shared_ptr<Core> core, engine::Engine& engine) : core_(std::move(core)) {
    core_->engine = &engine;
  }
  ~RecordingHttp() override {
    // What is still running goes with the network: the run never saw an end
    // of it, which a replay gets as a request that never ends either.
    const long frame = core_->Frame();
    for (const Running& r : running_) Write(r, r.transfer->Done() ? frame + 1 : frame, !r.transfer->Done());
    running_.clear();
    core_->lastFrame = frame;
    core_->engine = nullptr;
  }

  std::shared_ptr<platform::HttpTransfer> Start(platform::HttpRequest request) override {
    auto transfer = HttpClient::Start(request);
    running_.push_back({transfer, std::move(request), ++started_, core_->Frame()});
    return transfer;
  }

  void Poll() override {
    const engine::Time& t = core_->engine->time();
    const bool frameStart = t.frameCount != polledFrame_;
    if (frameStart) {
      polledFrame_ = t.frameCount;
      core_->writer->Write({{"f", t.frameCount}, {"tick", t.unscaledDeltaTime}});
      core_->writer->Flush();  // what came before this frame is safe on disk
    }
    HttpClient::Poll();
    std::erase_if(running_, [&](const Running& r) {
      if (!r.transfer->Done()) return false;
      Write(r, frameStart ? t.frameCount : t.frameCount + 1);
      return true;
    });
  }

  // A cancelled request is written down too: the replay makes it again, and
  // must not take a later answer to the same location for it.
  void Cancel(const std::shared_ptr<platform::HttpTransfer>& t) override {
    std::erase_if(running_, [&](const Running& r) {
      if (r.transfer != t) return false;
      Write(r, core_->Frame(), true);
      return true;
    });
    HttpClient::Cancel(t);
  }

 private:
  struct Running {
    std::shared_ptr<platform::HttpTransfer> transfer;
    platform::HttpRequest request;
    std::uint64_t n;
    long startFrame;
  };

  void Write(const Running& r, long frame, bool cancelled = false) {
    platform::HttpResponse cancel;
    cancel.outcome = platform::HttpOutcome::Cancelled;
    const platform::HttpResponse& a = cancelled ? cancel : r.transfer->Response();
    session::Masker& m = core_->masker;
    json h{{"n", r.n},
           {"method", r.request.method},
           {"url", m.Mask(r.request.url)},
           {"start", r.startFrame},
           {"outcome", session::OutcomeName(a.outcome)},
           {"status", a.status},
           {"error", m.Mask(a.error)},
           {"bodyBytes", a.bodyBytes},
           {"resumedFrom", a.resumedFrom}};
    const bool toFile = !r.request.bodyFile.empty() && a.outcome == platform::HttpOutcome::Ok;
    if (toFile) {
      h["toFile"] = true;
      h["bodyFile"] = core_->writer->KeepBodyFile(r.n, r.request.bodyFile);
    } else {
      std::string body = m.MaskBody(a.body);
      std::string file = core_->writer->KeepBody(r.n, body);
      if (file.empty()) {
        h["body"] = std::move(body);
      } else {
        h["bodyFile"] = std::move(file);
      }
    }
    core_->Event({{"http", std::move(h)}}, frame);
  }

  std::shared_ptr<Core> core_;
  std::vector<Running> running_;
  std::uint64_t started_ = 0;
  long polledFrame_ = 0;
};

class RecordingCompletions : public engine::Completions {
 public:
  explicit RecordingCompletions(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  bool Ended(std::string_view kind, std::uint64_t n, bool done, const std::function<void()>&) override {
    if (done && seen_.emplace(std::string(kind), n).second) core_->Event({{"done", std::string(kind)}, {"n", n}});
    return done;
  }
  std::optional<std::string> Next(std::string_view kind, std::uint64_t n, const Poll& poll) override {
    auto event = poll ? poll() : std::nullopt;
    if (event) core_->Event({{"event", std::string(kind)}, {"n", n}, {"detail", core_->masker.Mask(*event)}});
    return event;
  }

 private:
  std::shared_ptr<Core> core_;
  std::set<std::pair<std::string, std::uint64_t>> seen_;
};

long UtcOffsetNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm.tm_gmtoff;
}

}  // namespace

std::unique_ptr<SessionRecorder> SessionRecorder::Create(const std::string& path, std::string source,
                                                         const Settings& settings, std::string* error) {
  auto writer = session::SessionWriter::Create(path, error);
  if (!writer) return nullptr;
  std::unique_ptr<SessionRecorder> r(new SessionRecorder);
  r->core_ = std::make_shared<Core>();
  r->core_->writer = std::move(writer);
  r->core_->masker.Add(settings.speechToken);
  r->source_ = std::move(source);
  r->settings_ = ToJson(settings, true);
  // Files the run wrote are no part of what it was given.
  r->settings_.erase("record");
  r->settings_.erase("audioOut");
  return r;
}

SessionRecorder::~SessionRecorder() {
  if (!core_) return;
  core_->writer->Write({{"end", {{"frames", core_->Frame()}, {"calls", core_->calls}}}});
  core_->writer->Flush();
}

std::shared_ptr<runtime::HostActivity> SessionRecorder::WrapHost(std::shared_ptr<runtime::HostActivity> host) {
  return std::make_shared<TapHost>(core_, std::move(host));
}

void SessionRecorder::Attach(runtime::Runtime& rt) {
  engine::Engine& e = rt.engine();
  core_->writer->Write({{"format", session::kFormatName},
                        {"version", session::kFormatVersion},
                        {"program", std::string("vstudio ") + kVersion},
                        {"source", source_},
                        {"settings", settings_},
                        {"seed", e.random().seed()},
                        {"utcOffset", UtcOffsetNow()},
                        {"bodies", core_->writer->bodiesName()}});
  e.SetHttp(std::make_unique<RecordingHttp>(core_, e));
  e.SetCompletions(std::make_shared<RecordingCompletions>(core_));
  // One now per frame, noted the first time the frame asks, so that a replay
  // can give every local time of the frame the same now again.
  rt.context().wallClock = [core = core_, inner = rt.context().wallClock] {
    if (core->clockFrame != core->Frame()) {
      core->clockFrame = core->Frame();
      core->clock = inner ? inner() : std::chrono::system_clock::now();
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(core->clock.time_since_epoch()).count();
      core->Event({{"clock", static_cast<std::int64_t>(ns)}});
    }
    return core->clock;
  };
  core_->writer->Flush();
}

void SessionRecorder::Inbound(std::string_view line) { core_->Event({{"line", core_->masker.MaskLine(line)}}); }

}  // namespace app
