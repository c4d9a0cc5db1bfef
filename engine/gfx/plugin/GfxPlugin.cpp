/*
 * Gives the host, through one exported C symbol, a static table of the functions that open a
 * device and count devices.
 */
#include <engine/gfx/plugin/EglContext.h>
#include <engine/gfx/plugin/GlesDevice.h>

namespace {
int DeviceCount(std::string* error) { return engine::gfx::EglContext::DeviceCount(error); }
}  // namespace

extern "C" __attribute__((visibility("default"))) const engine::gfx::GfxPlugin* vstudio_gfx_plugin_3() {
  static const engine::gfx::GfxPlugin table{&engine::gfx::GlesDevice::Open, &DeviceCount};
  return &table;
}
