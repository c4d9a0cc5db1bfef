#pragma once
// An OpenGL ES 3.0 context with no window: on one of the EGL devices
// (EGL_EXT_platform_device), else on Mesa's surfaceless platform. Made
// current with no surface where the display allows it, else with a 1 x 1
// pbuffer; all drawing goes to framebuffer objects anyway.

#include <EGL/egl.h>

#include <memory>
#include <string>

namespace engine::gfx {

class EglContext {
 public:
  // `device` -1: the first device that gives a context, then the surfaceless
  // platform. nullptr with every reason in *error.
  static std::unique_ptr<EglContext> Open(int device, std::string* error);
  // The EGL devices there are; -1 when EGL cannot list them.
  static int DeviceCount(std::string* error);
  ~EglContext();
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  bool MakeCurrent();  // cheap when already current on this thread
  const std::string& name() const { return name_; }

 private:
  EglContext() = default;
  static std::unique_ptr<EglContext> OnDisplay(EGLDisplay display, std::string name, std::string* error);

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
  std::string name_;
};

}  // namespace engine::gfx
