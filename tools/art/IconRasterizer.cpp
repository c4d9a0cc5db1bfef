/*
 * Loads an SVG with librsvg, draws it on a transparent cairo surface of the wanted size and saves
 * that as PNG. A step that reports failure ends the call with a message.
 */
#include <tools/art/IconRasterizer.h>

#include <librsvg/rsvg.h>

#include <memory>

namespace art {

bool RasterizeSvg(const std::string& svgPath, int width, int height, const std::string& pngPath, std::string* error) {
  GError* gerror = nullptr;
  std::unique_ptr<RsvgHandle, decltype(&g_object_unref)> handle(rsvg_handle_new_from_file(svgPath.c_str(), &gerror),
                                                                g_object_unref);
  if (!handle) {
    *error = "'" + svgPath + "' does not read as SVG: " + (gerror ? gerror->message : "unknown error");
    // The caller owns a GError, so it is freed here, after its text has been copied into `error`.
    if (gerror) g_error_free(gerror);
    return false;
  }
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
  // Declared after the surface, so it is destroyed first.
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  const RsvgRectangle viewport{0, 0, double(width), double(height)};
  if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &gerror)) {
    *error = "'" + svgPath + "' could not be drawn: " + (gerror ? gerror->message : "unknown error");
    if (gerror) g_error_free(gerror);
    return false;
  }
  // Finishes pending drawing before the pixels are read.
  cairo_surface_flush(surface.get());
  if (cairo_surface_write_to_png(surface.get(), pngPath.c_str()) != CAIRO_STATUS_SUCCESS) {
    *error = "'" + pngPath + "' could not be written";
    return false;
  }
  return true;
}

}  // namespace art
