/*
 * Opens a windowless OpenGL ES 3 context and tears it down again. Open lists the EGL devices,
 * tries one or each in turn through OnDisplay, and gathers the reason for each failure into one
 * message. Displays are counted in a table shared by the whole process: OnDisplay takes a use once
 * the display is initialised, and the destructor gives it back, the last one terminating the
 * display. A half-built context goes through the same destructor, so the failure paths need no
 * clean-up of their own.
 */
#include <engine/gfx/plugin/EglContext.h>

#include <EGL/eglext.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace engine::gfx {

namespace {

// Devices beyond this count are not listed, so Open cannot reach them by index either.
constexpr int kMaxDevices = 16;

// Displays are shared by every context of the process on the same device,
// and eglTerminate does not count: the last context gone terminates its
// display, so the driver's threads (llvmpipe's rasterisers) end with the
// renderer instead of running on into the process's exit.
struct DisplayUsers {
  // Held through eglTerminate as well, so no other thread can change a count while the display is
  // going down.
  std::mutex mutex;
  std::map<EGLDisplay, int> count;
};

// Never destroyed: a context held in a static of the host is released at exit,
// and the host's statics made before this plugin was loaded go after its own.
DisplayUsers& Users() {
  static DisplayUsers* const users = new DisplayUsers;
  return *users;
}

// Terminating a display unloads its driver; the driver stays instead, so a
// display opened again does not load and compile it again, and what its
// globals hold stays theirs rather than turning into unreferenced memory.
void KeepDriversLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        // RTLD_NOLOAD finds a library that is loaded already and loads nothing new; RTLD_NODELETE
        // marks it to stay. The mark outlasts the dlclose, which gives back just the reference
        // this dlopen took.
        if (name.ends_with("_dri.so") || name.find("/libgallium") != std::string_view::npos)
          if (void* handle = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
        return 0;
      },
      nullptr);
}

void TakeDisplay(EGLDisplay display) {
  DisplayUsers& users = Users();
  std::lock_guard lock(users.mutex);
  ++users.count[display];
}

void ReleaseDisplay(EGLDisplay display) {
  DisplayUsers& users = Users();
  std::lock_guard lock(users.mutex);
  auto it = users.count.find(display);
  // With two contexts on one display the count goes from 2 to 1 and the display stays; the second
  // release brings it to 0 and goes on to terminate it.
  if (it == users.count.end() || --it->second > 0) return;
  users.count.erase(it);
  // Has to come before eglTerminate, while the driver's libraries are still loaded and can be
  // found.
  KeepDriversLoaded();
  eglTerminate(display);
  eglReleaseThread();
}

// Matches whole names in a space-separated list. "EGL_EXT_device_base" is not found in
// "EGL_EXT_device_base_x", because the character after the match is neither a space nor the end. A
// null list, which EGL returns when a query fails, has no extensions.
bool HasExtension(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view all(list);
  for (std::size_t at = 0; (at = all.find(name, at)) != std::string_view::npos; at += name.size()) {
    const bool startOk = at == 0 || all[at - 1] == ' ';
    const bool endOk = at + name.size() == all.size() || all[at + name.size()] == ' ';
    if (startOk && endOk) return true;
  }
  return false;
}

std::string EglErrorName(EGLint code) {
  switch (code) {
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    default: return "EGL error " + std::to_string(code);
  }
}

struct DeviceApi {
  PFNEGLQUERYDEVICESEXTPROC queryDevices = nullptr;
  PFNEGLQUERYDEVICESTRINGEXTPROC queryDeviceString = nullptr;
  PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay = nullptr;
  bool platformDevice = false;
  bool surfaceless = false;
};

DeviceApi LoadDeviceApi() {
  DeviceApi api;
  // With no display this asks for the client extensions, which are known before a display is
  // opened. An EGL without them returns null, and both flags then stay false.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (HasExtension(client, "EGL_EXT_platform_base"))
    api.getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (HasExtension(client, "EGL_EXT_device_enumeration") || HasExtension(client, "EGL_EXT_device_base")) {
    api.queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    api.queryDeviceString =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  }
  // A true flag promises that the function pointers it needs are set; Devices and Open call
  // through them without another check.
  api.platformDevice = api.getPlatformDisplay && api.queryDevices && HasExtension(client, "EGL_EXT_platform_device");
  api.surfaceless = api.getPlatformDisplay && HasExtension(client, "EGL_MESA_platform_surfaceless");
  return api;
}

std::vector<EGLDeviceEXT> Devices(const DeviceApi& api) {
  if (!api.platformDevice) return {};
  EGLDeviceEXT devices[kMaxDevices];
  EGLint count = 0;
  if (!api.queryDevices(kMaxDevices, devices, &count) || count < 0) return {};
  return std::vector<EGLDeviceEXT>(devices, devices + count);  // braces would make a list of the two pointers
}

// The name goes into error messages and becomes the context's name, as in "EGL device 0
// (software)". Without the string query it is just the index.
std::string DeviceName(const DeviceApi& api, EGLDeviceEXT device, int index) {
  std::string name = "EGL device " + std::to_string(index);
  const char* extensions = api.queryDeviceString ? api.queryDeviceString(device, EGL_EXTENSIONS) : nullptr;
  if (HasExtension(extensions, "EGL_MESA_device_software"))
    name += " (software)";
  else if (HasExtension(extensions, "EGL_EXT_device_drm"))
    name += " (DRM)";
  return name;
}

}  // namespace

// Tells an EGL that cannot list devices (-1, with a reason) from one that lists none (0, with no
// reason).
int EglContext::DeviceCount(std::string* error) {
  const DeviceApi api = LoadDeviceApi();
  if (!api.platformDevice) {
    if (error) *error = "EGL cannot list devices (no EGL_EXT_platform_device)";
    return -1;
  }
  return static_cast<int>(Devices(api).size());
}

std::unique_ptr<EglContext> EglContext::Open(int device, std::string* error) {
  const DeviceApi api = LoadDeviceApi();
  const std::vector<EGLDeviceEXT> devices = Devices(api);
  std::string reasons;
  // Joins the failures into one line, such as "EGL device 0: no display; surfaceless platform: no
  // display".
  auto note = [&](const std::string& why) { reasons += (reasons.empty() ? "" : "; ") + why; };
  auto tryDevice = [&](int index) -> std::unique_ptr<EglContext> {
    const std::string name = DeviceName(api, devices[static_cast<std::size_t>(index)], index);
    EGLDisplay display =
        api.getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[static_cast<std::size_t>(index)], nullptr);
    std::string why;
    auto context = display == EGL_NO_DISPLAY ? nullptr : OnDisplay(display, name, &why);
    if (!context) note(name + ": " + (display == EGL_NO_DISPLAY ? "no display" : why));
    return context;
  };

  // A device asked for by index is tried alone. Neither another device nor the surfaceless
  // platform takes its place, so the caller gets that device or an error.
  if (device >= 0) {
    if (device >= static_cast<int>(devices.size())) {
      if (error)
        *error = "there is no EGL device " + std::to_string(device) + " (" + std::to_string(devices.size()) +
                 (devices.size() == 1 ? " device)" : " devices)");
      return nullptr;
    }
    auto context = tryDevice(device);
    if (!context && error) *error = reasons;
    return context;
  }
  for (int i = 0; i < static_cast<int>(devices.size()); ++i)
    if (auto context = tryDevice(i)) return context;
  // The loop above notes nothing when there are no devices, so the reason for that is added here.
  if (devices.empty()) note(api.platformDevice ? "EGL lists no device" : "EGL cannot list devices");
  if (api.surfaceless) {
    EGLDisplay display = api.getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    std::string why;
    if (auto context = display == EGL_NO_DISPLAY ? nullptr : OnDisplay(display, "surfaceless platform", &why))
      return context;
    note("surfaceless platform: " + (display == EGL_NO_DISPLAY ? std::string("no display") : why));
  } else {
    note("no surfaceless platform (EGL_MESA_platform_surfaceless)");
  }
  if (error) *error = reasons;
  return nullptr;
}

std::unique_ptr<EglContext> EglContext::OnDisplay(EGLDisplay display, std::string name, std::string* error) {
  // eglGetError tells of the latest EGL call on this thread. The message is built before `context`
  // is destroyed on return, so the clean-up's own EGL calls cannot overwrite the code.
  auto fail = [&](const std::string& what) -> std::unique_ptr<EglContext> {
    if (error) *error = what + " (" + EglErrorName(eglGetError()) + ")";
    return nullptr;
  };
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) return fail("eglInitialize failed");
  // Counted after eglInitialize succeeds and before display_ is set, so that the destructor gives
  // back a use that was really taken.
  TakeDisplay(display);
  // From here a failure gives the display back as the context goes.
  std::unique_ptr<EglContext> context(new EglContext());
  context->display_ = display;
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("no OpenGL ES API");
  // Decides both the config and whether a pbuffer is made: a context that can be current without a
  // surface needs neither a pbuffer nor a config that supports one.
  const bool surfaceless = HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
  // The surface type is given even when it is 0, because EGL asks for window support if the
  // attribute is left out.
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES3_BIT,
                                     EGL_SURFACE_TYPE,
                                     surfaceless ? 0 : EGL_PBUFFER_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1)
    return fail("no OpenGL ES 3 configuration");
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  context->name_ = std::move(name);
  context->context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context->context_ == EGL_NO_CONTEXT) return fail("no OpenGL ES 3.0 context");
  if (!surfaceless) {
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    context->surface_ = eglCreatePbufferSurface(display, config, pbufferAttributes);
    if (context->surface_ == EGL_NO_SURFACE) return fail("no pbuffer surface");
  }
  if (!context->MakeCurrent()) return fail("the context cannot be made current");
  return context;
}

EglContext::~EglContext() {
  if (context_ != EGL_NO_CONTEXT) {
    // EGL puts off destroying a context that is current, so it is first unbound from this thread.
    if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  // The display goes last, as the context and the surface belong to it. It may be terminated here.
  if (display_ != EGL_NO_DISPLAY) ReleaseDisplay(display_);
}

bool EglContext::MakeCurrent() {
  // Saves the cost of eglMakeCurrent, as GlesDevice calls this at the start of nearly every
  // operation. Without a pbuffer, surface_ is EGL_NO_SURFACE and the context is bound with no
  // surface.
  if (eglGetCurrentContext() == context_) return true;
  return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
}

}  // namespace engine::gfx
