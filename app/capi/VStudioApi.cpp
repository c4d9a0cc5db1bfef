// The C API of include/vstudio/vstudio.h over the runtime. Nothing may throw
// across this boundary: every entry point catches and reports instead.

#include <vstudio/vstudio.h>

#include <app/Program.h>
#include <app/backend/BackendSetup.h>
#include <app/common/AssetsDir.h>
#include <app/common/FrameOutput.h>
#include <app/common/RuntimeSetup.h>
#include <app/host/InboundDispatcher.h>
#include <app/protocol/HostProtocol.h>
#include <app/replay/SessionRecorder.h>
#include <app/settings/Settings.h>

#include <backend/Simulator.h>

#include <engine/core/RealtimeDriver.h>
#include <engine/gfx/FrameRenderer.h>
#include <engine/snapshot/SceneSnapshot.h>
#include <platform/json/Json.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

// Passes the runtime's host calls on to the C callback. The callback only borrows what it gets:
// the argument array dies with the call, so a host must copy the strings it wants to keep. Without
// arguments the count is 0 and the array pointer may be null.
class CallbackHost : public runtime::HostActivity {
 public:
  CallbackHost(vstudio_host_call_fn callback, void* user) : callback_(callback), user_(user) {}

  void Call(const std::string& method, const std::vector<std::string>& args) override {
    std::vector<const char*> pointers;
    pointers.reserve(args.size());
    for (const std::string& arg : args) pointers.push_back(arg.c_str());
    callback_(method.c_str(), pointers.data(), pointers.size(), user_);
  }

 private:
  vstudio_host_call_fn callback_;
  void* user_;
};

// Copies at most errlen - 1 bytes and ends them with a NUL: with errlen 8, "Settings JSON" arrives
// as "Setting". A null or zero-sized buffer is left alone, so callers need not check theirs.
void CopyError(const std::string& text, char* err, size_t errlen) {
  if (!err || errlen == 0) return;
  size_t n = std::min(text.size(), errlen - 1);
  std::memcpy(err, text.data(), n);
  err[n] = '\0';
}

// The settings JSON is the config file's keys plus "assets", which only an
// embedding host needs (a program finds its own).
std::optional<app::Settings> SettingsFromText(const char* text, std::string* error) {
  app::Settings settings = app::DefaultSettings();
  if (!text || !*text) return settings;
  std::string why;
  auto parsed = platform::json::Parse(text, &why);
  if (!parsed) {
    *error = "The settings JSON does not parse: " + why + ".";
    return std::nullopt;
  }
  nlohmann::json& json = *parsed;
  if (json.is_object()) {
    if (auto assets = json.find("assets"); assets != json.end()) {
      if (!assets->is_string() || assets->get_ref<const std::string&>().empty()) {
        *error = "Settings JSON key 'assets' expects the path of a folder.";
        return std::nullopt;
      }
      // The path is copied before the erase, which destroys the value the iterator points to. The
      // key must go because SettingsFromJson is to see config file keys only.
      settings.assetsDir = assets->get<std::string>();
      json.erase(assets);
    }
  }
  return app::SettingsFromJson(json, error, settings);
}

// The longest a waiting tick may wait, so a host's mistake cannot hang it.
constexpr int kMaxTickWaitMs = 10000;

}  // namespace

// A simulator together with what it serves from. The destructor body stops it while the routes are
// still held; the members then go in reverse order, the routes before `sim`.
struct vstudio_backend {
  backend::Simulator sim;
  std::shared_ptr<void> routes;  // keeps the studio and speech routes serving
  std::string url;

  ~vstudio_backend() { sim.Stop(); }
};

// What one runtime handle owns. The dispatcher, the frame output and the renderer are built on
// `rt`, and the host object `rt` was given may be wrapped by the recorder, so the order of
// teardown matters.
struct vstudio_runtime {
  std::unique_ptr<app::SessionRecorder> recorder;  // with the "record" setting
  std::unique_ptr<runtime::Runtime> rt;
  std::unique_ptr<app::InboundDispatcher> dispatcher;
  std::unique_ptr<app::FrameOutput> frames;              // with the "render" or "frames" setting
  std::unique_ptr<engine::gfx::FrameRenderer> renderer;  // of vstudio_render_frame, from its first call
  std::string rendererError;                             // why it could not be opened; not tried again
  // Set by a quit line in vstudio_input_json and not cleared again; vstudio_run stops on it.
  bool quit = false;
  // Text behind vstudio_last_error. Sending, input, ticks, runs, snapshots and rendering clear it
  // on entry, so a host should read it before its next call.
  std::string lastError;
  std::string scene;  // the latest snapshot handed out

  // Takes down users before what they use: frame output, renderer and dispatcher first, then the
  // runtime, and last the recorder that wrapped its host. The implicit order would be nearly the
  // same, but would drop the renderer before the frame output.
  ~vstudio_runtime() {
    frames.reset();
    renderer.reset();
    dispatcher.reset();
    rt.reset();
    recorder.reset();
  }

  // Serves both tick calls: an optional wait, one engine frame, then the frame output. A
  // std::exception from one step skips the steps after it and leaves its text in lastError.
  void Tick(double dt, int waitMs) {
    lastError.clear();
    try {
      if (waitMs > 0) WaitForWork(waitMs);
      // A negative or NaN `dt` fails the comparison and counts as 0, so time cannot run backwards.
      rt->Tick(dt > 0 ? dt : 0);
      if (frames) frames->AfterFrame();
    } catch (const std::exception& e) {
      lastError = e.what();
    }
  }

  // Transfers wake the wait as their data comes; their routines resume in the
  // next tick. Background work wakes it when a job ends.
  void WaitForWork(int waitMs) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers both waits: if transfers use 30 of 50 ms, system work gets the 20 that
    // are left. The clamp at 0 keeps a passed deadline from turning into a negative wait. With
    // nothing under way neither wait runs.
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    auto left = [&] {
      return std::max(0L, static_cast<long>(
                              std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };
    engine::Engine& engine = rt->engine();
    if (engine.http().Active() > 0) engine.http().WaitForActivity(left());
    if (engine.SystemsBusy()) engine.WaitForSystemWork(left());
  }
};

extern "C" {

// Builds the handle step by step in a unique_ptr, so an early return takes down whatever exists by
// then through ~vstudio_runtime. Only a complete handle is released to the caller, who ends it
// with vstudio_destroy. On failure there is no handle to ask for an error, hence the `err` buffer.
vstudio_runtime* vstudio_create(const char* settings_json, vstudio_host_call_fn cb, void* user, char* err,
                                size_t errlen) {
  CopyError("", err, errlen);
  if (!cb) {
    CopyError("vstudio_create needs a host call callback.", err, errlen);
    return nullptr;
  }
  try {
    std::string error;
    auto settings = SettingsFromText(settings_json, &error);
    if (!settings) {
      CopyError(error, err, errlen);
      return nullptr;
    }
    auto handle = std::make_unique<vstudio_runtime>();
    std::shared_ptr<runtime::HostActivity> host = std::make_shared<CallbackHost>(cb, user);
    if (!settings->recordFile.empty()) {
      handle->recorder = app::SessionRecorder::Create(settings->recordFile, "capi", *settings, &error);
      if (!handle->recorder) {
        CopyError(error, err, errlen);
        return nullptr;
      }
      // The host is wrapped before the runtime is created, because the runtime receives it there;
      // calls made during its creation then pass through the recorder too.
      host = handle->recorder->WrapHost(host);
    }
    handle->rt = app::CreateRuntime(*settings, host, app::MakeStderrLogger(*settings), &error);
    if (!handle->rt) {
      CopyError(error, err, errlen);
      return nullptr;
    }
    handle->dispatcher = std::make_unique<app::InboundDispatcher>(*handle->rt);
    if (const auto options = app::FrameOutputOptions::Of(*settings); options.wanted()) {
      // The host keeps the clock: a slow encoder drops frames rather than hold it.
      handle->frames = app::FrameOutput::Open(handle->rt->engine(), options, platform::FramePacing::Realtime, &error);
      if (!handle->frames) {
        CopyError(error, err, errlen);
        return nullptr;
      }
    }
    // Attach needs the finished runtime. The lambda keeps a plain pointer to the recorder, which
    // holds because the destructor drops the dispatcher first.
    if (auto* recorder = handle->recorder.get()) {
      recorder->Attach(*handle->rt);
      handle->dispatcher->onLine = [recorder](std::string_view line) { recorder->Inbound(line); };
    }
    return handle.release();
  } catch (const std::exception& e) {
    CopyError(std::string("The runtime could not be created: ") + e.what(), err, errlen);
  } catch (...) {
    CopyError("The runtime could not be created.", err, errlen);
  }
  return nullptr;
}

int vstudio_send_message(vstudio_runtime* rt, const char* object, const char* method, const char* arg) {
  if (!rt) return VSTUDIO_BAD_ARGUMENT;
  rt->lastError.clear();
  if (!object || !method) {
    rt->lastError = "vstudio_send_message needs an object and a method.";
    return VSTUDIO_BAD_ARGUMENT;
  }
  try {
    std::optional<std::string> argument;
    // A null `arg` leaves the optional unset: a message without an argument, which differs from
    // one with an argument of zero length.
    if (arg) argument = arg;
    // This call goes round the dispatcher and its onLine hook, so the message is recorded here, in
    // the form of an inbound line. That happens before delivery, so a message no object takes is
    // in the recording as well.
    if (rt->recorder)
      rt->recorder->Inbound(
          app::FormatInboundMessage(object, method, argument ? engine::Arg(*argument) : engine::Arg()));
    engine::MessageStatus status = rt->rt->SendMessage(object, method, argument);
    if (status == engine::MessageStatus::Delivered) return VSTUDIO_OK;
    rt->lastError = status == engine::MessageStatus::ObjectNotFound
                        ? std::string("No active object is named '") + object + "'."
                        : std::string("'") + object + "' did not take " + method + "; see the log.";
  } catch (const std::exception& e) {
    rt->lastError = e.what();
  }
  return VSTUDIO_NOT_DELIVERED;
}

int vstudio_input_json(vstudio_runtime* rt, const char* line) {
  if (!rt) return VSTUDIO_BAD_ARGUMENT;
  rt->lastError.clear();
  if (!line) {
    rt->lastError = "vstudio_input_json needs a line.";
    return VSTUDIO_BAD_ARGUMENT;
  }
  // A blank line counts as success. Only Rejected leaves the switch, to end as VSTUDIO_BAD_LINE
  // below.
  switch (rt->dispatcher->Dispatch(line)) {
    case app::InboundDispatcher::Outcome::Blank:
    case app::InboundDispatcher::Outcome::Delivered: return VSTUDIO_OK;
    case app::InboundDispatcher::Outcome::Undelivered:
      rt->lastError = rt->dispatcher->error();
      return VSTUDIO_NOT_DELIVERED;
    case app::InboundDispatcher::Outcome::Quit: rt->quit = true; return VSTUDIO_QUIT;
    case app::InboundDispatcher::Outcome::Rejected: break;
  }
  rt->lastError = rt->dispatcher->error();
  return VSTUDIO_BAD_LINE;
}

void vstudio_tick(vstudio_runtime* rt, double dt) {
  if (rt) rt->Tick(dt, 0);
}

int vstudio_tick_wait(vstudio_runtime* rt, double dt, int wait_ms) {
  if (!rt) return VSTUDIO_BAD_ARGUMENT;
  rt->lastError.clear();
  if (wait_ms < 0 || wait_ms > kMaxTickWaitMs) {
    rt->lastError = "vstudio_tick_wait needs a wait from 0 to " + std::to_string(kMaxTickWaitMs) + " ms.";
    return VSTUDIO_BAD_ARGUMENT;
  }
  rt->Tick(dt, wait_ms);
  return VSTUDIO_OK;
}

// Looks at the same two things WaitForWork waits for, active transfers and busy systems, so a host
// can tell whether ticking on has work to finish. A null handle or an exception answers 0, and
// lastError stays as it was.
int vstudio_busy(const vstudio_runtime* rt) {
  if (!rt) return 0;
  try {
    engine::Engine& engine = rt->rt->engine();
    return engine.http().Active() > 0 || engine.SystemsBusy() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int vstudio_run(vstudio_runtime* rt, int fps, vstudio_should_stop_fn should_stop, void* user) {
  if (!rt) return VSTUDIO_BAD_ARGUMENT;
  rt->lastError.clear();
  if (fps < 1 || fps > 1000) {
    rt->lastError = "vstudio_run needs a frame rate from 1 to 1000.";
    return VSTUDIO_BAD_ARGUMENT;
  }
  try {
    engine::RealtimeDriver driver(rt->rt->engine(), fps);
    // The frame before ends where the next begins.
    auto afterFrame = [rt] {
      if (rt->frames) rt->frames->AfterFrame();
    };
    // `should_stop` may be null; it is asked only while `quit` is unset.
    driver.Run([&] { return !rt->quit && !(should_stop && should_stop(user)); }, afterFrame);
    // No next frame begins after the loop, so the last one is handed to the frame output here.
    afterFrame();
  } catch (const std::exception& e) {
    rt->lastError = e.what();
  }
  return VSTUDIO_OK;
}

// The text is kept in the handle: the pointer is good until the next successful snapshot or
// vstudio_destroy. A failed call returns null and leaves the earlier text in place.
const char* vstudio_scene_json(vstudio_runtime* rt, const char* object) {
  if (!rt) return nullptr;
  rt->lastError.clear();
  try {
    std::string name = object ? object : "";
    auto scene = rt->rt->engine().System<engine::SceneSnapshot>().Write(name);
    if (!scene) {
      rt->lastError = "No active object is named '" + name + "'.";
      return nullptr;
    }
    rt->scene = std::move(*scene);
    return rt->scene.c_str();
  } catch (const std::exception& e) {
    rt->lastError = e.what();
  }
  return nullptr;
}

int vstudio_render_frame(vstudio_runtime* rt, uint8_t* rgba, int width, int height, size_t stride) {
  if (!rt) return VSTUDIO_BAD_ARGUMENT;
  rt->lastError.clear();
  try {
    engine::Engine& engine = rt->rt->engine();
    // The size must be the screen's own, as nothing is scaled here. Rows may be padded: 1280
    // pixels need 1280 * 4 = 5120 bytes, and a larger stride passes. Testing the width for <= 0
    // first keeps a negative one out of the unsigned cast.
    if (!rgba || width != engine.screenWidth() || height != engine.screenHeight() || width <= 0 ||
        stride < static_cast<size_t>(width) * 4) {
      rt->lastError = "vstudio_render_frame needs a buffer of the screen's " + std::to_string(engine.screenWidth()) +
                      " x " + std::to_string(engine.screenHeight()) + " pixels, rows of at least " +
                      std::to_string(static_cast<size_t>(engine.screenWidth()) * 4) + " bytes.";
      return VSTUDIO_BAD_ARGUMENT;
    }
    // Opened on first use, so a host that never asks for pixels needs no renderer from this call.
    // The stand-by sentence also keeps rendererError from staying empty, which would make the next
    // call try to open it again.
    if (!rt->renderer && rt->rendererError.empty()) {
      rt->renderer = engine::gfx::FrameRenderer::Open(engine, {}, &rt->rendererError);
      if (!rt->renderer && rt->rendererError.empty()) rt->rendererError = "The renderer could not be opened.";
    }
    if (!rt->renderer) {
      rt->lastError = rt->rendererError;
      return VSTUDIO_RENDER_FAILED;
    }
    rt->renderer->Render();
    if (rt->renderer->ReadPixels(rgba, width, height, stride)) return VSTUDIO_OK;
    rt->lastError = "The rendered frame could not be read back.";
  } catch (const std::exception& e) {
    rt->lastError = e.what();
  }
  return VSTUDIO_RENDER_FAILED;
}

const char* vstudio_last_error(const vstudio_runtime* rt) { return rt ? rt->lastError.c_str() : ""; }

void vstudio_destroy(vstudio_runtime* rt) { delete rt; }

// `*backend` is nulled first and filled only once the simulator listens, so a failed start leaves
// null there and the reason in `err`.
int vstudio_backend_start(const char* rooms_file, vstudio_backend** backend, char* err, size_t errlen) {
  CopyError("", err, errlen);
  if (!backend) {
    CopyError("vstudio_backend_start needs a place for the backend.", err, errlen);
    return VSTUDIO_BAD_ARGUMENT;
  }
  *backend = nullptr;
  try {
    const std::string assets = app::FindAssetsDir();
    const std::string rooms = rooms_file && *rooms_file ? rooms_file : app::DefaultRoomsFile(assets);
    auto handle = std::make_unique<vstudio_backend>();
    std::string error;
    handle->routes = app::InstallDemoBackend(handle->sim, rooms, app::FindArtDir(assets), &error);
    if (!handle->routes) {
      CopyError(error, err, errlen);
      return VSTUDIO_BACKEND_FAILED;
    }
    // Port 0 picks a free port, so the URL can be read only after the start.
    if (!handle->sim.Start(0)) {
      CopyError("The backend simulator cannot listen on 127.0.0.1.", err, errlen);
      return VSTUDIO_BACKEND_FAILED;
    }
    handle->url = handle->sim.BaseUrl();
    *backend = handle.release();
    return VSTUDIO_OK;
  } catch (const std::exception& e) {
    CopyError(std::string("The backend simulator could not start: ") + e.what(), err, errlen);
  } catch (...) {
    CopyError("The backend simulator could not start.", err, errlen);
  }
  return VSTUDIO_BACKEND_FAILED;
}

const char* vstudio_backend_url(const vstudio_backend* backend) { return backend ? backend->url.c_str() : ""; }

// The destructor stops the simulator; the string from vstudio_backend_url dies with the handle.
// Null does nothing.
void vstudio_backend_stop(vstudio_backend* backend) { delete backend; }

const char* vstudio_version(void) { return app::kVersion; }

}  // extern "C"
